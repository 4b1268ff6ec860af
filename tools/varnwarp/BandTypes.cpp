#include "BandTypes.h"

#include <gdal.h>

namespace varnwarp {

namespace {

// The handled types from the smallest up; of two of one size, at most one holds a set.
constexpr GDALDataType kBySize[] = {GDT_Byte,  GDT_UInt16,  GDT_Int16,  GDT_UInt32,
                                    GDT_Int32, GDT_Float32, GDT_Float64};

bool IsFloat(GDALDataType type) {
  return type == GDT_Float32 || type == GDT_Float64;
}

// The range of an integer type.
void IntegerRange(GDALDataType type, double &lowest, double &highest) {
  switch (type) {
    case GDT_Byte:
      lowest = 0.0, highest = 255.0;
      return;
    case GDT_UInt16:
      lowest = 0.0, highest = 65535.0;
      return;
    case GDT_Int16:
      lowest = -32768.0, highest = 32767.0;
      return;
    case GDT_UInt32:
      lowest = 0.0, highest = 4294967295.0;
      return;
    default:
      lowest = -2147483648.0, highest = 2147483647.0;
      return;
  }
}

// Whether every value of `inner` is a value of `outer`.
bool Holds(GDALDataType outer, GDALDataType inner) {
  if (outer == GDT_Float64)
    return true;
  if (outer == GDT_Float32)  // floats hold integers of up to 24 bits exactly
    return inner == GDT_Float32 || (!IsFloat(inner) && GDALGetDataTypeSizeBits(inner) <= 16);
  if (IsFloat(inner))
    return false;
  double lo = 0.0, hi = 0.0, innerLo = 0.0, innerHi = 0.0;
  IntegerRange(outer, lo, hi);
  IntegerRange(inner, innerLo, innerHi);
  return lo <= innerLo && innerHi <= hi;
}

}  // namespace

bool HandledType(int dataType) {
  for (GDALDataType type : kBySize) {
    if (type == dataType)
      return true;
  }
  return false;
}

int CommonType(const std::vector<int> &dataTypes) {
  if (dataTypes.empty())
    return GDT_Unknown;
  for (GDALDataType candidate : kBySize) {
    bool all = true;
    for (int type : dataTypes)
      all = all && Holds(candidate, static_cast<GDALDataType>(type));
    if (all)
      return candidate;
  }
  return GDT_Float64;
}

}  // namespace varnwarp
