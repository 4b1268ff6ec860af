#ifndef VARN_ELLIPSOID_H
#define VARN_ELLIPSOID_H

#include <cmath>

#include "Angles.h"

namespace Varn {

/**
 * The numerics of an ellipsoid of revolution (equatorial radius a, polar
 * radius b): its shape constants, the latitude conversions, and the
 * functions of latitude that the conformal projections share. Latitudes in
 * radians are planetographic; e is the eccentricity.
 *
 * Sources, in J. P. Snyder, Map Projections: A Working Manual (USGS
 * Professional Paper 1395, 1987):
 *   t(phi)   eq. (15-9)  tan(pi/4 - phi/2) / ((1 - e sin phi)/(1 + e sin phi))^(e/2)
 *   m(phi)   eq. (14-15) cos phi / sqrt(1 - e^2 sin^2 phi)
 *   e4       eq. (21-39) sqrt((1 + e)^(1 + e) (1 - e)^(1 - e))
 *   phi(t)   eq. (7-9)   the latitude of a t, by iteration; here by Newton's
 *            method on tan phi as a function of the conformal latitude chi,
 *            tan chi = tau sqrt(1 + s^2) - s sqrt(1 + tau^2), tau = tan phi,
 *            s = sinh(e atanh(e sin phi)): C. F. F. Karney, Transverse
 *            Mercator with an accuracy of a few nanometers, J. Geodesy 85
 *            (2011), eqs. (7)-(9) and section 2; the start is chi corrected
 *            by the series phi - chi in sin 2k chi of Snyder's eq. (3-5),
 *            with coefficients fitted to the body (not the truncated ones).
 *   geocentric and geographic latitude: tan(og) = (a/b)^2 tan(oc), eq. (3-28).
 *
 * q(phi) = ((1 - e sin phi)/(1 + e sin phi))^(e/2) enters in two forms,
 * side by side: T divides by it as exp(e atanh(e sin phi)), and Phi's Newton
 * step uses sinh(e atanh(e sin phi)) = (1/q - q)/2, the form in which tan chi
 * keeps its relative precision near the equator.
 *
 * An object is immutable after construction and may be shared between
 * threads. No member allocates or raises except Phi, as it says.
 */
class Ellipsoid {
 public:
  /** The unit sphere. */
  Ellipsoid() = default;
  /**
   * From the radii, in any one unit: a > 0 and 0 < b <= a, both normal
   * numbers; the base's settings check this first (b >= a/10 there).
   * Everything is derived from b/a, so that no square of a radius can
   * overflow or underflow.
   */
  Ellipsoid(double equatorialRadius, double polarRadius);

  /** e, in [0, 1). */
  double Eccentricity() const { return e; }
  /** e^2 = 1 - (b/a)^2. */
  double EccentricitySquared() const { return e2; }

  /**
   * t(phi), phi in radians with its sine given; positive and finite for phi
   * in (-pi/2, pi/2], 0 at phi = pi/2, very large near -pi/2. Inline: it is
   * the forward projection's one call per point.
   */
  double T(double phi, double sinphi) const {
    // 1/q = ((1 + es)/(1 - es))^(e/2) = exp(e atanh(es)).
    const double es = e * sinphi;
    return std::tan(kQuarterPi - 0.5 * phi) * std::exp(e * Atanh(es));
  }
  /** m(phi) from sin phi and cos phi; cos phi for the sphere. */
  double M(double sinphi, double cosphi) const;
  /** e4; 1 for the sphere. */
  double E4() const;
  /**
   * The latitude phi (radians) whose t(phi) is t, within 2 ulp of the true
   * value on every body with b >= a/10. t = 0 gives pi/2, an infinite t
   * gives -pi/2, NaN gives NaN, a negative t gives pi - Phi(-t), the latitude
   * beyond the pole (t(pi - phi) = -t(phi)). Raises a vException (category
   * Math) if Newton's method does not converge, which no such body makes it.
   */
  double Phi(double t) const;

  /**
   * Planetocentric to planetographic latitude, degrees: tan(og) = (a/b)^2
   * tan(oc). Exactly +-90 at the poles, NaN for NaN; beyond the poles defined
   * by reflection across the pole (f(lat) = 180 - f(180 - lat) above 90), so
   * total, odd and continuous.
   */
  double ToPlanetographic(double lat) const;
  /** The inverse of ToPlanetographic, with the same properties. */
  double ToPlanetocentric(double lat) const;

  /**
   * atanh(x): for |x| <= 1/8 (e sin phi on bodies up to an eccentricity of
   * 1/8, the Earth and Mars among them) its series through x^19, summed by
   * Estrin's scheme, which is exact to rounding there; else the library's.
   * Inline, for t's sake.
   */
  static double Atanh(double x) {
    if (!(std::fabs(x) <= 0.125))
      return std::atanh(x);
    // x + x^3 (1/3 + z/5 + ... + z^8/19), z = x^2: the small tail added last.
    const double z = x * x, z2 = z * z, z4 = z2 * z2, z8 = z4 * z4;
    const double r01 = 1.0 / 3 + z * (1.0 / 5), r23 = 1.0 / 7 + z * (1.0 / 9);
    const double r45 = 1.0 / 11 + z * (1.0 / 13), r67 = 1.0 / 15 + z * (1.0 / 17);
    const double r03 = r01 + z2 * r23, r47 = r45 + z2 * r67;
    const double r = (r03 + z4 * r47) + z8 * (1.0 / 19);
    return x + (x * z) * r;
  }
  /**
   * sinh(x): for |x| <= 1/64 (e atanh(e sin phi) for e up to 1/8) its series
   * through x^9, exact to rounding there; else the library's.
   */
  static double Sinh(double x) {
    if (!(std::fabs(x) <= 0.015625))
      return std::sinh(x);
    const double z = x * x;
    return x + (x * z) * (1.0 / 6 + z * (1.0 / 120 + z * (1.0 / 5040 + z * (1.0 / 362880))));
  }

 private:
  void FitSeries();
  long double PlainStart(long double tanChi) const;
  long double TanFromConformal(long double tanChi, long double tau) const;
  double SeriesStart(double t, double tanChi) const;
  double SmallEccentricityPhi(double t, long double tanChi) const;

  double e = 0.0;
  double e2 = 0.0;
  double axisRatioSquared = 1.0;     // (a/b)^2
  long double oneMinusE2L = 1.0L;    // (b/a)^2 = 1 - e^2, for Phi
  long double eccentricityL = 0.0L;  // e, for Phi
  // phi - chi as a sine series in 2 chi, fitted at construction (e up to
  // 0.5); not fitted, so unused, for the sphere and flatter bodies.
  static constexpr int kSeriesTerms = 8;
  double series[kSeriesTerms] = {};
  bool seriesFitted = false;
};

}  // namespace Varn

#endif
