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
 * Weights of two values within this share of each other are equal in the
 * mode: a footprint's overlaps carry rounding (some 1e-12 of a pixel where
 * the output's pixel edges fall on the input's), which is not to decide
 * between values that cover the same pixels.
 */
constexpr double kModeTie = 1e-9;

/**
 * Whether a value of weight `weight` whose running weight, over the taps in
 * their order, comes within kModeTie of it at tap `reach` wins over the
 * best so far: heavier, or as heavy and there first. This is gdalwarp's
 * rule for equal counts (the count that first reaches the top, scanning the
 * input's rows top down and each from the left, wins), for Byte and other
 * types alike.
 */
inline bool ModeOutweighs(double weight, std::size_t reach, double bestWeight,
                          std::size_t bestReach) {
  if (!(weight > 0.0))
    return false;
  if (weight > bestWeight * (1.0 + kModeTie))
    return true;
  return weight >= bestWeight * (1.0 - kModeTie) && reach < bestReach;
}

/**
 * The mode of n (value, weight) pairs (no NaN value) without sorting: each
 * value's weight summed over its pairs in their order, the heaviest kept;
 * of equal weights (ModeOutweighs) the one whose running weight reaches its
 * whole first; NaN when no weight is positive. For a few pairs (ModeKernel
 * takes it up to 16): the same value, to the bit, as its sorted count.
 */
inline double FewTapsMode(const std::pair<double, double> *pairs, std::size_t n) {
  double best = NAN, bestWeight = 0.0;
  std::size_t bestReach = n;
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
    std::size_t reach = i;
    double running = 0.0;
    for (std::size_t j = i; j < n; ++j) {
      if (pairs[j].first != value)
        continue;
      running += pairs[j].second;
      if (running >= weight * (1.0 - kModeTie)) {
        reach = j;
        break;
      }
    }
    if (ModeOutweighs(weight, reach, bestWeight, bestReach)) {
      best = value;
      bestWeight = weight;
      bestReach = reach;
    }
  }
  return best;
}

/**
 * The mode (for categorical data): per band, the value that covers the
 * most of the box u0..u1, v0..v1, each source pixel weighed by its share of
 * the box's ground area as VisitFootprint says (the footprint of average).
 * Values are compared exactly, so the result is always one of the input's
 * values; of values with equal weight (ModeOutweighs) the one whose running
 * weight reaches its whole first, in the footprint's order (the input's
 * rows top down, each from the left), wins, as in gdalwarp. Nodata pixels are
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
  std::vector<std::size_t> order;                    // values' places, sorted by value
};

}  // namespace varnwarp

#endif
