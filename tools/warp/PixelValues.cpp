/*
 * Holds the numeric limits of the output types and prepares what is needed to fit computed doubles
 * to one of them. CheckNodata decides whether a nodata value can be stored exactly, while the
 * constructor works out the range and a valid value right beside nodata for the conversion to use.
 * ConvertAll then applies that conversion to a whole buffer in place.
 */
#include "PixelValues.h"

#include <cfloat>
#include <cmath>
#include <cstdio>

#include <gdal.h>

namespace varnwarp {

void PixelValues::Range(int type, double &lowest, double &highest) {
  switch (type) {
    case GDT_Byte:
      lowest = 0.0;
      highest = 255.0;
      return;
    case GDT_UInt16:
      lowest = 0.0;
      highest = 65535.0;
      return;
    case GDT_Int16:
      lowest = -32768.0;
      highest = 32767.0;
      return;
    case GDT_UInt32:
      lowest = 0.0;
      highest = 4294967295.0;
      return;
    case GDT_Int32:
      lowest = -2147483648.0;
      highest = 2147483647.0;
      return;
    case GDT_Float32:
      lowest = -FLT_MAX;
      highest = FLT_MAX;
      return;
    // Double takes this branch, as does any type without a case of its own.
    default:
      lowest = -DBL_MAX;
      highest = DBL_MAX;
      return;
  }
}

bool PixelValues::IsInteger(int type) {
  return type != GDT_Float32 && type != GDT_Float64;
}

// Sets error only when it returns false.
bool PixelValues::CheckNodata(int type, double nodata, std::string &error) {
  double lowest = 0.0, highest = 0.0;
  Range(type, lowest, highest);
  const char *name = GDALGetDataTypeName(static_cast<GDALDataType>(type));
  char text[200];
  if (std::isnan(nodata)) {
    if (IsInteger(type)) {
      std::snprintf(text, sizeof text, "--dstnodata nan does not fit the output's type %s", name);
      error = text;
      return false;
    }
    return true;
  }
  // Integers need a whole number in range, so 255.5 and 256 both fail for Byte. Float32 needs a
  // value that survives the round trip: -9999 does, 0.1 does not, since the nearest float differs
  // from the double. Infinity fits either float type.
  const bool fits =
      IsInteger(type)
          ? nodata == std::floor(nodata) && nodata >= lowest && nodata <= highest
          : std::isinf(nodata) ||
                (type == GDT_Float32 ? static_cast<double>(static_cast<float>(nodata)) == nodata
                                     : true);
  if (!fits) {
    std::snprintf(text, sizeof text, "--dstnodata %.17g does not fit the output's type %s", nodata,
                  name);
    error = text;
    return false;
  }
  return true;
}

PixelValues::PixelValues(int type, double nd)
    : dataType(type),
      nodata(nd),
      integer(IsInteger(type)),
      nodataIsNan(std::isnan(nd)),
      floatOutput(type == GDT_Float32),
      lowest(0.0),
      highest(0.0),
      dataNearNodata(nd) {
  Range(type, lowest, highest);
  // NaN and infinity have no finite neighbour to prepare, so dataNearNodata stays equal to nodata.
  if (nodataIsNan || std::isinf(nodata))
    return;
  if (integer) {
    // Steps up by one, or down at the top of the range: for Byte, nodata 0 gives 1 and 255 gives
    // 254.
    dataNearNodata = nodata < highest ? nodata + 1.0 : nodata - 1.0;
  } else if (dataType == GDT_Float32) {
    // The step is taken in float, because the next double would round back to nodata once stored
    // as Float32.
    const float f = static_cast<float>(nodata);
    dataNearNodata = std::nextafter(f, f < FLT_MAX ? FLT_MAX : -FLT_MAX);
  } else {
    dataNearNodata = std::nextafter(nodata, nodata < DBL_MAX ? DBL_MAX : -DBL_MAX);
  }
}

void PixelValues::ConvertAll(double *values, long long n) const {
  if (dataType == GDT_Float64 && nodataIsNan)
    return;  // nothing to round, clamp or keep off nodata
  for (long long i = 0; i < n; ++i)
    values[i] = Convert(values[i]);
}

}  // namespace varnwarp
