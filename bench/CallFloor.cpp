// The call floor's scalar loops (libm, as the scalar batch loops call it)
// and the choice of the loops that match the batch path.
#include "CallFloor.h"

#include <cmath>

#include "Angles.h"
#include "SimdSetting.h"

namespace VarnBench {

namespace {

// Plain scalar loops for the four directions, and the run-time choice between them and the vector
// versions. Each loop does only the library calls and the little arithmetic that feeds them, so
// its results stand for cost and are not map coordinates. ActiveFloor returns one of three
// constant tables, so callers get a reference that stays valid.
void Forward(std::size_t n, const double *lat, const double *lon, double *x, double *y) {
  for (std::size_t i = 0; i < n; ++i) {
    const double t = std::tan(Varn::kQuarterPi - 0.5 * Varn::kDegToRad * lat[i]);
    const double l = lon[i] * Varn::kDegToRad;
    x[i] = t * std::sin(l);
    y[i] = t * std::cos(l);
  }
}

void CentricForward(std::size_t n, const double *lat, const double *lon, double *x, double *y) {
  for (std::size_t i = 0; i < n; ++i) {
    const double p = lat[i] * Varn::kDegToRad;
    const double s = std::sin(p), c = std::cos(p);
    const double d = std::sqrt(c * c + 1.0118 * s * s);
    const double t = std::tan(Varn::kQuarterPi - 0.5 * s * d);
    const double l = lon[i] * Varn::kDegToRad;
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

void CentricInverse(std::size_t n, const double *x, const double *y, double *lat, double *lon) {
  for (std::size_t i = 0; i < n; ++i) {
    lat[i] = std::atan(0.9882 * std::atan(std::hypot(x[i], y[i])));
    lon[i] = std::atan2(x[i], y[i]);
  }
}

}  // namespace

// The entries are positional and must follow the member order of FloorLoops. The extern
// declaration in the header gives this const table external linkage.
const FloorLoops kFloorScalar = {"scalar", Forward, CentricForward, Inverse, CentricInverse};

const FloorLoops &ActiveFloor() {
#ifdef VARN_WITH_SIMD
  const Varn::SimdSetting setting = Varn::ProcessSimdSetting();
  if (setting == Varn::SimdSetting::Scalar)
    return kFloorScalar;
  __builtin_cpu_init();
  // A setting of Avx2 passes over the wider loops even where the CPU has them.
  if (setting != Varn::SimdSetting::Avx2 && __builtin_cpu_supports("avx512f"))
    return kFloorAvx512;
  // The AVX2 loops also use fused multiply-add, so both features are needed; otherwise the scalar
  // table is returned.
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"))
    return kFloorAvx2;
#endif
  return kFloorScalar;
}

}  // namespace VarnBench
