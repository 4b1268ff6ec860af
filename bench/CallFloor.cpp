// The call floor's scalar loops (libm, as the scalar batch loops call it)
// and the choice of the loops that match the batch path.
#include "CallFloor.h"

#include <cmath>

#include "SimdSetting.h"

namespace VarnBench {

namespace {

constexpr double kDeg = 0.017453292519943295;

void Forward(std::size_t n, const double *lat, const double *lon, double *x, double *y) {
  for (std::size_t i = 0; i < n; ++i) {
    const double t = std::tan(0.78539816339744828 - 0.5 * kDeg * lat[i]);
    const double l = lon[i] * kDeg;
    x[i] = t * std::sin(l);
    y[i] = t * std::cos(l);
  }
}

void CentricForward(std::size_t n, const double *lat, const double *lon, double *x, double *y) {
  for (std::size_t i = 0; i < n; ++i) {
    const double p = lat[i] * kDeg;
    const double s = std::sin(p), c = std::cos(p);
    const double d = std::sqrt(c * c + 1.0118 * s * s);
    const double t = std::tan(0.78539816339744828 - 0.5 * s * d);
    const double l = lon[i] * kDeg;
    x[i] = t * std::sin(l);
    y[i] = t * std::cos(l);
  }
}

void Inverse(std::size_t n, const double *x, const double *y, double *lat, double *lon) {
  for (std::size_t i = 0; i < n; ++i) {
    lat[i] = std::atan(std::hypot(x[i], y[i]));
    lon[i] = std::atan2(x[i], y[i]);
  }
}

}  // namespace

const FloorLoops kFloorScalar = {"scalar", Forward, CentricForward, Inverse};

const FloorLoops &ActiveFloor() {
#ifdef VARN_WITH_SIMD
  const Varn::SimdSetting setting = Varn::ProcessSimdSetting();
  if (setting == Varn::SimdSetting::Scalar)
    return kFloorScalar;
  __builtin_cpu_init();
  if (setting != Varn::SimdSetting::Avx2 && __builtin_cpu_supports("avx512f"))
    return kFloorAvx512;
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"))
    return kFloorAvx2;
#endif
  return kFloorScalar;
}

}  // namespace VarnBench
