// The batch operations of PolarStereographic: the per-point formulas of
// SetGround and SetCoordinate in tight loops over arrays, with the constants
// of the radius formula chosen once per call and nothing written to the object.
#include <cmath>
#include <cstdlib>
#include <limits>

#include "Angles.h"
#include "PolarStereographic.h"
#include "simd/BatchKernels.h"
#include "vException.h"

namespace Varn {

namespace {

// The vector inverse takes one Newton step from its series start up to this
// eccentricity, three up to the next; flatter bodies (b < 0.866 a) are left
// to the scalar loops in both directions, where the vector functions' errors
// grow with e atanh(e sin phi).
constexpr double kOneStepEccentricity = 0.125;
// The 0.866 above is sqrt(1 - 0.5 * 0.5), the axis ratio b/a at this eccentricity.
constexpr double kVectorEccentricity = 0.5;

// Tries the widest kernel first; nullptr stands for the scalar loops, also in a build without
// VARN_WITH_SIMD, where the environment is not read.
const BatchKernels::Kernel *ChooseKernel() {
#ifdef VARN_WITH_SIMD
  const BatchKernels::SimdSetting setting = BatchKernels::ReadSimdSetting(std::getenv("VARN_SIMD"));
  if (setting == BatchKernels::SimdSetting::Scalar)
    return nullptr;
  // Fills the CPU data that the __builtin_cpu_supports tests read.
  __builtin_cpu_init();
  const bool avx2Only = setting == BatchKernels::SimdSetting::Avx2;
  if (!avx2Only && __builtin_cpu_supports("avx512f"))
    return &BatchKernels::kAvx512;
  // FMA is a CPU feature of its own, so AVX2 alone does not qualify.
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"))
    return &BatchKernels::kAvx2;
#endif
  return nullptr;
}

// Chosen once, at the first batch call.
const BatchKernels::Kernel *ChosenKernel() {
  // Initialization of a local static runs once even when several threads arrive together; later
  // changes to VARN_SIMD have no effect.
  static const BatchKernels::Kernel *const kernel = ChooseKernel();
  return kernel;
}

}  // namespace

namespace BatchKernels {

namespace {

// ASCII case-insensitive equality, whatever the locale.
bool SameWord(const char *text, const char *word) {
  // Only text is folded to lower case, so word must already be lower case.
  for (; *text != '\0' && *word != '\0'; ++text, ++word) {
    const char c = *text >= 'A' && *text <= 'Z' ? static_cast<char>(*text - 'A' + 'a') : *text;
    if (c != *word)
      return false;
  }
  // Both must end together, or "of" would match "off".
  return *text == '\0' && *word == '\0';
}

}  // namespace

// "Off" gives Scalar and "AVX2" gives Avx2; an unset variable or an unknown word such as "00"
// gives Best.
SimdSetting ReadSimdSetting(const char *text) {
  if (text == nullptr)
    return SimdSetting::Best;
  for (const char *off : {"0", "off", "false", "no"}) {
    if (SameWord(text, off))
      return SimdSetting::Scalar;
  }
  return SameWord(text, "avx2") ? SimdSetting::Avx2 : SimdSetting::Best;
}

const char *ActivePath() {
  // Reports the choice for the process, and makes it if no batch call has yet. An object flatter
  // than kVectorEccentricity still takes the scalar loops.
  const Kernel *kernel = ChosenKernel();
#ifdef VARN_WITH_SIMD
  if (kernel == &kAvx512)
    return "avx512";
  if (kernel == &kAvx2)
    return "avx2";
#endif
  return kernel == nullptr ? "scalar" : "unknown";
}

}  // namespace BatchKernels

BatchKernels::Constants PolarStereographic::BatchConstants() const {
  BatchKernels::Constants k{};
  k.sign = signFactor;
  k.lon0 = centerLongitude;
  k.scale = poleFlag != 0.0 ? equatorialRadius * mc : 2.0 * equatorialRadius;
  // This e4 is the field. The local e4 declared further down, a power of the eccentricity, hides
  // it from there on, so this line must stay above it.
  k.divisor = poleFlag != 0.0 ? tc : e4;
  k.ratioHi = k.scale / k.divisor;
  // The fma yields the division's remainder without a rounding in the product, so ratioHi +
  // ratioLo carries the quotient beyond double precision. For 1 / 3 the remainder is about 5.6e-17
  // and ratioLo about 1.9e-17.
  k.ratioLo = std::fma(-k.ratioHi, k.divisor, k.scale) / k.divisor;
  k.e = eccentricity;
  const double r = polarRadius / equatorialRadius;
  // (a/b) squared, the factor from the tangent of a planetocentric latitude to that of the
  // planetographic one.
  k.ratio = 1.0 / (r * r);
  // phi - chi through e^8 (the conformal latitude series).
  const double e2 = eccentricity * eccentricity, e4 = e2 * e2, e6 = e4 * e2, e8 = e4 * e4;
  // The four entries multiply the sines of 2, 4, 6 and 8 times chi. At e = 0.08 the first is about
  // 0.0032.
  k.series[0] = e2 / 2 + 5 * e4 / 24 + e6 / 12 + 13 * e8 / 360;
  k.series[1] = 7 * e4 / 48 + 29 * e6 / 240 + 811 * e8 / 11520;
  k.series[2] = 7 * e6 / 120 + 81 * e8 / 1120;
  k.series[3] = 4279 * e8 / 161280;
  // The series leaves an error of order e^10, near 1e-9 at 0.125 and 1e-3 at 0.5, and a Newton
  // step roughly squares it, hence one step or three. Zero tells Inverse to use the scalar loop.
  k.newtonSteps = eccentricity <= kOneStepEccentricity  ? 1
                  : eccentricity <= kVectorEccentricity ? 3
                                                        : 0;
  k.atanhSeries = eccentricity <= 0.125;
  k.west = longitudeDirection == PositiveWest;
  k.centric = latitudeType == Planetocentric;
  k.domain180 = longitudeDomain == 180;
  // Without captures the lambda converts to a plain function pointer, so the object has to travel
  // as the untyped first argument.
  k.toGraphic = [](const void *object, double lat) {
    return static_cast<const PolarStereographic *>(object)->ToPlanetographic(lat);
  };
  return k;
}

std::size_t PolarStereographic::Forward(std::size_t n, const double *lat, const double *lon,
                                        double *x, double *y) const {
  const BatchKernels::Kernel *kernel = ChosenKernel();
  // Written as a negated <= so that a NaN eccentricity also goes to the scalar loop.
  if (kernel == nullptr || !(eccentricity <= kVectorEccentricity))
    return ForwardScalar(n, lat, lon, x, y);
  // Being defined inside a member function, the lambda may call the private ForwardScalar; the
  // kernel gets this as the matching object.
  const BatchKernels::ScalarLoop scalar = [](const void *object, std::size_t m, const double *a,
                                             const double *b, double *c, double *d) {
    return static_cast<const PolarStereographic *>(object)->ForwardScalar(m, a, b, c, d);
  };
  return kernel->forward(BatchConstants(), n, lat, lon, x, y, scalar, this);
}

std::size_t PolarStereographic::Inverse(std::size_t n, const double *x, const double *y,
                                        double *lat, double *lon) const {
  const BatchKernels::Kernel *kernel = ChosenKernel();
  const BatchKernels::Constants k = BatchConstants();
  // newtonSteps is 0 exactly when the eccentricity is not within kVectorEccentricity, so both
  // directions switch to scalar at the same bound.
  if (kernel == nullptr || k.newtonSteps == 0)
    return InverseScalar(n, x, y, lat, lon);
  const BatchKernels::ScalarLoop scalar = [](const void *object, std::size_t m, const double *a,
                                             const double *b, double *c, double *d) {
    return static_cast<const PolarStereographic *>(object)->InverseScalar(m, a, b, c, d);
  };
  return kernel->inverse(k, n, x, y, lat, lon, scalar, this);
}

std::size_t PolarStereographic::ForwardScalar(std::size_t n, const double *lat, const double *lon,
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
    // Nothing is caught in this loop: an exception from a conversion leaves it with the earlier
    // points already written.
    const double latg = centric ? ToPlanetographic(la) : la;
    const double lambdaPrime = sign * (lambda - lon0);
    const double phiPrime = sign * (latg * kPi / 180.0);
    const double t = tCompute(phiPrime, std::sin(phiPrime));
    // The order of operations follows ProjectPoint; a precomputed scale / divisor would round
    // differently and change the last bits.
    const double rho = (t * scale / divisor) * sign;
    // In the south both rho and lambdaPrime change sign, so a point 90 degrees east of the center
    // meridian has positive x in either aspect.
    const double x = rho * std::sin(lambdaPrime);
    const double y = -(rho * std::cos(lambdaPrime));
    // Both inputs of the point have been read by now, which lets the outputs overwrite them in
    // place.
    xs[i] = x;
    ys[i] = y;
    finite += static_cast<std::size_t>(std::isfinite(x) && std::isfinite(y));
  }
  return finite;
}

std::size_t PolarStereographic::InverseScalar(std::size_t n, const double *xs, const double *ys,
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
    // The try is inside the loop so that a refused point costs only its own result and the rest go
    // on.
    try {
      phi = phi2Compute(t) * sign;
    } catch (const vException &) {
      refused = true;  // SetCoordinate passes this error on
    }
    // SetCoordinate raises beyond a pole; a NaN passes, as there.
    refused = refused || std::fabs(phi) > kHalfPi;
    // A refused point keeps NaN in both outputs and is not counted.
    double la = nan, lo = nan;
    if (!refused) {
      // The origin has no direction, and atan2 of zeros could return pi there, so the longitude
      // comes from lon0 alone.
      double lambda = rho == 0.0 ? lon0 * sign : sign * std::atan2(X, -Y) + lon0;
      lambda = lambda * kRadToDeg;
      // The direction flips before the wrap: negating afterwards would turn 270 into -270, outside
      // the domain.
      if (west)
        lambda = -lambda;
      lo = To360Domain(lambda);
      if (domain180)
        lo = To180Domain(lo);
      la = phi * kRadToDeg;
      // Comes last because the pole test above applies to the planetographic latitude.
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
