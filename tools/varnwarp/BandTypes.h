#ifndef VARN_TOOLS_WARP_BANDTYPES_H
#define VARN_TOOLS_WARP_BANDTYPES_H

#include <vector>

namespace varnwarp {

/**
 * The band types varnwarp reads and writes (GDALDataType values): Byte,
 * UInt16, Int16, UInt32, Int32, Float32 and Float64.
 */
bool HandledType(int dataType);

/**
 * The output type for bands of `dataTypes` (each one HandledType): the
 * smallest handled type that holds every value of each of them exactly
 * (Byte with Int16 gives Int16, UInt16 with Int16 Int32, Int16 with Float32
 * Float32, UInt32 with Int16 or Int32 with Float32 Float64), never a type
 * varnwarp does not read back such as Int64. Every set of handled types has
 * one (Float64 holds them all); 0 (GDT_Unknown) for an empty set.
 */
int CommonType(const std::vector<int> &dataTypes);

}  // namespace varnwarp

#endif
