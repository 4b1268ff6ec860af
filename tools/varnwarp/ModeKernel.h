#ifndef VARN_TOOLS_WARP_MODEKERNEL_H
#define VARN_TOOLS_WARP_MODEKERNEL_H

#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

#include "SourceGrid.h"
#include "Window.h"

namespace varnwarp {

/**
 * The mode of n (value, weight) pairs (no NaN value) without sorting: each
 * value's weight summed over its pairs in their order, the heaviest kept,
 * the smaller of equal weights; NaN when no weight is positive. For a few
 * pairs (ModeKernel takes it up to 16): the same value, to the bit, as
 * sorting and scanning.
 */
inline double FewTapsMode(const std::pair<double, double> *pairs, std::size_t n) {
  double best = NAN, bestWeight = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const double value = pairs[i].first;
    bool seen = false;
    for (std::size_t j = 0; j < i && !seen; ++j)
      seen = pairs[j].first == value;
    if (seen)
      continue;  // counted with its first pair
    double weight = 0.0;
    for (std::size_t j = i; j < n; ++j) {
      if (pairs[j].first == value)
        weight += pairs[j].second;
    }
    if (weight > bestWeight || (weight == bestWeight && bestWeight > 0.0 && value < best)) {
      best = value;
      bestWeight = weight;
    }
  }
  return best;
}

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
