#ifndef VARN_TOOLS_WARP_SMALLFOOTPRINT_H
#define VARN_TOOLS_WARP_SMALLFOOTPRINT_H

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "Footprint.h"
#include "ModeKernel.h"
#include "SourceGrid.h"
#include "Window.h"

namespace varnwarp {

/**
 * The footprint of VisitFootprint in its common case, without its loops: a
 * box that overlaps at most 2 x 2 source pixels, all inside the raster and
 * in one run of the window (most output pixels finer than the source's).
 * The same taps in the same order, with the same weights to the bit, so
 * that Average and Mode give SampleArea's and ModeKernel's values exactly.
 */
class SmallFootprint {
 public:
  /**
   * Takes the box u0..u1, v0..v1 (as VisitFootprint takes it); false where
   * it is not such a case, and VisitFootprint is to be used.
   */
  bool Set(const SourceGrid &grid, const Window &window, double u0, double u1, double v0,
           double v1) {
    WidenToOnePixel(u0, u1);
    WidenToOnePixel(v0, v1);
    long long c0 = 0, c1 = 0, r0 = 0, r1 = 0;
    AreaSupport(grid, u0, u1, v0, v1, c0, c1, r0, r1);
    return SetSupported(grid, window, u0, u1, v0, v1, c0, c1, r0, r1);
  }

  /**
   * The same for a box already widened, with its support c0..c1, r0..r1
   * (AreaSupport of it, which widening leaves as it is).
   */
  bool SetSupported(const SourceGrid &grid, const Window &window, double u0, double u1, double v0,
                    double v1, long long c0, long long c1, long long r0, long long r1) {
    long long first = c0 - window.column0;
    if (first < 0)
      first += window.sourceWidth;
    if (c1 - c0 > 1 || r1 - r0 > 1 || c0 < 0 || c1 >= grid.width || first < 0 ||
        first + (c1 - c0) >= window.columns || r0 < window.row0 || r1 >= window.row0 + window.rows)
      return false;
    // A row's and a column's overlap as VisitFootprint forms it, the second one's only when
    // the support has it.
    double wv[2], wu[2];
    bool rowIn[2], columnIn[2];
    for (int t = 0; t < 2; ++t) {
      const long long r = t == 0 ? r0 : r1;
      const double rowCentre = static_cast<double>(r);
      wv[t] = std::min(v1, rowCentre + 0.5) - std::max(v0, rowCentre - 0.5);
      rowIn[t] = (t == 0 || r1 > r0) && wv[t] > 0.0;
      if (grid.geographic) {
        const long long k = r - window.row0;
        wv[t] *= k < static_cast<long long>(window.rowWeights.size())
                     ? window.rowWeights[static_cast<std::size_t>(k)]
                     : RowWeight(grid, r);
      }
      const double columnCentre = static_cast<double>(t == 0 ? c0 : c1);
      wu[t] = std::min(u1, columnCentre + 0.5) - std::max(u0, columnCentre - 0.5);
      columnIn[t] = (t == 0 || c1 > c0) && wu[t] > 0.0;
    }
    const std::size_t start = static_cast<std::size_t>((r0 - window.row0) * window.columns + first);
    const std::size_t down = static_cast<std::size_t>((r1 - r0) * window.columns);
    const std::size_t right = static_cast<std::size_t>(c1 - c0);
    for (int t = 0; t < 4; ++t) {  // rows outer, columns inner, as VisitFootprint visits them
      const int row = t >> 1, column = t & 1;
      offset[t] = start + (row != 0 ? down : 0) + (column != 0 ? right : 0);
      weight[t] = wu[column] * wv[row];
      in[t] = rowIn[row] && columnIn[column];
    }
    return true;
  }

  /** SampleArea's mean over the taps of one band's plane; NaN when no tap has data. */
  double Average(const double *plane) const {
    double sum = 0.0, total = 0.0;
    for (int t = 0; t < 4; ++t) {
      const double value = plane[offset[t]];
      // Adding zero for a tap left out leaves the sums as they are (neither is ever -0).
      const bool take = in[t] && !std::isnan(value);
      sum += take ? weight[t] * value : 0.0;
      total += take ? weight[t] : 0.0;
    }
    return total > 0.0 ? sum / total : NAN;
  }

  /** ModeKernel's mode over the taps of one band's plane; NaN when no tap has data. */
  double Mode(const double *plane) const {
    std::pair<double, double> values[4];
    std::size_t n = 0;
    for (int t = 0; t < 4; ++t) {
      const double value = plane[offset[t]];
      values[n] = {value, weight[t]};
      n += in[t] && !std::isnan(value) ? 1 : 0;
    }
    return FewTapsMode(values, n);
  }

 private:
  std::size_t offset[4] = {};
  double weight[4] = {};
  bool in[4] = {};
};

}  // namespace varnwarp

#endif
