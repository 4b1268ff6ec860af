#ifndef VARN_GROUNDPOINT_H
#define VARN_GROUNDPOINT_H

#include <cmath>

namespace Varn {

/** The part of a ground point that IsAcceptedGroundPoint refuses, if any. */
enum class GroundPointFault {
  None,
  Latitude,     ///< not a number within [-90, 90]
  Longitude,    ///< not finite
  OppositePole  ///< the pole opposite the map's (no finite map coordinates)
};

/**
 * The rule by which the programs and bindings accept a ground point for the
 * forward projection: a finite latitude within [-90, 90] degrees (in the
 * label's latitude type; both types share the range) and a finite longitude
 * in any domain. Projection::SetGround itself accepts every point; callers
 * that face outside input apply this rule first (CheckedPoints.h applies it,
 * with the opposite pole below, over arrays). The latitude is checked first.
 */
inline GroundPointFault FindGroundPointFault(double latitude, double longitude) {
  if (!(latitude >= -90.0 && latitude <= 90.0))
    return GroundPointFault::Latitude;
  if (!std::isfinite(longitude))
    return GroundPointFault::Longitude;
  return GroundPointFault::None;
}

/**
 * The latitude of the pole opposite a polar map's, which the map sends to
 * infinity: 90 for a map centered south of the equator (`centerLatitude`
 * negative, in either latitude type), -90 for one centered north.
 */
inline double OppositePoleLatitude(double centerLatitude) {
  return centerLatitude < 0.0 ? 90.0 : -90.0;
}

/**
 * FindGroundPointFault's rule, and besides the opposite pole itself
 * (latitude exactly `oppositePole`, from OppositePoleLatitude) refused as a
 * point with no finite map coordinates. Points near it stay: they lie far
 * out on the map, as the projection's formulas put them.
 */
inline GroundPointFault FindGroundPointFault(double latitude, double longitude,
                                             double oppositePole) {
  const GroundPointFault fault = FindGroundPointFault(latitude, longitude);
  if (fault == GroundPointFault::None && latitude == oppositePole)
    return GroundPointFault::OppositePole;
  return fault;
}

/** True when FindGroundPointFault finds no fault. */
inline bool IsAcceptedGroundPoint(double latitude, double longitude) {
  return FindGroundPointFault(latitude, longitude) == GroundPointFault::None;
}

}  // namespace Varn

#endif
