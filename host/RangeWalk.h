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

/** A longitude's text in the walk's messages: %.15g's, or %.17g's where that does not read back. */
inline std::string RangeWalkText(double v) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.15g", v);
  if (std::isfinite(v) && std::strtod(buffer, nullptr) != v)
    std::snprintf(buffer, sizeof buffer, "%.17g", v);
  return std::string(buffer);
}

/**
 * The part of the bound that concerns the center longitude alone, which
 * points share: a longitude relative to a center beyond it keeps too few
 * digits. True when `center` is finite, within kRangeWalkMaxLongitude, and
 * within kRangeWalkMaxSteps steps of 90 degrees of `minimum`. Otherwise false,
 * with RangeWalkFits' reason for it in `why` (without its last clause, which
 * says what the bound is for).
 */
inline bool CenterLongitudeFits(double center, double minimum, std::string *why = nullptr) {
  if (!std::isfinite(center)) {
    if (why)
      *why = "CenterLongitude [" + RangeWalkText(center) + "] is not finite";
    return false;
  }
  if (std::fabs(center) > kRangeWalkMaxLongitude) {
    if (why) {
      *why = "CenterLongitude [" + RangeWalkText(center) +
             "] lies beyond 1e12 degrees, where steps of 90 degrees cannot be counted";
    }
    return false;
  }
  const double alignSteps = std::fabs(center - minimum) / 90.0 + 1.0;
  if (std::isfinite(minimum) && !(alignSteps <= kRangeWalkMaxSteps)) {
    if (why) {
      *why = "CenterLongitude [" + RangeWalkText(center) + "] lies " +
             RangeWalkText(std::floor(alignSteps - 1.0)) +
             " steps of 90 degrees from MinimumLongitude [" + RangeWalkText(minimum) + "]";
    }
    return false;
  }
  return true;
}

/**
 * True when the walk fits the bound. Otherwise false, and when `why` is not
 * null it receives the reason, naming the label keyword and its value
 * ("CenterLongitude [1000000] lies 11112 steps of 90 degrees from ...").
 */
inline bool RangeWalkFits(double center, double minimum, double maximum,
                          std::string *why = nullptr) {
  const struct {
    const char *name;
    double value;
  } bounds[] = {
      {"CenterLongitude", center}, {"MinimumLongitude", minimum}, {"MaximumLongitude", maximum}};
  for (const auto &bound : bounds) {
    if (!std::isfinite(bound.value)) {
      if (why)
        *why = std::string(bound.name) + " [" + RangeWalkText(bound.value) + "] is not finite";
      return false;
    }
  }
  for (const auto &bound : bounds) {
    if (std::fabs(bound.value) > kRangeWalkMaxLongitude) {
      if (why) {
        *why = std::string(bound.name) + " [" + RangeWalkText(bound.value) +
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
                 ? "CenterLongitude [" + RangeWalkText(center) + "] lies " +
                       RangeWalkText(std::floor(alignSteps - 1.0)) +
                       " steps of 90 degrees from MinimumLongitude [" + RangeWalkText(minimum) + "]"
                 : "MinimumLongitude [" + RangeWalkText(minimum) + "] and MaximumLongitude [" +
                       RangeWalkText(maximum) + "] lie " +
                       RangeWalkText(std::floor(walkSteps - 1.0)) + " steps of 90 degrees apart";
      *why += "; the range is computed in at most " + RangeWalkText(kRangeWalkMaxSteps) + " steps";
    }
    return false;
  }
  return true;
}

}  // namespace Varn

#endif
