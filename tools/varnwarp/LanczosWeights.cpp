// The Lanczos weights: the choice of instruction set, and the SSE2 and plain loops.
#include "LanczosWeights.h"

#include <cmath>

#ifdef VARNWARP_LANCZOS_SIMD
#include <emmintrin.h>
#include <sleef.h>
#endif

#include "LanczosWeightsLoop.inl"

namespace varnwarp {

#ifdef VARNWARP_LANCZOS_SIMD
// In LanczosWeightsAvx2.cpp and LanczosWeightsAvx512.cpp.
void LanczosWeightsAvx2(const double *t, std::size_t n, double *w);
void LanczosWeightsAvx512(const double *t, std::size_t n, double *w);
#endif

namespace {

#ifdef VARNWARP_LANCZOS_SIMD
struct Sse2 {
  using V = __m128d;
  static constexpr int kLanes = 2;
  static V Set(double v) { return _mm_set1_pd(v); }
  static V Load(const double *p) { return _mm_load_pd(p); }
  static void Store(double *p, V v) { _mm_store_pd(p, v); }
  static V Add(V a, V b) { return _mm_add_pd(a, b); }
  static V Sub(V a, V b) { return _mm_sub_pd(a, b); }
  static V Mul(V a, V b) { return _mm_mul_pd(a, b); }
  static V Div(V a, V b) { return _mm_div_pd(a, b); }
  static V Sin(V a) { return Sleef_sind2_u10sse2(a); }
};
#else
// One double a "vector", the C library's sine: where SLEEF is not built in.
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
#endif

using Loop = void (*)(const double *, std::size_t, double *);

struct Choice {
  Loop loop;
  const char *name;
};

Choice Choose() {
#ifdef VARNWARP_LANCZOS_SIMD
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512f"))
    return {LanczosWeightsAvx512, "avx512"};
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"))
    return {LanczosWeightsAvx2, "avx2"};
  return {LanczosWeightsLoop<Sse2>, "sse2"};
#else
  return {LanczosWeightsLoop<Plain>, "scalar"};
#endif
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
