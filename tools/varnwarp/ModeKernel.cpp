/*
 * Finds the heaviest value under a footprint, band by band. Both Sample overloads gather the
 * non-NaN values with their weights into `values`, and ModeOfValues picks the winner, by direct
 * count for few taps and by sorting for more. The vectors are members reused between calls, so one
 * object must not serve two threads at once.
 */
#include "ModeKernel.h"

#include <algorithm>
#include <cmath>

#include "Footprint.h"

namespace varnwarp {

namespace {

// The most taps the direct count takes; beyond, the taps are sorted by value (and place), so
// each value's weight is summed in the taps' order both ways.
constexpr std::size_t kDirectTaps = 16;

}  // namespace

void ModeKernel::Sample(const SourceGrid &grid, const Window &window, double u0, double u1,
                        double v0, double v1, double *out) {
  if (window.bands == 1) {  // the values straight from the footprint, in its order
    const double *plane = window.Band(0);
    values.clear();
    VisitFootprint(grid, window, u0, u1, v0, v1, [&](std::size_t offset, double weight) {
      const double value = plane[offset];
      if (!std::isnan(value))
        values.emplace_back(value, weight);
    });
    out[0] = ModeOfValues();
    return;
  }
  // With several bands the footprint is walked once and its taps are reused for each band.
  taps.clear();
  VisitFootprint(grid, window, u0, u1, v0, v1,
                 [&](std::size_t offset, double weight) { taps.emplace_back(offset, weight); });
  Sample(window, taps, out);
}

void ModeKernel::Sample(const Window &window,
                        const std::vector<std::pair<std::size_t, double>> &footprint, double *out) {
  for (int b = 0; b < window.bands; ++b) {
    const double *plane = window.Band(b);
    values.clear();
    for (const auto &tap : footprint) {
      const double value = plane[tap.first];
      if (!std::isnan(value))
        values.emplace_back(value, tap.second);
    }
    out[b] = ModeOfValues();
  }
}

double ModeKernel::ModeOfValues() {
  const std::size_t n = values.size();
  if (n <= kDirectTaps)
    return FewTapsMode(values.data(), n);
  // Places are sorted instead of the pairs, since a place is also the tap's rank in footprint
  // order, which ties need.
  order.resize(n);
  for (std::size_t k = 0; k < n; ++k)
    order[k] = k;
  std::sort(order.begin(), order.end(), [this](std::size_t a, std::size_t b) {
    return values[a].first < values[b].first || (values[a].first == values[b].first && a < b);
  });
  double best = NAN, bestWeight = 0.0;
  // No tap has place n, so it stands for no winner yet; with no positive weight the result stays
  // NaN.
  std::size_t bestReach = n;
  for (std::size_t k = 0; k < n;) {
    const double value = values[order[k]].first;
    std::size_t end = k;
    double weight = 0.0;
    for (; end < n && values[order[end]].first == value; ++end)
      weight += values[order[end]].second;
    std::size_t reach = order[k];
    double running = 0.0;
    // Finds the tap where this value's sum is complete. If taps 0 and 2 hold 5 at 0.25 each and
    // tap 1 holds 7 at 0.5, both weigh 0.5, but 7 gets there at tap 1 and wins.
    for (std::size_t m = k; m < end; ++m) {
      running += values[order[m]].second;
      if (running >= weight * (1.0 - kModeTie)) {
        reach = order[m];
        break;
      }
    }
    if (ModeOutweighs(weight, reach, bestWeight, bestReach)) {
      best = value;
      bestWeight = weight;
      bestReach = reach;
    }
    k = end;
  }
  return best;
}

}  // namespace varnwarp
