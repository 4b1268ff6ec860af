// The Lanczos weights on AVX-512: eight doubles a vector. Compiled with -mavx512f; called
// only on a processor that has it.
#include <immintrin.h>
#include <sleef.h>

#include "LanczosWeightsLoop.inl"

namespace varnwarp {
namespace {

struct Avx512 {
  using V = __m512d;
  static constexpr int kLanes = 8;
  static V Set(double v) { return _mm512_set1_pd(v); }
  static V Load(const double *p) { return _mm512_load_pd(p); }
  static void Store(double *p, V v) { _mm512_store_pd(p, v); }
  static V Add(V a, V b) { return _mm512_add_pd(a, b); }
  static V Sub(V a, V b) { return _mm512_sub_pd(a, b); }
  static V Mul(V a, V b) { return _mm512_mul_pd(a, b); }
  static V Div(V a, V b) { return _mm512_div_pd(a, b); }
  static V Sin(V a) { return Sleef_sind8_u10avx512f(a); }
};

}  // namespace

void LanczosWeightsAvx512(const double *t, std::size_t n, double *w) {
  LanczosWeightsLoop<Avx512>(t, n, w);
}

}  // namespace varnwarp
