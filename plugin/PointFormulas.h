#ifndef VARN_PLUGIN_POINTFORMULAS_H
#define VARN_PLUGIN_POINTFORMULAS_H

// The forward and inverse formulas for one point, written once: SetGround,
// SetCoordinate and the scalar batch loops all call these, so that their
// results agree by construction. Included only by the plug-in's ordinary
// translation units, never by simd/ (see simd/BatchKernels.h).

#include <cmath>

#include "Angles.h"
#include "PolarStereographic.h"

namespace Varn {

/**
 * The forward: lat, lon in degrees in the label's conventions (any longitude
 * domain) to x, y in the unit of the equatorial radius. Host errors (from
 * ToPlanetographic, tCompute) pass out unchanged; x and y are then untouched.
 */
inline void PolarStereographic::ProjectPoint(const PointConstants &k, const double lat,
                                             const double lon, double &x, double &y) const {
  double lambda = lon * kPi / 180.0;
  if (k.west)
    lambda = -lambda;

  double latg = lat;
  if (k.centric)
    latg = ToPlanetographic(lat);

  const double lambdaPrime = k.sign * (lambda - k.lon0);
  const double phiPrime = k.sign * (latg * kPi / 180.0);

  const double t = tCompute(phiPrime, std::sin(phiPrime));

  double rho = t * k.scale / k.divisor;
  rho = rho * k.sign;

  x = rho * std::sin(lambdaPrime);
  y = -(rho * std::cos(lambdaPrime));
}

/**
 * The inverse: x, y in the unit of the equatorial radius to lat, lon in
 * degrees in the label's latitude type, direction and domain. lat and lon
 * are written in the order of the steps, so that a caller passing its own
 * fields sees each written before a later step raises: lat receives the
 * latitude in radians first. Returns false when that latitude lies beyond a
 * pole (|phi| > pi/2; a NaN passes), with lat holding it and lon untouched.
 * Host errors (from phi2Compute, ToPlanetocentric) pass out unchanged.
 */
inline bool PolarStereographic::InvertPoint(const PointConstants &k, const double x, const double y,
                                            double &lat, double &lon) const {
  const double X = x * k.sign;
  const double Y = y * k.sign;
  const double rho = __builtin_sqrt(X * X + Y * Y);

  const double t = (rho * k.divisor) / k.scale;

  const double phi = phi2Compute(t) * k.sign;
  lat = phi;

  if (std::fabs(phi) > kHalfPi)
    return false;

  double lambda = 0.0;
  if (rho == 0.0) {
    lambda = k.lon0 * k.sign;
  } else {
    lambda = k.sign * std::atan2(X, -Y) + k.lon0;
  }
  lon = lambda;

  lon = lon * kRadToDeg;
  if (k.west)
    lon = -lon;
  lon = To360Domain(lon);
  if (k.domain180)
    lon = To180Domain(lon);

  lat = lat * kRadToDeg;
  if (k.centric)
    lat = ToPlanetocentric(lat);
  return true;
}

}  // namespace Varn

#endif
