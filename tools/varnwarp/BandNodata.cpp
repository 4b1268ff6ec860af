/*
 * Settles which nodata value each band has, first on the input side and then for the output.
 * ApplySourceNodata rewrites an input's hasNodata and nodata in place; OutputNodataFor reads those
 * same two arrays from the first input, so the source option has to be applied before it to have
 * an effect. Both turn an unusable value into a std::runtime_error whose text names the option or
 * the input.
 */
#include "BandNodata.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>

#include <gdal.h>

#include "PixelValues.h"

namespace varnwarp {

namespace {

// Seventeen significant digits tell any two doubles apart, and the longest such text, sign and
// exponent included, fits well within the 40 characters.
std::string Number(double value) {
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

std::string TypeName(int type) {
  return GDALGetDataTypeName(static_cast<GDALDataType>(type));
}

// Whether a band of the type can hold the value as its nodata, as GDAL compares it.
bool SourceHolds(int type, double value) {
  // NaN and the infinities exist in Float32, so only a finite value beyond FLT_MAX fails here.
  if (!PixelValues::IsInteger(type))
    return type != GDT_Float32 || !std::isfinite(value) || std::fabs(value) <= FLT_MAX;
  double lowest = 0.0, highest = 0.0;
  PixelValues::Range(type, lowest, highest);
  // NaN fails the first comparison, since it equals nothing; an infinity equals its own floor and
  // is stopped by the range.
  return value == std::floor(value) && value >= lowest && value <= highest;
}

// Only a surplus is refused: a shorter list is legal, as ForBand answers for the remaining bands.
void CheckCount(const NodataOption &option, const char *name, int bands, const std::string &what) {
  if (option.values.size() > static_cast<std::size_t>(bands))
    throw std::runtime_error(std::string(name) + " gives " + std::to_string(option.values.size()) +
                             " values, but " + what + " has " + std::to_string(bands) +
                             (bands == 1 ? " band" : " bands") +
                             ": give one for each band at most");
}

}  // namespace

void ApplySourceNodata(const NodataOption &srcNodata, InputInfo &input) {
  if (!srcNodata.given)
    return;
  if (srcNodata.none) {
    // Only the flags are cleared; the old numbers stay in `nodata`, so hasNodata must be consulted
    // first.
    std::fill(input.hasNodata.begin(), input.hasNodata.end(), false);
    return;
  }
  CheckCount(srcNodata, "--srcnodata", input.bands, "[" + input.path + "]");
  for (int b = 0; b < input.bands; ++b) {
    const auto i = static_cast<std::size_t>(b);
    const int type = input.bandTypes[i];
    double value = srcNodata.ForBand(b);
    if (!SourceHolds(type, value))
      throw std::runtime_error("--srcnodata " + Number(value) + " for band " +
                               std::to_string(b + 1) + " of [" + input.path +
                               "] does not fit the band's type " + TypeName(type));
    // A Float32 pixel of 0.1 widens to 0.10000000149..., which the double 0.1 would never equal.
    // The range check above has to come first, because converting a double outside float's range
    // is undefined.
    if (type == GDT_Float32 && std::isfinite(value))
      value = static_cast<double>(static_cast<float>(value));
    input.hasNodata[i] = true;
    input.nodata[i] = value;
  }
}

OutputNodata OutputNodataFor(const NodataOption &dstNodata, const InputInfo &first, int type,
                             const std::string &oneValueFormat) {
  OutputNodata out;
  const double fill = PixelValues::IsInteger(type) ? 0.0 : NAN;
  out.value = fill;
  if (dstNodata.given && dstNodata.none) {
    out.declared = false;
    return out;
  }
  const auto firstWith = std::find(first.hasNodata.begin(), first.hasNodata.end(), true);
  std::size_t from = 0;  // the input band it comes from
  if (dstNodata.given) {
    CheckCount(dstNodata, "--dstnodata", first.bands, "the output");
    out.value = dstNodata.values.front();
    for (const double v : dstNodata.values) {
      // NaN differs from itself under ==, so two NaNs are matched explicitly; a list such as "5 5
      // 5" gets through the loop and leaves `bands` empty.
      if (v == out.value || (std::isnan(v) && std::isnan(out.value)))
        continue;
      if (!oneValueFormat.empty())
        throw std::runtime_error(
            "--dstnodata gives the bands different values (" + Number(out.value) + " and " +
            Number(v) + "), but the output holds one nodata value for all its bands, as " +
            (oneValueFormat == "GTiff" || oneValueFormat == "COG"
                 ? "a GeoTIFF does (GDAL would keep the others in a .aux.xml beside it, which a "
                   "copy of the file alone loses)"
                 : "a " + oneValueFormat + " output does") +
            ": give one value, or a format that holds one a band (PNG, JPEG 2000)");
      // One difference is enough to fill the whole list, hence the break after it: "0 255" on four
      // bands gives 0, 255, 255, 255.
      for (int b = 0; b < first.bands; ++b)
        out.bands.push_back(dstNodata.ForBand(b));
      break;
    }
  } else if (firstWith != first.hasNodata.end()) {
    from = static_cast<std::size_t>(firstWith - first.hasNodata.begin());
    out.value = first.nodata[from];
    // As gdalwarp: each band takes its input band's value (-srcnodata "0 255 7"), where the
    // format holds one a band; else band `from`'s for all, which the caller reports.
    bool differ = false;
    for (int b = 0; b < first.bands; ++b) {
      const auto i = static_cast<std::size_t>(b);
      const double v = first.nodata[i];
      // A band without nodata does not count as different. With none, 7 and 9 on three bands,
      // `from` is 1, the value is 7 and `bands` becomes 7, 7, 9.
      differ = differ || (first.hasNodata[i] &&
                          !(v == out.value || (std::isnan(v) && std::isnan(out.value))));
    }
    if (differ && oneValueFormat.empty()) {
      for (int b = 0; b < first.bands; ++b) {
        const auto i = static_cast<std::size_t>(b);
        out.bands.push_back(first.hasNodata[i] ? first.nodata[i] : out.value);
      }
    }
    out.oneForDifferent = differ && !oneValueFormat.empty();
  }
  std::string error;
  for (std::size_t b = 0; b < out.bands.size(); ++b) {
    if (PixelValues::CheckNodata(type, out.bands[b], error))
      continue;
    if (dstNodata.given)
      throw std::runtime_error(error);
    // The first band that fails supplies the number and band index for the message at the end.
    out.value = out.bands[b];
    from = b;
    break;
  }
  // A failure in the loop leaves its text in `error`, which skips this check and goes on to the
  // throw; with no list, this is the only check `value` gets.
  if (error.empty() && PixelValues::CheckNodata(type, out.value, error))
    return out;
  if (dstNodata.given)
    throw std::runtime_error(error);
  // The value came from the input: name it, not an option the user never gave.
  const bool own = type == first.dataType;
  throw std::runtime_error("the nodata value " + Number(out.value) +
                           (first.bands > 1 ? " of band " + std::to_string(from + 1) : "") +
                           " of [" + first.path + "] does not fit " +
                           (own ? "its type " : "the output's type ") + TypeName(type) +
                           (own ? ", the output's" : "") + "; give --dstnodata");
}

}  // namespace varnwarp
