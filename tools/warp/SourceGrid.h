#ifndef VARN_TOOLS_WARP_SOURCEGRID_H
#define VARN_TOOLS_WARP_SOURCEGRID_H

namespace varnwarp {

/**
 * Where a source raster's pixels lie, and which real pixel a kernel tap
 * beyond the raster's edge reads.
 *
 * Coordinates: x and y of the raster's axis-aligned geotransform (longitude
 * and latitude in degrees for a latitude-longitude raster, map units
 * otherwise). Continuous pixel coordinates (u, v) put pixel (c, r)'s centre
 * at u = c, v = r, so a pixel covers u in [c - 1/2, c + 1/2].
 *
 * A latitude-longitude raster whose columns cover 360 degrees wraps: taps
 * fold round modulo the width. If it also reaches a pole with an even
 * width, the row beyond the pole is the row on the near side at the
 * longitude plus 180 degrees. At any other edge a tap takes the edge row or
 * column.
 */
struct SourceGrid {
  long long width = 0;
  long long height = 0;
  double gt[6] = {0, 1, 0, 0, 0, -1};  ///< GDAL geotransform, gt[2] = gt[4] = 0
  bool geographic = false;             ///< x longitude, y latitude, degrees
  bool wraps = false;                  ///< columns cover exactly 360 degrees
  bool poleAtTop = false;              ///< the edge above row 0 is a pole (folds)
  bool poleAtBottom = false;           ///< the edge below the last row is a pole (folds)

  /**
   * Derives wraps and the pole flags from the geotransform (a tolerance of
   * a thousandth of a pixel); call after setting width, height, gt and
   * geographic.
   */
  void Classify();

  /**
   * The continuous pixel coordinates of a point. False (u, v NaN) when the
   * point lies outside the raster's outer edges or is not finite. A
   * longitude is taken modulo 360 into the raster's columns.
   */
  bool Locate(double x, double y, double &u, double &v) const;

  /** The pixel a tap at column c, row r (beyond the edges or not) reads. */
  void Fold(long long c, long long r, long long &column, long long &row) const;

  /** v of a latitude (degrees) on a geographic raster, unbounded. */
  double RowOfLatitude(double latitude) const { return (latitude - gt[3]) / gt[5] - 0.5; }
};

}  // namespace varnwarp

#endif
