#ifndef VARN_TOOLS_WARP_BANDNODATA_H
#define VARN_TOOLS_WARP_BANDNODATA_H

#include <vector>

#include "InputRaster.h"
#include "WarpOptions.h"

namespace varnwarp {

/**
 * The nodata values of the inputs, band by band, and of the output, as
 * -srcnodata and -dstnodata give them (WarpOptions' NodataOption). Refusals
 * raise std::runtime_error naming the option (or the input), the band and
 * the value.
 */

/**
 * -srcnodata in place of `input`'s own nodata values: None clears them
 * (NaN on a floating band still reads as nodata); values are set band by
 * band, the last one for the bands beyond. A value the band's own type
 * cannot hold (a fraction, NaN or a value out of range on an integer band, a
 * finite value beyond a Float32 band's range) is refused, and so are more
 * values than bands. On a Float32 band the value is rounded to float, as
 * GDAL compares it. Without -srcnodata nothing changes.
 */
void ApplySourceNodata(const NodataOption &srcNodata, InputInfo &input);

/** The output's nodata. */
struct OutputNodata {
  /** False for -dstnodata None: the file states no nodata value. */
  bool declared = true;
  /**
   * Where nothing maps every band holds it; when declared, it is the bands'
   * nodata value and data equal to it is moved off it (PixelValues).
   * Undeclared: 0 on integer types, NaN on floating ones.
   */
  double value = 0.0;
};

/**
 * The output's nodata value, one for all its bands, since a GeoTIFF holds one
 * for the whole file (GDAL keeps the last band's for all): -dstnodata's
 * value, or its list of one value a band when every value is the same (more
 * values than bands, or different ones, are refused); else the first input's
 * first band's that has one (-srcnodata's included); else 0 on integer
 * types and NaN on floating ones. It must be held exactly by the output's
 * type `type` (a GDALDataType), else it is refused, naming -dstnodata's value
 * or the input's.
 */
OutputNodata OutputNodataFor(const NodataOption &dstNodata, const InputInfo &first, int type);

}  // namespace varnwarp

#endif
