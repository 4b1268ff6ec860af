#ifndef VARN_GROUNDPOINT_H
#define VARN_GROUNDPOINT_H

#include <cmath>

namespace Varn {

/** The part of a ground point that IsAcceptedGroundPoint refuses, if any. */
enum class GroundPointFault {
  None,
  Latitude,  ///< not a number within [-90, 90]
  Longitude  ///< not finite
};

/**
 * The rule by which the programs and bindings accept a ground point for the
 * forward projection: a finite latitude within [-90, 90] degrees (in the
 * label's latitude type; both types share the range) and a finite longitude
 * in any domain. Projection::SetGround itself accepts every point; callers
 * that face outside input apply this rule first. The latitude is checked first.
 */
inline GroundPointFault FindGroundPointFault(double latitude, double longitude) {
  if (!(latitude >= -90.0 && latitude <= 90.0))
    return GroundPointFault::Latitude;
  if (!std::isfinite(longitude))
    return GroundPointFault::Longitude;
  return GroundPointFault::None;
}

/** True when FindGroundPointFault finds no fault. */
inline bool IsAcceptedGroundPoint(double latitude, double longitude) {
  return FindGroundPointFault(latitude, longitude) == GroundPointFault::None;
}

}  // namespace Varn

#endif
