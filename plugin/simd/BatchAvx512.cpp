// The batch loops for AVX-512F: eight doubles a vector, SLEEF's 1-ulp
// functions. Compiled with -mavx512f; called only on a CPU that has it.
#include <immintrin.h>
#include <sleef.h>

#include "BatchKernels.h"

namespace {

// Supplies the vector operations that the loop templates take through Pair<Avx512>; it holds no
// state. M is an integer with one bit a lane, not a vector, so masks are combined with plain
// integer operators.
struct Avx512 {
  using V = __m512d;
  using M = __mmask8;
  static constexpr int kLanes = 8;
  static V Set(double v) { return _mm512_set1_pd(v); }
  static V Load(const double *p) { return _mm512_loadu_pd(p); }
  static void Store(double *p, V v) { _mm512_storeu_pd(p, v); }
  static V Add(V a, V b) { return _mm512_add_pd(a, b); }
  static V Sub(V a, V b) { return _mm512_sub_pd(a, b); }
  static V Mul(V a, V b) { return _mm512_mul_pd(a, b); }
  static V Div(V a, V b) { return _mm512_div_pd(a, b); }
  /** a b + c, one rounding. */
  static V Fma(V a, V b, V c) { return _mm512_fmadd_pd(a, b, c); }
  /** c - a b, one rounding. */
  static V Fnma(V a, V b, V c) { return _mm512_fnmadd_pd(a, b, c); }
  // The mask 0xFF sets all eight lanes, so the zeroing form zeroes none and gives the full square
  // root.
  static V Sqrt(V a) { return _mm512_maskz_sqrt_pd(static_cast<M>(0xFF), a); }
  static V Neg(V a) {
    // The exclusive or goes through the integer type because _mm512_xor_pd needs AVX-512DQ, and
    // only AVX-512F is enabled here. Flipping the sign bit also turns 0 into -0.
    return _mm512_castsi512_pd(
        _mm512_xor_si512(_mm512_castpd_si512(a), _mm512_castpd_si512(_mm512_set1_pd(-0.0))));
  }
  static V Abs(V a) { return _mm512_abs_pd(a); }
  static M Lt(V a, V b) { return _mm512_cmp_pd_mask(a, b, _CMP_LT_OQ); }
  static M Le(V a, V b) { return _mm512_cmp_pd_mask(a, b, _CMP_LE_OQ); }
  static M Gt(V a, V b) { return _mm512_cmp_pd_mask(a, b, _CMP_GT_OQ); }
  static M Ge(V a, V b) { return _mm512_cmp_pd_mask(a, b, _CMP_GE_OQ); }
  static M Eq(V a, V b) { return _mm512_cmp_pd_mask(a, b, _CMP_EQ_OQ); }
  // The four Not forms are true when an operand is NaN, where the ordered comparisons above are
  // false: NotLe(NaN, 1) sets its bit, Gt(NaN, 1) does not.
  static M NotLe(V a, V b) { return _mm512_cmp_pd_mask(a, b, _CMP_NLE_UQ); }
  static M NotLt(V a, V b) { return _mm512_cmp_pd_mask(a, b, _CMP_NLT_UQ); }
  static M NotGt(V a, V b) { return _mm512_cmp_pd_mask(a, b, _CMP_NGT_UQ); }
  static M NotGe(V a, V b) { return _mm512_cmp_pd_mask(a, b, _CMP_NGE_UQ); }
  static M Or(M a, M b) { return static_cast<M>(a | b); }
  static M And(M a, M b) { return static_cast<M>(a & b); }
  static int Bits(M m) { return m; }
  /** a where m is set, else b. */
  static V Select(M m, V a, V b) { return _mm512_mask_blend_pd(m, b, a); }
  static void SinCos(V a, V &s, V &c) {
    const Sleef___m512d_2 r = Sleef_sincosd8_u10avx512f(a);
    s = r.x;
    c = r.y;
  }
  static V Tan(V a) { return Sleef_tand8_u10avx512f(a); }
  static V Exp(V a) { return Sleef_expd8_u10avx512f(a); }
  static V Atan(V a) { return Sleef_atand8_u10avx512f(a); }
  static V Atan2(V y, V x) { return Sleef_atan2d8_u10avx512f(y, x); }
  static V Atanh(V a) { return Sleef_atanhd8_u10avx512f(a); }
};

}  // namespace

#include "BatchLoops.inl"

namespace Varn {
namespace BatchKernels {

// Forward comes first, as in Kernel; both members have the same type, so a swap would still
// compile.
const Kernel kAvx512 = {ForwardLoop<Pair<Avx512>>, InverseLoop<Pair<Avx512>>};

}  // namespace BatchKernels
}  // namespace Varn
