// The batch operations of PolarStereographic: the choice between the vector
// kernels and the scalar loops, and the constants the kernels are handed.
#include "BatchDispatch.h"

#include <cmath>

#include "PolarStereographic.h"

namespace Varn {

namespace {

// The vector inverse takes one Newton step from its series start up to this
// eccentricity, three up to the next; flatter bodies (b < 0.866 a) are left
// to the scalar loops in both directions, where the vector functions' errors
// grow with e atanh(e sin phi).
constexpr double kOneStepEccentricity = 0.125;
constexpr double kVectorEccentricity = 0.5;

}  // namespace

namespace BatchKernels {

const Kernel *KernelFor(const SimdSetting setting) {
#ifdef VARN_WITH_SIMD
  if (setting == SimdSetting::Scalar)
    return nullptr;
  __builtin_cpu_init();
  if (setting != SimdSetting::Avx2 && __builtin_cpu_supports("avx512f"))
    return &kAvx512;
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"))
    return &kAvx2;
#else
  (void)setting;
#endif
  return nullptr;
}

const char *ActivePath() {
  const Kernel *kernel = KernelFor(ProcessSimdSetting());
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
  const PointConstants point = PointConstantsOf();
  BatchKernels::Constants k{};
  k.sign = point.sign;
  k.lon0 = point.lon0;
  k.scale = point.scale;
  k.divisor = point.divisor;
  k.ratioHi = k.scale / k.divisor;
  k.ratioLo = std::fma(-k.ratioHi, k.divisor, k.scale) / k.divisor;
  k.e = eccentricity;
  const double r = polarRadius / equatorialRadius;
  k.ratio = 1.0 / (r * r);
  // phi - chi through e^8 (the conformal latitude series).
  const double ee2 = eccentricity * eccentricity, ee4 = ee2 * ee2, ee6 = ee4 * ee2, ee8 = ee4 * ee4;
  k.series[0] = ee2 / 2 + 5 * ee4 / 24 + ee6 / 12 + 13 * ee8 / 360;
  k.series[1] = 7 * ee4 / 48 + 29 * ee6 / 240 + 811 * ee8 / 11520;
  k.series[2] = 7 * ee6 / 120 + 81 * ee8 / 1120;
  k.series[3] = 4279 * ee8 / 161280;
  k.newtonSteps = eccentricity <= kOneStepEccentricity  ? 1
                  : eccentricity <= kVectorEccentricity ? 3
                                                        : 0;
  k.atanhSeries = eccentricity <= kOneStepEccentricity;
  k.west = point.west;
  k.centric = point.centric;
  k.domain180 = point.domain180;
  return k;
}

std::size_t PolarStereographic::Forward(std::size_t n, const double *lat, const double *lon,
                                        double *x, double *y) const {
  const BatchKernels::Kernel *kernel = BatchKernels::KernelFor(ProcessSimdSetting());
  if (kernel == nullptr || !(eccentricity <= kVectorEccentricity))
    return ForwardScalar(n, lat, lon, x, y);
  const BatchKernels::ScalarLoop scalar = [](const void *object, std::size_t m, const double *a,
                                             const double *b, double *c, double *d) {
    return static_cast<const PolarStereographic *>(object)->ForwardScalar(m, a, b, c, d);
  };
  return kernel->forward(BatchConstants(), n, lat, lon, x, y, scalar, this);
}

std::size_t PolarStereographic::Inverse(std::size_t n, const double *x, const double *y,
                                        double *lat, double *lon) const {
  const BatchKernels::Kernel *kernel = BatchKernels::KernelFor(ProcessSimdSetting());
  if (kernel == nullptr || !(eccentricity <= kVectorEccentricity))
    return InverseScalar(n, x, y, lat, lon);
  const BatchKernels::ScalarLoop scalar = [](const void *object, std::size_t m, const double *a,
                                             const double *b, double *c, double *d) {
    return static_cast<const PolarStereographic *>(object)->InverseScalar(m, a, b, c, d);
  };
  return kernel->inverse(BatchConstants(), n, x, y, lat, lon, scalar, this);
}

}  // namespace Varn
