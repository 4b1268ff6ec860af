#include "ScaleFactors.h"

#include <cmath>

#include "Angles.h"
#include "GroundPoint.h"
#include "MapDefinition.h"

namespace Varn::Crs {

namespace {

constexpr double kDegree = kDegToRad;

}  // namespace

MapScaleFactors::MapScaleFactors(const PvlContainer &mapping) {
  const MapDefinition map = ReadMapDefinition(mapping);
  ellipsoid = Ellipsoid(map.a, map.b);
  planetocentric = map.planetocentric;
  positiveWest = map.positiveWest;
  sign = map.north ? 1.0 : -1.0;
  centerEast = map.centerEast;
  if (map.variantA) {
    scale = 2.0 / ellipsoid.E4();
  } else {
    // As the plug-in derives them: the center latitude in radians, taken positive.
    const double phi = map.trueScale * kDegree * sign;
    const double s = std::sin(phi);
    scale = ellipsoid.M(s, std::cos(phi)) / ellipsoid.T(phi, s);
  }
}

bool MapScaleFactors::At(double latitude, double longitude, ScaleFactors &factors) const {
  if (!IsAcceptedGroundPoint(latitude, longitude))
    return false;
  const double graphic = planetocentric ? ellipsoid.ToPlanetographic(latitude) : latitude;
  const double own = sign * graphic;  // degrees, 90 at the map's own pole
  // Distances (radians) from the map's own pole and from the opposite one: exact in degrees.
  const double fromPole = (90.0 - own) * kDegree;
  const double fromOpposite = (90.0 + own) * kDegree;
  const double half = std::sin(0.5 * fromOpposite);
  const double onePlusSin = 2.0 * half * half;  // 1 + sin(phi)
  if (!(onePlusSin > 0.0))
    return false;
  const double e = ellipsoid.Eccentricity();
  const double sinPhi = std::sin(own * kDegree);
  const double w2 = 1.0 - ellipsoid.EccentricitySquared() * sinPhi * sinPhi;
  const double q = std::exp(e * Ellipsoid::Atanh(e * sinPhi));  // 1/((1 - e s)/(1 + e s))^(e/2)
  const double k = scale * q * std::sqrt(w2) / onePlusSin;
  if (!std::isfinite(k))
    return false;

  // rho / a = C t, and its derivative by latitude: -k times the meridian's radius of
  // curvature (over a), in the map's own hemisphere.
  const double rho = scale * std::tan(0.5 * fromPole) * q;
  const double dRho = -k * (1.0 - ellipsoid.EccentricitySquared()) / (w2 * std::sqrt(w2));
  const double east = positiveWest ? -longitude : longitude;
  const double offset = std::remainder(east - centerEast, 360.0);  // [-180, 180]
  const double s = std::sin(offset * kDegree), c = std::cos(offset * kDegree);

  ScaleFactors f;
  f.meridianScale = k;
  f.parallelScale = k;
  f.arealScale = k * k;
  f.angularDistortion = 0.0;
  f.meridianConvergence = (offset == -180.0 ? 180.0 : offset) * sign + 0.0;
  // x = rho sin(offset), y = -sign rho cos(offset), with rho a function of sign * phi.
  f.dxDLongitude = rho * c;
  f.dyDLongitude = sign * rho * s;
  f.dxDLatitude = sign * dRho * s;
  f.dyDLatitude = -dRho * c;
  if (!std::isfinite(rho) || !std::isfinite(dRho))
    return false;
  factors = f;
  return true;
}

}  // namespace Varn::Crs
