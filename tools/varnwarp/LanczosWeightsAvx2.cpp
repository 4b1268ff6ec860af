// The Lanczos weights on AVX2 with FMA: four doubles a vector. Compiled with -mavx2 -mfma;
// called only on a processor that has both.
#include <immintrin.h>
#include <sleef.h>

#include "LanczosWeightsLoop.inl"

namespace varnwarp {
namespace {

struct Avx2 {
  using V = __m256d;
  static constexpr int kLanes = 4;
  static V Set(double v) { return _mm256_set1_pd(v); }
  static V Load(const double *p) { return _mm256_load_pd(p); }
  static void Store(double *p, V v) { _mm256_store_pd(p, v); }
  static V Add(V a, V b) { return _mm256_add_pd(a, b); }
  static V Sub(V a, V b) { return _mm256_sub_pd(a, b); }
  static V Mul(V a, V b) { return _mm256_mul_pd(a, b); }
  static V Div(V a, V b) { return _mm256_div_pd(a, b); }
  static V Sin(V a) { return Sleef_sind4_u10avx2(a); }
};

}  // namespace

void LanczosWeightsAvx2(const double *t, std::size_t n, double *w) {
  LanczosWeightsLoop<Avx2>(t, n, w);
}

}  // namespace varnwarp
