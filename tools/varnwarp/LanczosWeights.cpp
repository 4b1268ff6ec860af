// The Lanczos weights: the choice of instruction set, and the plain loop.
#include "LanczosWeights.h"

#include <cmath>

#include "LanczosWeightsLoop.inl"
#include "SimdSetting.h"

namespace varnwarp {

#ifdef VARNWARP_LANCZOS_SIMD
// In LanczosWeightsAvx2.cpp and LanczosWeightsAvx512.cpp.
void LanczosWeightsAvx2(const double *t, std::size_t n, double *w);
void LanczosWeightsAvx512(const double *t, std::size_t n, double *w);
#endif

namespace {

// One double a "vector", the C library's sine: where SLEEF is not built in, the processor
// has no AVX2, or VARN_SIMD asks for the scalar loops.
struct Plain {
  using V = double;
  static constexpr int kLanes = 1;
  static V Set(double v) { return v; }
  static V Load(const double *p) { return *p; }
  static void Store(double *p, V v) { *p = v; }
  static V Add(V a, V b) { return a + b; }
  static V Sub(V a, V b) { return a - b; }
  static V Mul(V a, V b) { return a * b; }
  static V Div(V a, V b) { return a / b; }
  static V Sin(V a) { return std::sin(a); }
};

using Loop = void (*)(const double *, std::size_t, double *);

struct Choice {
  Loop loop;
  const char *name;
};

Choice Choose() {
#ifdef VARNWARP_LANCZOS_SIMD
  const Varn::SimdSetting setting = Varn::ProcessSimdSetting();
  if (setting != Varn::SimdSetting::Scalar) {
    __builtin_cpu_init();
    if (setting != Varn::SimdSetting::Avx2 && __builtin_cpu_supports("avx512f"))
      return {LanczosWeightsAvx512, "avx512"};
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"))
      return {LanczosWeightsAvx2, "avx2"};
  }
#endif
  return {LanczosWeightsLoop<Plain>, "scalar"};
}

const Choice &Chosen() {
  static const Choice choice = Choose();
  return choice;
}

}  // namespace

void LanczosWeightsOf(const double *t, std::size_t n, double *w) {
  Chosen().loop(t, n, w);
}

const char *LanczosWeightsPath() {
  return Chosen().name;
}

}  // namespace varnwarp
