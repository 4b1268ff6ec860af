#ifndef VARN_TOOLS_WARP_BANDNODATA_H
#define VARN_TOOLS_WARP_BANDNODATA_H

#include <string>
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
  /**
   * Each band's, where -dstnodata gives the bands different values and the
   * format holds one a band; empty: `value` for every band (`value` is then
   * band 1's).
   */
  std::vector<double> bands;
  /**
   * True where the input's bands have different nodata values (as
   * -srcnodata "0 255 7" gives them) and -dstnodata gives none, but the
   * format holds one: `value`, the first's, stands for them all.
   */
  bool oneForDifferent = false;
  /** Band b's (0-based) value. */
  double ForBand(int b) const { return bands.empty() ? value : bands[static_cast<std::size_t>(b)]; }
};

/**
 * The output's nodata value, one for all its bands: -dstnodata's value, or
 * its list of one value a band when every value is the same (more values
 * than bands are refused); else the first input's first band's that has
 * one (-srcnodata's included); else 0 on integer types and NaN on floating
 * ones. A list of different values gives each band its own (the last for
 * the bands beyond) where `oneValueFormat` is empty, and is refused naming
 * that format otherwise (a GeoTIFF holds one nodata value for the whole
 * file: GDAL would keep the others in a .aux.xml beside it, lost with a
 * copy of the file alone). Without -dstnodata, input bands of different
 * values give each output band its own, as gdalwarp does, where
 * `oneValueFormat` is empty; otherwise the first stands for all and
 * `oneForDifferent` says so. Every value must be held exactly by the output's
 * type `type` (a GDALDataType), else it is refused, naming -dstnodata's
 * value or the input's.
 */
OutputNodata OutputNodataFor(const NodataOption &dstNodata, const InputInfo &first, int type,
                             const std::string &oneValueFormat = "GTiff");

}  // namespace varnwarp

#endif
