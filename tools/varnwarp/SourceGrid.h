#ifndef VARN_TOOLS_WARP_SOURCEGRID_H
#define VARN_TOOLS_WARP_SOURCEGRID_H

#include <cmath>

namespace varnwarp {

/** floor(x) as an integer for finite x well inside the range of long long, without a call. */
inline long long Floor(double x) {
  const long long t = static_cast<long long>(x);
  return t - (static_cast<double>(t) > x ? 1 : 0);
}

/**
 * How far (in pixels) beyond a raster's outer edge a point still counts as
 * on it: PROJ's rounding puts a point that lies on the edge some 1e-12 of a
 * pixel to either side.
 */
constexpr double kEdgeSlack = 1e-9;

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
  // Derived by Classify: reciprocals of the pixel sizes and the sizes as doubles.
  double columnsPerUnit = 1.0, rowsPerUnit = -1.0, columnSign = 1.0;
  double widthD = 0.0, heightD = 0.0;

  /**
   * Derives wraps and the pole flags from the geotransform (a tolerance of
   * a thousandth of a pixel); call after setting width, height, gt and
   * geographic.
   */
  void Classify();

  /**
   * The continuous pixel coordinates of a point. False (u, v NaN) when the
   * point lies outside the raster's outer edges by more than kEdgeSlack or
   * is not finite; a point outside by no more than that is put on the edge.
   * A longitude is taken modulo 360 into the raster's columns.
   */
  inline bool Locate(double x, double y, double &u, double &v) const;

  /** The pixel a tap at column c, row r (beyond the edges or not) reads. */
  inline void Fold(long long c, long long r, long long &column, long long &row) const;

  /** v of a latitude (degrees) on a geographic raster, unbounded. */
  double RowOfLatitude(double latitude) const { return (latitude - gt[3]) / gt[5] - 0.5; }
};

// Inline: both run once or more for every output pixel.

bool SourceGrid::Locate(double x, double y, double &u, double &v) const {
  u = v = NAN;
  if (!std::isfinite(x) || !std::isfinite(y))
    return false;
  const double w = widthD, h = heightD;
  double column = 0.0;  // continuous column measured from the raster's first edge
  if (geographic) {
    // Degrees east of the raster's first column edge (gt[1] < 0 runs west).
    const double d = (x - gt[0]) * columnSign;
    // d modulo 360: one step down covers a longitude in 0..360 on a -180..180 raster (the
    // common case, without a branch), the general formula the rest; both give
    // d - 360 floor(d / 360), as floor(d / 360) = 1 for d in [360, 720).
    double m = d >= 360.0 ? d - 360.0 : d;
    if (!(m >= 0.0 && m < 360.0))
      m = d - 360.0 * std::floor(d / 360.0);
    column = m * columnsPerUnit;
    if (wraps) {
      column = column >= w ? column - w : column;  // m rounded to just below 360
    } else if (column > w) {
      // Past the last edge, or just before the first one (m just below 360).
      if (column <= w + kEdgeSlack)
        column = w;
      else if ((m - 360.0) * columnsPerUnit >= -kEdgeSlack)
        column = 0.0;
      else
        return false;
    }
  } else {
    column = (x - gt[0]) * columnsPerUnit;
    if (!(column >= -kEdgeSlack && column <= w + kEdgeSlack))
      return false;
    column = column < 0.0 ? 0.0 : (column > w ? w : column);
  }
  double row = (y - gt[3]) * rowsPerUnit;
  if (!(row >= -kEdgeSlack && row <= h + kEdgeSlack))
    return false;
  row = row < 0.0 ? 0.0 : (row > h ? h : row);
  u = column - 0.5;
  v = row - 0.5;
  return true;
}

void SourceGrid::Fold(long long c, long long r, long long &column, long long &row) const {
  if (r < 0) {
    if (poleAtTop) {
      r = -1 - r;
      c += width / 2;
    } else {
      r = 0;
    }
  } else if (r >= height) {
    if (poleAtBottom) {
      r = 2 * height - 1 - r;
      c += width / 2;
    } else {
      r = height - 1;
    }
  }
  row = r < 0 ? 0 : (r >= height ? height - 1 : r);
  if (wraps) {
    if (c < 0 || c >= width) {
      c %= width;
      if (c < 0)
        c += width;
    }
    column = c;
  } else {
    column = c < 0 ? 0 : (c >= width ? width - 1 : c);
  }
}

}  // namespace varnwarp

#endif
