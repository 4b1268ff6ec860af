#ifndef VARN_GROUNDPOINT_H
#define VARN_GROUNDPOINT_H

#include <cmath>

namespace Varn {

/**
 * The rule by which the programs and bindings accept a ground point for the
 * forward projection: a finite latitude within [-90, 90] degrees (in the
 * label's latitude type; both types share the range) and a finite longitude
 * in any domain. Projection::SetGround itself accepts every point; callers
 * that face outside input apply this rule first.
 */
inline bool IsAcceptedGroundPoint(double latitude, double longitude) {
  return latitude >= -90.0 && latitude <= 90.0 && std::isfinite(longitude);
}

}  // namespace Varn

#endif
