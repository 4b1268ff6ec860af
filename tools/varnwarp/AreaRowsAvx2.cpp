// RowAreas on AVX2: four doubles a vector. Compiled with -mavx2 (and no FMA, so that every
// product and sum is rounded on its own, as on the other paths); called only on a processor
// that has it.
#include <immintrin.h>

#include <algorithm>
#include <cstdint>

#include "AreaRows.h"
#include "Kernels.h"

namespace varnwarp {

namespace {

struct Avx2 {
  using V = __m256d;
  static constexpr int kLanes = 4;
  static V Set(double x) { return _mm256_set1_pd(x); }
  static V Load(const double *p) { return _mm256_loadu_pd(p); }
  static void Store(double *p, V v) { _mm256_storeu_pd(p, v); }
  static void StoreInts(std::int32_t *p, V v) {  // four int32s
    _mm_storeu_si128(reinterpret_cast<__m128i *>(p), _mm256_cvttpd_epi32(v));
  }
  static V Gather(const double *base, const std::int32_t *at) {
    return _mm256_set_pd(base[at[3]], base[at[2]], base[at[1]], base[at[0]]);
  }
  static int Mask(V v) { return _mm256_movemask_pd(v); }
  static V Add(V a, V b) { return _mm256_add_pd(a, b); }
  static V Sub(V a, V b) { return _mm256_sub_pd(a, b); }
  static V Mul(V a, V b) { return _mm256_mul_pd(a, b); }
  static V Div(V a, V b) { return _mm256_div_pd(a, b); }
  static V Min(V a, V b) { return _mm256_min_pd(a, b); }
  static V Max(V a, V b) { return _mm256_max_pd(a, b); }
  static V And(V a, V b) { return _mm256_and_pd(a, b); }
  static V Or(V a, V b) { return _mm256_or_pd(a, b); }
  static V AndNot(V a, V b) { return _mm256_andnot_pd(a, b); }
  static V Xor(V a, V b) { return _mm256_xor_pd(a, b); }
  // SSE2's predicates: ordered and quiet for <, <=, >, >= and ==.
  static V Lt(V a, V b) { return _mm256_cmp_pd(a, b, _CMP_LT_OS); }
  static V Le(V a, V b) { return _mm256_cmp_pd(a, b, _CMP_LE_OS); }
  static V Gt(V a, V b) { return _mm256_cmp_pd(a, b, _CMP_GT_OS); }
  static V Ge(V a, V b) { return _mm256_cmp_pd(a, b, _CMP_GE_OS); }
  static V Eq(V a, V b) { return _mm256_cmp_pd(a, b, _CMP_EQ_OQ); }
  static V Ord(V a, V b) { return _mm256_cmp_pd(a, b, _CMP_ORD_Q); }
};

#include "AreaRowsLoop.inl"

}  // namespace

bool RowAreasAvx2(const AreaRowRule &rule, const SourceGrid &grid, const Window &window,
                  bool isMode, ModeKernel &mode, std::size_t n, const double *uc, const double *vc,
                  const double *topU, const double *topV, const double *bottomU,
                  const double *bottomV, double *out) {
  return (rule.wraps ? Areas<Avx2, true> : Areas<Avx2, false>)(rule, grid, window, isMode, mode, n,
                                                               uc, vc, topU, topV, bottomU, bottomV,
                                                               out);
}

}  // namespace varnwarp
