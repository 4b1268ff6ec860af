/*
 * Looks up KEY=VALUE creation options and refuses those that would change the stored values or
 * lose the georeferencing. Keys are compared without regard to case. CheckCreationOptions walks
 * the list itself instead of using the lookup, so an entry is refused even when a later one
 * overrides it.
 */
#include "CreationOptions.h"

#include <cstdlib>
#include <stdexcept>

#include <cpl_string.h>
#include <gdal.h>

namespace varnwarp {

std::string CreationOptionValue(const std::vector<std::string> &options, const char *key,
                                const std::string &fallback) {
  std::string value = fallback;
  for (const std::string &option : options) {
    const std::size_t equals = option.find('=');
    // There is no early exit, so the last match wins: NUM_THREADS=2 followed by num_threads=4
    // gives "4".
    if (EQUAL(option.substr(0, equals).c_str(), key))
      value = option.substr(equals + 1);
  }
  return value;
}

std::string OutputThreads(const std::vector<std::string> &options, const std::string &fallback) {
  std::string value = CreationOptionValue(options, "NUM_THREADS", "");
  if (EQUAL(value.c_str(), "ALL_CPUS"))
    return value;
  char *end = nullptr;
  const long count = std::strtol(value.c_str(), &end, 10);
  // The whole text must be a number from 1 to 1024: "8" is returned as written, while "8x", "0"
  // and an overflowing count, which strtol clamps, give the fallback.
  return !value.empty() && *end == '\0' && count >= 1 && count <= 1024 ? value : fallback;
}

void CheckCreationOptions(const std::vector<std::string> &options, int dataType) {
  const GDALDataType type = static_cast<GDALDataType>(dataType);
  const int bits = GDALGetDataTypeSizeBits(type);
  for (const std::string &option : options) {
    const std::size_t equals = option.find('=');
    const std::string key = option.substr(0, equals);
    // Without '=' the position is npos, and npos + 1 wraps to 0, which would make the whole option
    // its own value.
    const std::string value = equals == std::string::npos ? "" : option.substr(equals + 1);
    const std::string given = "--co " + option;
    if (EQUAL(key.c_str(), "PROFILE") && EQUAL(value.c_str(), "BASELINE"))
      throw std::runtime_error(given +
                               " would leave the CRS and the geotransform out of the TIFF (GDAL "
                               "keeps them in an .aux.xml sidecar that most readers ignore); use "
                               "PROFILE=GeoTIFF or the default");
    // Compared as text, so a 16-bit type accepts "16" but neither "12" nor "016".
    if (EQUAL(key.c_str(), "NBITS") && value != std::to_string(bits))
      throw std::runtime_error(given + " would store the values in other than the " +
                               std::to_string(bits) + " bits of the output's type " +
                               GDALGetDataTypeName(type) + " and change them");
    if (EQUAL(key.c_str(), "PIXELTYPE") && EQUAL(value.c_str(), "SIGNEDBYTE"))
      throw std::runtime_error(given +
                               " would store the output's values as signed bytes and change "
                               "every value above 127 (varnwarp does not read such files either)");
    // The key alone decides, whatever its value.
    if (EQUAL(key.c_str(), "DISCARD_LSB"))
      throw std::runtime_error(given + " would discard the low bits of every value");
  }
}

}  // namespace varnwarp
