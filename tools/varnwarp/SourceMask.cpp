#include "SourceMask.h"

#include <algorithm>
#include <cmath>

#include "InputRaster.h"

namespace varnwarp {

namespace {

// Whether `value` is the band's nodata value `nodata` (NaN matching NaN).
inline bool Holds(double value, double nodata) {
  return value == nodata || (std::isnan(nodata) && std::isnan(value));
}

}  // namespace

SourceMask::SourceMask(const InputInfo &i) : info(i) {}

void SourceMask::Apply(Window &window, int firstBand, const PlaneReader &readOther) {
  if (window.Pixels() == 0)
    return;
  if (info.unifiedNodata && info.bands > 1)
    Unified(window, firstBand, readOther);
  else
    BandByBand(window, firstBand);
}

void SourceMask::BandByBand(Window &window, int firstBand) const {
  const std::size_t plane = window.Pixels();
  for (int b = 0; b < window.bands; ++b) {
    const auto band = static_cast<std::size_t>(firstBand) + static_cast<std::size_t>(b);
    if (!info.hasNodata[band])
      continue;
    const double value = info.nodata[band];
    double *p = window.data.data() + plane * static_cast<std::size_t>(b);
    for (std::size_t i = 0; i < plane; ++i) {
      if (p[i] == value)
        p[i] = NAN;
    }
  }
}

void SourceMask::Unified(Window &window, int firstBand, const PlaneReader &readOther) {
  if (std::find(info.hasNodata.begin(), info.hasNodata.end(), false) != info.hasNodata.end())
    return;  // a band without nodata: every pixel has data in it, so in every band
  const std::size_t plane = window.Pixels();
  nodata.assign(plane, 1);
  for (int band = 0; band < info.bands; ++band) {
    const int inWindow = band - firstBand;
    const double *p = nullptr;
    if (inWindow >= 0 && inWindow < window.bands) {
      p = window.Band(inWindow);
    } else {
      other.resize(plane);
      readOther(band, other.data());
      p = other.data();
    }
    const double value = info.nodata[static_cast<std::size_t>(band)];
    for (std::size_t i = 0; i < plane; ++i)
      nodata[i] = static_cast<unsigned char>(nodata[i] & (Holds(p[i], value) ? 1 : 0));
  }
  for (int b = 0; b < window.bands; ++b) {
    double *p = window.data.data() + plane * static_cast<std::size_t>(b);
    for (std::size_t i = 0; i < plane; ++i) {
      if (nodata[i] != 0)
        p[i] = NAN;
    }
  }
}

}  // namespace varnwarp
