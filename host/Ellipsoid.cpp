#include "Ellipsoid.h"

#include <limits>

#include "Raise.h"
#include "vString.h"

namespace Varn {

namespace {

// Newton's method for tan phi stops after a step of at most this relative
// size: convergence is quadratic, so the value it leaves is exact to rounding.
const double kNewtonTolerance = std::sqrt(std::numeric_limits<double>::epsilon()) / 10;
// A tan phi beyond this is its own final value: sqrt(1 + tau^2) = |tau| in
// doubles, where the start value is exact, and phi = atan(tau) is pi/2 to the
// last bit or nearly.
const double kTauMax = 2 / std::sqrt(std::numeric_limits<double>::epsilon());
// Up to this e (the Earth's is 0.082, Mars's 0.108) e sin phi and
// e atanh(e sin phi) stay within the small-argument series of Atanh and Sinh.
constexpr double kSmallEccentricity = 0.125;
// Ample: two steps suffice from the plain start on the flattest accepted
// body, one from the series start on bodies like the Earth and Mars.
constexpr int kNewtonMaxSteps = 20;

// The start of phi2Compute is corrected by a series only up to this
// e; beyond it the series converges too slowly to help.
constexpr double kSeriesMaxEccentricity = 0.5;
// Samples of phi - chi over (0, pi/2) for fitting the series.
constexpr int kSeriesSamples = 16;
// Beyond this t the rational forms of sin and cos of 2 chi would overflow.
constexpr double kSeriesMaxT = 1e100;

// Reflection of a latitude function defined on [-90, 90] to every number:
// f(lat) = 180 - f(180 - lat) above 90, f(lat) = -180 - f(-180 - lat) below
// -90, which together give f(lat + 360) = f(lat) + 360.
template <typename Core>
double Reflected(double lat, Core core) {
  if (std::isnan(lat))
    return lat;
  if (std::fabs(lat) <= 90.0)
    return core(lat);
  if (std::isinf(lat))
    return lat;
  double r = std::fmod(lat, 360.0);
  double turns = lat - r;
  if (r > 180.0) {
    r -= 360.0;
    turns += 360.0;
  } else if (r < -180.0) {
    r += 360.0;
    turns -= 360.0;
  }
  double f = 0.0;
  if (r > 90.0) {
    f = 180.0 - core(180.0 - r);
  } else if (r < -90.0) {
    f = -180.0 - core(-180.0 - r);
  } else {
    f = core(r);
  }
  return turns + f;
}

// tan chi for the conformal latitude chi = pi/2 - 2 atan t of a t > 0:
// (1 - t^2) / (2t), with 1 - t exact near t = 1 so that chi keeps its
// relative precision near the equator, and no square to overflow elsewhere.
inline long double TanConformal(double t) {
  const long double u = t;
  if (t >= 0.5 && t <= 2.0)
    return (1.0L - u) * (1.0L + u) / (2.0L * u);
  return 0.5L * (1.0L / u - u);
}

}  // namespace

Ellipsoid::Ellipsoid(double equatorialRadius, double polarRadius) {
  // (1 - r)(1 + r) keeps e^2 exact to rounding for nearly round bodies.
  const double r = polarRadius / equatorialRadius;
  e2 = (1.0 - r) * (1.0 + r);
  e = std::sqrt(e2);
  axisRatioSquared = 1.0 / (r * r);
  // 1 - e^2 = (b/a)^2 and e, carried in long double for Phi.
  const long double rL = static_cast<long double>(polarRadius) / equatorialRadius;
  oneMinusE2L = rL * rL;
  eccentricityL = std::sqrt((1.0L - rL) * (1.0L + rL));
  FitSeries();
}

void Ellipsoid::FitSeries() {
  seriesFitted = false;
  if (!(e > 0.0) || e > kSeriesMaxEccentricity)
    return;
  // phi(chi) - chi is odd and vanishes at the poles, so it is a sine series
  // in 2 chi; a discrete sine transform of exact samples gives its terms.
  double samples[kSeriesSamples] = {};
  for (int j = 1; j < kSeriesSamples; ++j) {
    const double chi = j * kHalfPi / kSeriesSamples;
    const long double tanChi = std::tan(static_cast<long double>(chi));
    const double phi = static_cast<double>(std::atan(TanFromConformal(tanChi, PlainStart(tanChi))));
    samples[j] = phi - chi;
  }
  for (int k = 1; k <= kSeriesTerms; ++k) {
    double sum = 0.0;
    for (int j = 1; j < kSeriesSamples; ++j) {
      sum += samples[j] * std::sin(2.0 * k * (j * kHalfPi / kSeriesSamples));
    }
    series[k - 1] = 2.0 * sum / kSeriesSamples;
  }
  seriesFitted = true;
}

namespace {

// atan2(sinScale sin lat, cosScale cos lat), degrees in and out: exactly +-90
// at the poles, and reflected beyond them. A scale of 1 multiplies exactly.
double ScaledLatitude(double lat, double sinScale, double cosScale) {
  return Reflected(lat, [sinScale, cosScale](double value) {
    if (value == 90.0 || value == -90.0)
      return value;
    const double rad = value * kDegToRad;
    return std::atan2(sinScale * std::sin(rad), cosScale * std::cos(rad)) * kRadToDeg;
  });
}

}  // namespace

double Ellipsoid::ToPlanetographic(double lat) const {
  return ScaledLatitude(lat, axisRatioSquared, 1.0);
}

double Ellipsoid::ToPlanetocentric(double lat) const {
  return ScaledLatitude(lat, 1.0, axisRatioSquared);
}

double Ellipsoid::M(double sinphi, double cosphi) const {
  return cosphi / std::sqrt(1.0 - e2 * sinphi * sinphi);
}

double Ellipsoid::E4() const {
  return std::sqrt(std::pow(1.0 + e, 1.0 + e) * std::pow(1.0 - e, 1.0 - e));
}

long double Ellipsoid::PlainStart(long double tanChi) const {
  // tan chi = (1 - e^2) tan phi to the lowest order in e^2, and
  // tan chi = tan phi exp(-e atanh e) near the poles.
  return std::fabs(tanChi) > 70.0L ? tanChi * std::exp(eccentricityL * std::atanh(eccentricityL))
                                   : tanChi / oneMinusE2L;
}

long double Ellipsoid::TanFromConformal(long double tanChi, long double tau) const {
  // Newton's method on tau'(tau) = tan chi, where tau = tan phi and
  // tau' = tau sqrt(1 + s^2) - s sqrt(1 + tau^2), s = sinh(e atanh(e sin phi))
  // (Karney 2011, eqs. 7-9), whose derivative is
  // (1 - e^2) sqrt(1 + tau'^2) sqrt(1 + tau^2) / (1 + (1 - e^2) tau^2).
  // In long double: near the equator tau' is the difference of two terms
  // whose ratio is e^2, and 1 - e^2 sets phi's scale there, so both must
  // carry more digits than the result for phi to be exact to rounding.
  if (!(std::fabs(tau) < kTauMax))
    return tau;
  const long double eL = eccentricityL, e2m = oneMinusE2L;
  const long double stop = kNewtonTolerance * std::fmax(1.0L, std::fabs(tanChi));
  for (int i = 0; i < kNewtonMaxSteps; ++i) {
    const long double tau1 = std::sqrt(1.0L + tau * tau);
    const long double sinPhi = tau / tau1;
    // s's own rounding reaches tau' scaled by e^2 / (1 - e^2): a double
    // suffices on bodies up to e = 1/8, where the series forms apply.
    const long double sig = e <= kSmallEccentricity
                                ? Sinh(e * Atanh(e * static_cast<double>(sinPhi)))
                                : std::sinh(eL * std::atanh(eL * sinPhi));
    const long double taup = std::sqrt(1.0L + sig * sig) * tau - sig * tau1;
    const long double step =
        (tanChi - taup) * (1.0L + e2m * (tau * tau)) / (e2m * tau1 * std::sqrt(1.0L + taup * taup));
    tau += step;
    if (!(std::fabs(step) >= stop))
      return tau;
  }
  VARN_RAISE(vException::Math, "Latitude did not converge for tan chi [" +
                                   vString(static_cast<double>(tanChi), 17) + "]");
}

double Ellipsoid::SeriesStart(double t, double tanChi) const {
  // With u = atan t, chi = pi/2 - 2u, so 2 chi = pi - 4u: sin 2chi = sin 4u
  // and cos 2chi = -cos 4u, both rational in t.
  const double tt = t * t, inverse = 1.0 / (1.0 + tt);
  const double sin2u = 2.0 * t * inverse;
  const double cos2u = (1.0 - tt) * inverse;
  const double sin2chi = 2.0 * sin2u * cos2u;
  const double cos2chi = sin2u * sin2u - cos2u * cos2u;
  // Clenshaw's sum of the series in sin(2k chi): d = phi - chi.
  double b1 = 0.0, b2 = 0.0;
  for (int k = kSeriesTerms - 1; k >= 0; --k) {
    const double b0 = series[k] + 2.0 * cos2chi * b1 - b2;
    b2 = b1;
    b1 = b0;
  }
  const double d = b1 * sin2chi, dd = d * d;
  // tan(chi + d) with tan d to d^7, ample for |d| < 0.2 as a start.
  const double tanD = d + d * dd * (1.0 / 3 + dd * (2.0 / 15 + dd * (17.0 / 315)));
  return (tanChi + tanD) / (1.0 - tanChi * tanD);
}

double Ellipsoid::SmallEccentricityPhi(double t, long double tanChi) const {
  // Newton's method as in TanFromConformal, in doubles: tan chi is carried
  // as the sum high + low, and tau' - tau = tau (sqrt(1 + s^2) - 1) - s
  // sqrt(1 + tau^2) is small (of order e^2 tau), so that tan chi - tau' comes
  // out exact to rounding; the derivative needs no such care, since it only
  // scales a step that is already small.
  const double high = static_cast<double>(tanChi);
  const double low = static_cast<double>(tanChi - high);
  const double e2m = static_cast<double>(oneMinusE2L);
  const double rootT = std::sqrt(1.0 + high * high);
  const double stop = kNewtonTolerance * std::fmax(1.0, std::fabs(high));
  double tau = SeriesStart(t, high);
  const double scale = 1.0 / (e2m * rootT);
  for (int i = 0; i < kNewtonMaxSteps; ++i) {
    const double tau1 = std::sqrt(1.0 + tau * tau), cosPhi = 1.0 / tau1;
    const double sig = Sinh(e * Atanh(e * (tau * cosPhi)));
    // sqrt(1 + s^2) - 1 for |s| <= 1/64, to s^6: exact to rounding.
    const double z = sig * sig;
    const double cosh1 = z * (0.5 - z * (0.125 - z * 0.0625));
    const double residual = ((high - tau) + low) - (tau * cosh1 - sig * tau1);
    const double step = residual * (1.0 + e2m * (tau * tau)) * cosPhi * scale;
    if (!(std::fabs(step) >= stop)) {
      // atan(tau + step), to first order in the step.
      return std::atan(tau) + step * (cosPhi * cosPhi);
    }
    tau += step;
  }
  VARN_RAISE(vException::Math, "Latitude did not converge for t [" + vString(t, 17) + "]");
}

double Ellipsoid::Phi(double t) const {
  if (std::isnan(t))
    return t;
  if (t == 0.0)
    return kHalfPi;
  if (t == std::numeric_limits<double>::infinity())
    return -kHalfPi;
  // t(pi - phi) = -t(phi): a negative t belongs to a latitude beyond the pole.
  if (t < 0.0)
    return kPi - Phi(-t);
  const long double tanChi = TanConformal(t);
  const bool series = seriesFitted && t < kSeriesMaxT;
  if (series && e <= kSmallEccentricity && std::fabs(tanChi) < kTauMax)
    return SmallEccentricityPhi(t, tanChi);
  long double tau = series ? SeriesStart(t, static_cast<double>(tanChi)) : PlainStart(tanChi);
  tau = TanFromConformal(tanChi, tau);
  // atan of the double nearest tau, corrected by the rest of tau to first order.
  const double high = static_cast<double>(tau);
  return std::atan(high) +
         static_cast<double>((tau - high) / (1.0L + static_cast<long double>(high) * high));
}

}  // namespace Varn
