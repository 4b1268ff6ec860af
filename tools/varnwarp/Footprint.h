#ifndef VARN_TOOLS_WARP_FOOTPRINT_H
#define VARN_TOOLS_WARP_FOOTPRINT_H

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "Angles.h"
#include "SourceGrid.h"
#include "Window.h"

namespace varnwarp {

/** Widens a footprint narrower than one source pixel to one pixel about its middle. */
inline void WidenToOnePixel(double &lo, double &hi) {
  if (hi - lo < 1.0) {
    const double m = 0.5 * (lo + hi);
    lo = m - 0.5;
    hi = m + 0.5;
  }
}

/** cos(latitude) of row r's centre on a latitude-longitude source: a pixel's ground weight. */
inline double RowWeight(const SourceGrid &grid, long long r) {
  return std::cos((grid.gt[3] + (static_cast<double>(r) + 0.5) * grid.gt[5]) * Varn::kDegToRad);
}

/** Fills window.rowWeights for its rows on a latitude-longitude source; clears it otherwise. */
inline void WeighRows(const SourceGrid &grid, Window &window) {
  window.rowWeights.clear();
  if (!grid.geographic)
    return;
  for (long long r = window.row0; r < window.row0 + window.rows; ++r)
    window.rowWeights.push_back(RowWeight(grid, r));
}

/** The unfolded pixel rectangle that the footprint box u0..u1, v0..v1 overlaps. */
inline void AreaSupport(const SourceGrid &grid, double u0, double u1, double v0, double v1,
                        long long &c0, long long &c1, long long &r0, long long &r1) {
  WidenToOnePixel(u0, u1);
  WidenToOnePixel(v0, v1);
  // Floor (and ceil as -Floor(-x)) give std::floor's and std::ceil's integers without a call.
  c0 = Floor(u0 + 0.5);
  c1 = -Floor(-(u1 + 0.5)) - 1;
  r0 = std::max(0LL, Floor(v0 + 0.5));
  r1 = std::min(grid.height - 1, -Floor(-(v1 + 0.5)) - 1);
  if (!grid.wraps) {
    c0 = std::max(0LL, c0);
    c1 = std::min(grid.width - 1, c1);
  } else if (c1 - c0 + 1 > grid.width) {
    c1 = c0 + grid.width - 1;
  }
  if (c1 < c0)
    c1 = c0;
  if (r1 < r0)
    r1 = r0;
}

/**
 * Calls visit(offset, weight) for each source pixel overlapping the box
 * u0..u1, v0..v1 (continuous pixel coordinates, unfolded columns; a box
 * narrower than a pixel widened to one pixel about its middle), with
 * `offset` the pixel's place in a band plane of `window` and `weight` the
 * fraction of the pixel inside the box, times cos(latitude) on a
 * geographic source, so that weights follow ground area. The footprint of
 * both area methods (average, mode).
 */
template <class Visit>
void VisitFootprint(const SourceGrid &grid, const Window &window, double u0, double u1, double v0,
                    double v1, Visit &&visit) {
  WidenToOnePixel(u0, u1);
  WidenToOnePixel(v0, v1);
  long long c0 = 0, c1 = 0, r0 = 0, r1 = 0;
  AreaSupport(grid, u0, u1, v0, v1, c0, c1, r0, r1);
  // Columns inside the raster and in one run of the window, rows in the window (AreaSupport
  // keeps them inside the raster): no tap folds, and a row's taps lie side by side.
  long long first = c0 - window.column0;
  if (first < 0)
    first += window.sourceWidth;
  const bool plain = c0 >= 0 && c1 < grid.width && first >= 0 &&
                     first + (c1 - c0) < window.columns && r0 >= window.row0 &&
                     r1 < window.row0 + window.rows;
  for (long long r = r0; r <= r1; ++r) {
    const double rowCentre = static_cast<double>(r);
    double wv = std::min(v1, rowCentre + 0.5) - std::max(v0, rowCentre - 0.5);
    if (!(wv > 0.0))
      continue;
    const long long k = r - window.row0;
    if (grid.geographic) {
      wv *= k >= 0 && k < static_cast<long long>(window.rowWeights.size())
                ? window.rowWeights[static_cast<std::size_t>(k)]
                : RowWeight(grid, r);
    }
    const std::size_t rowStart = static_cast<std::size_t>(k * window.columns + first);
    for (long long c = c0; c <= c1; ++c) {
      const double columnCentre = static_cast<double>(c);
      const double wu = std::min(u1, columnCentre + 0.5) - std::max(u0, columnCentre - 0.5);
      if (!(wu > 0.0))
        continue;
      if (plain) {
        visit(rowStart + static_cast<std::size_t>(c - c0), wu * wv);
        continue;
      }
      long long column = 0, row = 0;
      grid.Fold(c, r, column, row);
      visit(window.Offset(column, row), wu * wv);
    }
  }
}

}  // namespace varnwarp

#endif
