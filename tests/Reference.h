#ifndef VARN_TESTS_REFERENCE_H
#define VARN_TESTS_REFERENCE_H

// The ellipsoidal polar stereographic projection worked out in long double,
// from the published formulas, independently of the host and the plug-in.
// Latitudes are planetographic degrees, longitudes east-positive degrees.

#include <cmath>

namespace VarnTest {

using Real = long double;
constexpr Real kPiL = 3.141592653589793238462643383279502884L;

struct Body {
  Real a, b;
  Real E2() const { return 1 - (b * b) / (a * a); }
  Real E() const { return std::sqrt(E2()); }
  /** Planetocentric to planetographic, degrees. */
  Real Graphic(Real centric) const {
    if (std::fabs(centric) == 90)
      return centric;
    return std::atan((a * a) / (b * b) * std::tan(centric * kPiL / 180)) * 180 / kPiL;
  }
  Real Centric(Real graphic) const {
    if (std::fabs(graphic) == 90)
      return graphic;
    return std::atan((b * b) / (a * a) * std::tan(graphic * kPiL / 180)) * 180 / kPiL;
  }
  Real T(Real phi) const {
    const Real e = E(), s = std::sin(phi);
    return std::tan(kPiL / 4 - phi / 2) / std::pow((1 - e * s) / (1 + e * s), e / 2);
  }
  Real M(Real phi) const {
    const Real s = std::sin(phi);
    return std::cos(phi) / std::sqrt(1 - E2() * s * s);
  }
  Real E4() const {
    const Real e = E();
    return std::sqrt(std::pow(1 + e, 1 + e) * std::pow(1 - e, 1 - e));
  }
  /** The latitude (radians) of a t, to long double precision. */
  Real Phi(Real t) const {
    const Real e = E();
    Real phi = kPiL / 2 - 2 * std::atan(t);
    for (int i = 0; i < 100000; ++i) {
      const Real s = std::sin(phi);
      const Real next = kPiL / 2 - 2 * std::atan(t * std::pow((1 - e * s) / (1 + e * s), e / 2));
      if (next == phi)
        break;
      phi = next;
    }
    return phi;
  }
};

struct Polar {
  Body body;
  Real centerLatitude;   // planetographic degrees, signed; +-90 for scale 1 at the pole
  Real centerLongitude;  // east-positive degrees

  Real Sign() const { return centerLatitude < 0 ? -1 : 1; }
  bool AtPole() const { return std::fabs(centerLatitude) == 90; }
  /** rho for a latitude of the projection's own hemisphere taken positive. */
  Real Rho(Real phi) const {
    const Real t = body.T(phi);
    if (AtPole())
      return 2 * body.a * t / body.E4();
    const Real c = std::fabs(centerLatitude) * kPiL / 180;
    return body.a * body.M(c) * t / body.T(c);
  }
  void Forward(Real lat, Real lon, Real &x, Real &y) const {
    const Real rho = Rho(Sign() * lat * kPiL / 180);
    const Real dlon = (lon - centerLongitude) * kPiL / 180;
    x = rho * std::sin(dlon);
    y = -Sign() * rho * std::cos(dlon);
  }
  /** Planetographic latitude and east longitude (not brought into a domain). */
  void Inverse(Real x, Real y, Real &lat, Real &lon) const {
    const Real rho = std::sqrt(x * x + y * y);
    Real t;
    if (AtPole()) {
      t = rho * body.E4() / (2 * body.a);
    } else {
      const Real c = std::fabs(centerLatitude) * kPiL / 180;
      t = rho * body.T(c) / (body.a * body.M(c));
    }
    lat = Sign() * body.Phi(t) * 180 / kPiL;
    lon = centerLongitude + std::atan2(x, -Sign() * y) * 180 / kPiL;
  }
};

}  // namespace VarnTest

#endif
