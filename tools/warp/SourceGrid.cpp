/*
 * Locates points in a source raster and redirects reads beyond its edges to real pixels. Classify
 * must run first, since Locate and Fold both depend on the flags it sets.
 */
#include "SourceGrid.h"

#include <cmath>

namespace varnwarp {

void SourceGrid::Classify() {
  wraps = poleAtTop = poleAtBottom = false;
  if (!geographic)
    return;
  const double dx = std::fabs(gt[1]), dy = std::fabs(gt[5]);
  wraps = std::fabs(static_cast<double>(width) * dx - 360.0) <= 1e-3 * dx;
  // Crossing a pole shifts by half the width, which is a whole number of columns only when the
  // width is even.
  if (!wraps || width % 2 != 0)
    return;
  const double top = gt[3], bottom = gt[3] + static_cast<double>(height) * gt[5];
  poleAtTop = std::fabs(std::fabs(top) - 90.0) <= 1e-3 * dy;
  poleAtBottom = std::fabs(std::fabs(bottom) - 90.0) <= 1e-3 * dy;
}

bool SourceGrid::Locate(double x, double y, double &u, double &v) const {
  u = v = NAN;
  if (!std::isfinite(x) || !std::isfinite(y))
    return false;
  const double w = static_cast<double>(width), h = static_cast<double>(height);
  double column = 0.0;  // continuous column measured from the raster's first edge
  if (geographic) {
    // Longitude east of the raster's first column edge (gt[1] < 0 runs west).
    const double span = w * gt[1];
    // fmod keeps the sign of its first argument, hence the correction below. With a first edge at
    // -180 and one-degree columns, longitude 190 gives 370, then 10, and finally u = 9.5.
    double d = std::fmod((x - gt[0]) * (gt[1] > 0 ? 1.0 : -1.0), 360.0);
    if (d < 0.0)
      d += 360.0;
    if (wraps) {
      column = d / std::fabs(gt[1]);
      if (column >= w)  // rounding of d just below 360
        column -= w;
    } else {
      if (d > std::fabs(span))
        return false;
      column = d / std::fabs(gt[1]);
    }
  } else {
    column = (x - gt[0]) / gt[1];
    // Written as a negated test so that NaN is rejected too.
    if (!(column >= 0.0 && column <= w))
      return false;
  }
  const double row = (y - gt[3]) / gt[5];
  if (!(row >= 0.0 && row <= h))
    return false;
  u = column - 0.5;
  v = row - 0.5;
  return true;
}

void SourceGrid::Fold(long long c, long long r, long long &column, long long &row) const {
  if (r < 0) {
    if (poleAtTop) {
      // Row -1 reads row 0 and row -2 reads row 1, each half a turn away.
      r = -1 - r;
      c += width / 2;
    } else {
      r = 0;
    }
  } else if (r >= height) {
    if (poleAtBottom) {
      // With 180 rows, row 180 reads row 179 and row 181 reads row 178.
      r = 2 * height - 1 - r;
      c += width / 2;
    } else {
      r = height - 1;
    }
  }
  // A tap further out than the raster is high is still outside after folding, so it is clamped.
  row = r < 0 ? 0 : (r >= height ? height - 1 : r);
  if (wraps) {
    // The remainder can be negative: with 360 columns, -1 stays -1 and becomes 359.
    c %= width;
    column = c < 0 ? c + width : c;
  } else {
    column = c < 0 ? 0 : (c >= width ? width - 1 : c);
  }
}

}  // namespace varnwarp
