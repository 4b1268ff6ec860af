#include "ModeKernel.h"

#include <algorithm>
#include <cmath>

#include "Footprint.h"

namespace varnwarp {

namespace {

// The most taps the direct count takes; std::sort keeps the order of equal values on so few
// (it sorts them by insertion), so each value's weight is summed in the taps' order both ways.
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
  if (values.size() <= kDirectTaps)
    return FewTapsMode(values.data(), values.size());
  std::sort(values.begin(), values.end(),
            [](const std::pair<double, double> &a, const std::pair<double, double> &b) {
              return a.first < b.first;
            });
  double best = NAN, bestWeight = 0.0;
  for (std::size_t k = 0; k < values.size();) {
    const double value = values[k].first;
    double weight = 0.0;
    for (; k < values.size() && values[k].first == value; ++k)
      weight += values[k].second;
    if (weight > bestWeight) {  // strictly: the smaller of equal weights stays
      best = value;
      bestWeight = weight;
    }
  }
  return best;
}

}  // namespace varnwarp
