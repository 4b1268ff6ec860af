#ifndef VARN_TOOLS_WARP_MODEKERNEL_H
#define VARN_TOOLS_WARP_MODEKERNEL_H

#include <cstddef>
#include <utility>
#include <vector>

#include "SourceGrid.h"
#include "Window.h"

namespace varnwarp {

/**
 * The mode (for categorical data): per band, the value that covers the
 * most of the box u0..u1, v0..v1, each source pixel weighed by its share of
 * the box's ground area as VisitFootprint says (the footprint of average).
 * Values are compared exactly, so the result is always one of the input's
 * values; of values with equal weight the smaller wins. Nodata pixels are
 * left out; NaN when no pixel with data overlaps. `scratch` is working room
 * kept between calls (one per thread), so that a call allocates only while
 * it grows.
 */
class ModeKernel {
 public:
  void Sample(const SourceGrid &grid, const Window &window, double u0, double u1, double v0,
              double v1, double *out);
  /** The same over given taps: (offset in a band plane of `window`, weight) pairs. */
  void Sample(const Window &window, const std::vector<std::pair<std::size_t, double>> &taps,
              double *out);

 private:
  /** The mode of `values` (value, weight; no NaN), which it may reorder. */
  double ModeOfValues();
  std::vector<std::pair<std::size_t, double>> taps;  // offset, weight
  std::vector<std::pair<double, double>> values;     // value, weight
};

}  // namespace varnwarp

#endif
