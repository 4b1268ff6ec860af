// The batch loops for AVX2 with FMA: four doubles a vector, SLEEF's 1-ulp
// functions. Compiled with -mavx2 -mfma; called only on a CPU that has both.
#include <immintrin.h>
#include <sleef.h>

#include "BatchKernels.h"

namespace {

struct Avx2 {
  using V = __m256d;
  using M = __m256d;
  static constexpr int kLanes = 4;
  static V Set(double v) { return _mm256_set1_pd(v); }
  static V Load(const double *p) { return _mm256_loadu_pd(p); }
  static void Store(double *p, V v) { _mm256_storeu_pd(p, v); }
  static V Add(V a, V b) { return _mm256_add_pd(a, b); }
  static V Sub(V a, V b) { return _mm256_sub_pd(a, b); }
  static V Mul(V a, V b) { return _mm256_mul_pd(a, b); }
  static V Div(V a, V b) { return _mm256_div_pd(a, b); }
  /** a b + c, one rounding. */
  static V Fma(V a, V b, V c) { return _mm256_fmadd_pd(a, b, c); }
  /** c - a b, one rounding. */
  static V Fnma(V a, V b, V c) { return _mm256_fnmadd_pd(a, b, c); }
  static V Sqrt(V a) { return _mm256_sqrt_pd(a); }
  static V Neg(V a) { return _mm256_xor_pd(a, _mm256_set1_pd(-0.0)); }
  static V Abs(V a) { return _mm256_andnot_pd(_mm256_set1_pd(-0.0), a); }
  static M Lt(V a, V b) { return _mm256_cmp_pd(a, b, _CMP_LT_OQ); }
  static M Le(V a, V b) { return _mm256_cmp_pd(a, b, _CMP_LE_OQ); }
  static M Gt(V a, V b) { return _mm256_cmp_pd(a, b, _CMP_GT_OQ); }
  static M Ge(V a, V b) { return _mm256_cmp_pd(a, b, _CMP_GE_OQ); }
  static M Eq(V a, V b) { return _mm256_cmp_pd(a, b, _CMP_EQ_OQ); }
  static M NotLe(V a, V b) { return _mm256_cmp_pd(a, b, _CMP_NLE_UQ); }
  static M NotLt(V a, V b) { return _mm256_cmp_pd(a, b, _CMP_NLT_UQ); }
  static M NotGt(V a, V b) { return _mm256_cmp_pd(a, b, _CMP_NGT_UQ); }
  static M NotGe(V a, V b) { return _mm256_cmp_pd(a, b, _CMP_NGE_UQ); }
  static M Or(M a, M b) { return _mm256_or_pd(a, b); }
  static M And(M a, M b) { return _mm256_and_pd(a, b); }
  static int Bits(M m) { return _mm256_movemask_pd(m); }
  /** a where m is set, else b. */
  static V Select(M m, V a, V b) { return _mm256_blendv_pd(b, a, m); }
  static void SinCos(V a, V &s, V &c) {
    const Sleef___m256d_2 r = Sleef_sincosd4_u10avx2(a);
    s = r.x;
    c = r.y;
  }
  static V Tan(V a) { return Sleef_tand4_u10avx2(a); }
  static V Exp(V a) { return Sleef_expd4_u10avx2(a); }
  static V Atan(V a) { return Sleef_atand4_u10avx2(a); }
  static V Atan2(V y, V x) { return Sleef_atan2d4_u10avx2(y, x); }
  static V Atanh(V a) { return Sleef_atanhd4_u10avx2(a); }
};

}  // namespace

#include "BatchLoops.inl"

namespace Varn {
namespace BatchKernels {

const Kernel kAvx2 = {ForwardLoop<Pair<Avx2>>, InverseLoop<Pair<Avx2>>};

}  // namespace BatchKernels
}  // namespace Varn
