// The batch operations of PolarStereographic: the per-point formulas of
// SetGround and SetCoordinate in tight loops over arrays, with the constants
// of the radius formula chosen once per call and nothing written to the object.
#include <cmath>
#include <limits>

#include "PolarStereographic.h"
#include "vException.h"

namespace Varn {

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kHalfPi = 1.5707963267948966;
constexpr double kRadToDeg = 57.29577951308232;

}  // namespace

std::size_t PolarStereographic::Forward(std::size_t n, const double *lat, const double *lon,
                                        double *xs, double *ys) const {
  // rho = t * scale / divisor, the two factors as SetGround forms them.
  const double scale = poleFlag != 0.0 ? equatorialRadius * mc : 2.0 * equatorialRadius;
  const double divisor = poleFlag != 0.0 ? tc : e4;
  const bool west = longitudeDirection == PositiveWest;
  const bool centric = latitudeType == Planetocentric;
  const double sign = signFactor;
  const double lon0 = centerLongitude;
  std::size_t finite = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double la = lat[i];
    double lambda = lon[i] * kPi / 180.0;
    if (west)
      lambda = -lambda;
    const double latg = centric ? ToPlanetographic(la) : la;
    const double lambdaPrime = sign * (lambda - lon0);
    const double phiPrime = sign * (latg * kPi / 180.0);
    const double t = tCompute(phiPrime, std::sin(phiPrime));
    const double rho = (t * scale / divisor) * sign;
    const double x = rho * std::sin(lambdaPrime);
    const double y = -(rho * std::cos(lambdaPrime));
    xs[i] = x;
    ys[i] = y;
    finite += static_cast<std::size_t>(std::isfinite(x) && std::isfinite(y));
  }
  return finite;
}

std::size_t PolarStereographic::Inverse(std::size_t n, const double *xs, const double *ys,
                                        double *lat, double *lon) const {
  const double scale = poleFlag != 0.0 ? equatorialRadius * mc : 2.0 * equatorialRadius;
  const double factor = poleFlag != 0.0 ? tc : e4;
  const bool west = longitudeDirection == PositiveWest;
  const bool centric = latitudeType == Planetocentric;
  const bool domain180 = longitudeDomain == 180;
  const double sign = signFactor;
  const double lon0 = centerLongitude;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  std::size_t finite = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double X = xs[i] * sign;
    const double Y = ys[i] * sign;
    const double rho = __builtin_sqrt(X * X + Y * Y);
    const double t = (rho * factor) / scale;
    double phi = 0.0;
    bool refused = false;
    try {
      phi = phi2Compute(t) * sign;
    } catch (const vException &) {
      refused = true;  // SetCoordinate passes this error on
    }
    // SetCoordinate raises beyond a pole; a NaN passes, as there.
    refused = refused || std::fabs(phi) > kHalfPi;
    double la = nan, lo = nan;
    if (!refused) {
      double lambda = rho == 0.0 ? lon0 * sign : sign * std::atan2(X, -Y) + lon0;
      lambda = lambda * kRadToDeg;
      if (west)
        lambda = -lambda;
      lo = To360Domain(lambda);
      if (domain180)
        lo = To180Domain(lo);
      la = phi * kRadToDeg;
      if (centric)
        la = ToPlanetocentric(la);
    }
    lat[i] = la;
    lon[i] = lo;
    finite += static_cast<std::size_t>(std::isfinite(la) && std::isfinite(lo));
  }
  return finite;
}

}  // namespace Varn
