#ifndef VARN_RANGEWALK_H
#define VARN_RANGEWALK_H

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace Varn {

/**
 * The bound on a range computation that walks the meridians from a center
 * longitude in steps of 90 degrees (the polar stereographic XYRange): the
 * steps are counted before the walk, and the walk is refused when a longitude
 * is not finite, lies beyond kRangeWalkMaxLongitude in magnitude (where adding
 * 90 may no longer change a double), or when aligning the center with the
 * minimum and walking from the minimum to the maximum take more than
 * kRangeWalkMaxSteps steps together. All three longitudes in degrees, in the
 * label's direction.
 */
inline constexpr double kRangeWalkMaxSteps = 10000.0;
inline constexpr double kRangeWalkMaxLongitude = 1e12;

/**
 * True when the walk fits the bound. Otherwise false, and when `why` is not
 * null it receives the reason, naming the label keyword and its value
 * ("CenterLongitude [1000000] lies 11112 steps of 90 degrees from ...").
 */
inline bool RangeWalkFits(double center, double minimum, double maximum,
                          std::string *why = nullptr) {
  const auto text = [](double v) {
    // %.15g's text, or %.17g's where that does not read back as v.
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.15g", v);
    if (std::isfinite(v) && std::strtod(buffer, nullptr) != v)
      std::snprintf(buffer, sizeof buffer, "%.17g", v);
    return std::string(buffer);
  };
  const struct {
    const char *name;
    double value;
  } bounds[] = {
      {"CenterLongitude", center}, {"MinimumLongitude", minimum}, {"MaximumLongitude", maximum}};
  for (const auto &bound : bounds) {
    if (!std::isfinite(bound.value)) {
      if (why)
        *why = std::string(bound.name) + " [" + text(bound.value) + "] is not finite";
      return false;
    }
  }
  for (const auto &bound : bounds) {
    if (std::fabs(bound.value) > kRangeWalkMaxLongitude) {
      if (why) {
        *why = std::string(bound.name) + " [" + text(bound.value) +
               "] lies beyond 1e12 degrees, where steps of 90 degrees cannot be counted";
      }
      return false;
    }
  }
  const double alignSteps = std::fabs(center - minimum) / 90.0 + 1.0;
  const double walkSteps = maximum >= minimum ? (maximum - minimum) / 90.0 + 1.0 : 0.0;
  if (alignSteps + walkSteps > kRangeWalkMaxSteps) {
    if (why) {
      *why = alignSteps >= walkSteps
                 ? "CenterLongitude [" + text(center) + "] lies " +
                       text(std::floor(alignSteps - 1.0)) +
                       " steps of 90 degrees from MinimumLongitude [" + text(minimum) + "]"
                 : "MinimumLongitude [" + text(minimum) + "] and MaximumLongitude [" +
                       text(maximum) + "] lie " + text(std::floor(walkSteps - 1.0)) +
                       " steps of 90 degrees apart";
      *why += "; the range is computed in at most " + text(kRangeWalkMaxSteps) + " steps";
    }
    return false;
  }
  return true;
}

}  // namespace Varn

#endif
