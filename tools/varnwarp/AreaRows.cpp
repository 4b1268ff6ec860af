/*
 * Runs the row-wise area work of the warp in vector lanes and reports where it cannot. Sse2 wraps
 * the intrinsics under names that the shared loop templates use, so the same loop source serves
 * both SSE2 and AVX2. RowBoxes and RowAreas check the source size, then hand the row to an
 * instantiation chosen by whether the source wraps. When they decline, RowBoxes clears the easy
 * flags and RowAreas returns false, which sends the caller to its general path.
 */
#include "AreaRows.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include "Kernels.h"

#include "SimdSetting.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace varnwarp {

#ifdef VARNWARP_AREA_AVX2
// In AreaRowsAvx2.cpp.
bool RowAreasAvx2(const AreaRowRule &rule, const SourceGrid &grid, const Window &window,
                  bool isMode, ModeKernel &mode, std::size_t n, const double *uc, const double *vc,
                  const double *topU, const double *topV, const double *bottomU,
                  const double *bottomV, double *out);
#endif

namespace {

#if defined(__SSE2__)

// Two doubles a vector: SSE2, which every x86-64 processor has.
struct Sse2 {
  using V = __m128d;
  // The loops advance by this many pixels a vector, so it must match the number of doubles in V.
  static constexpr int kLanes = 2;
  static V Set(double x) { return _mm_set1_pd(x); }
  static V Load(const double *p) { return _mm_loadu_pd(p); }
  static void Store(double *p, V v) { _mm_storeu_pd(p, v); }
  // Truncates towards zero, so 3.9 gives 3 but -0.5 gives 0, which is not its floor. Only the low
  // eight bytes are written, exactly two integers.
  static void StoreInts(std::int32_t *p, V v) {  // two int32s
    _mm_storel_epi64(reinterpret_cast<__m128i *>(p), _mm_cvttpd_epi32(v));
  }
  // SSE2 has no gather instruction, so the two values are loaded singly. _mm_set_pd takes the high
  // lane first, hence at[1] before at[0].
  static V Gather(const double *base, const std::int32_t *at) {
    return _mm_set_pd(base[at[1]], base[at[0]]);
  }
  static int Mask(V v) { return _mm_movemask_pd(v); }
  static V Add(V a, V b) { return _mm_add_pd(a, b); }
  static V Sub(V a, V b) { return _mm_sub_pd(a, b); }
  static V Mul(V a, V b) { return _mm_mul_pd(a, b); }
  static V Div(V a, V b) { return _mm_div_pd(a, b); }
  // Min and Max return the second operand when either is NaN, so swapping the arguments can change
  // a result.
  static V Min(V a, V b) { return _mm_min_pd(a, b); }
  static V Max(V a, V b) { return _mm_max_pd(a, b); }
  static V And(V a, V b) { return _mm_and_pd(a, b); }
  static V Or(V a, V b) { return _mm_or_pd(a, b); }
  // Complements the first operand, not the second: (not a) and b.
  static V AndNot(V a, V b) { return _mm_andnot_pd(a, b); }
  static V Xor(V a, V b) { return _mm_xor_pd(a, b); }
  // Comparisons give a lane of all ones or all zeros, for use with And, AndNot and Mask. These
  // five are false where an operand is NaN; Ord is true only where neither is.
  static V Lt(V a, V b) { return _mm_cmplt_pd(a, b); }
  static V Le(V a, V b) { return _mm_cmple_pd(a, b); }
  static V Gt(V a, V b) { return _mm_cmpgt_pd(a, b); }
  static V Ge(V a, V b) { return _mm_cmpge_pd(a, b); }
  static V Eq(V a, V b) { return _mm_cmpeq_pd(a, b); }
  static V Ord(V a, V b) { return _mm_cmpord_pd(a, b); }
};

#include "AreaRowsLoop.inl"

bool AreasSse2(const AreaRowRule &rule, const SourceGrid &grid, const Window &window, bool isMode,
               ModeKernel &mode, std::size_t n, const double *uc, const double *vc,
               const double *topU, const double *topV, const double *bottomU, const double *bottomV,
               double *out) {
  // Makes wrapping a compile-time constant of the loop, chosen once for the row.
  return (rule.wraps ? Areas<Sse2, true> : Areas<Sse2, false>)(rule, grid, window, isMode, mode, n,
                                                               uc, vc, topU, topV, bottomU, bottomV,
                                                               out);
}

using AreasLoop = bool (*)(const AreaRowRule &, const SourceGrid &, const Window &, bool,
                           ModeKernel &, std::size_t, const double *, const double *,
                           const double *, const double *, const double *, const double *,
                           double *);

// AVX2's four lanes where the processor has it and VARN_SIMD allows it, else SSE2's two.
AreasLoop ChooseAreas() {
#ifdef VARNWARP_AREA_AVX2
  // The Scalar setting rules out only AVX2 here; the SSE2 loop is still returned.
  if (Varn::ProcessSimdSetting() != Varn::SimdSetting::Scalar) {
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2"))
      return RowAreasAvx2;
  }
#endif
  return AreasSse2;
}

#endif

}  // namespace

// Widens the lo and hi passed in, so calls can be chained over several arrays, and n of 0 leaves
// them as they are and returns true. From empty bounds, 3, 1, 4, 1.5, 9 gives 1 and 4 after two
// vectors, and the tail loop raises hi to 9.
bool PointBounds(std::size_t n, const double *x, double &lo, double &hi) {
  std::size_t k = 0;
#if defined(__SSE2__)
  __m128d low = _mm_set1_pd(lo), high = _mm_set1_pd(hi), nan = _mm_setzero_pd();
  for (; k + 2 <= n; k += 2) {
    const __m128d a = _mm_loadu_pd(x + k);
    // A value is unordered with itself only if it is NaN. The flag is accumulated because the
    // minimum and maximum do not keep a NaN: it replaces the bound, and the next number replaces
    // it, losing the earlier values.
    nan = _mm_or_pd(nan, _mm_cmpunord_pd(a, a));
    low = _mm_min_pd(low, a);
    high = _mm_max_pd(high, a);
  }
  double l[2], h[2];
  _mm_storeu_pd(l, low);
  _mm_storeu_pd(h, high);
  lo = l[0] < l[1] ? l[0] : l[1];
  hi = h[0] > h[1] ? h[0] : h[1];
  bool number = _mm_movemask_pd(nan) == 0;
#else
  bool number = true;
#endif
  // Takes the odd last value after the vectors, or the whole array without SSE2.
  for (; k < n; ++k) {
    number = number && !std::isnan(x[k]);
    lo = x[k] < lo ? x[k] : lo;
    hi = x[k] > hi ? x[k] : hi;
  }
  return number;
}

void RowBoxes(const AreaRowRule &rule, std::size_t n, const double *uc, const double *vc,
              const double *topU, const double *topV, const double *bottomU, const double *bottomV,
              double *u0, double *u1, double *v0, double *v1, std::int32_t *c0, std::int32_t *c1,
              std::int32_t *r0, std::int32_t *r1, unsigned char *easy) {
#if defined(__SSE2__)
  // Column and row numbers are stored as 32-bit integers, so sources at or above the limit are
  // left to the general path.
  if (rule.width < kLimit && rule.height < kLimit) {
    (rule.wraps ? Boxes<Sse2, true> : Boxes<Sse2, false>)(rule, n, uc, vc, topU, topV, bottomU,
                                                          bottomV, u0, u1, v0, v1, c0, c1, r0, r1,
                                                          easy);
    // Must leave here, since the loop below would clear the flags just set.
    return;
  }
#else
  (void)rule, (void)uc, (void)vc, (void)topU, (void)topV, (void)bottomU, (void)bottomV;
  (void)u0, (void)u1, (void)v0, (void)v1, (void)c0, (void)c1, (void)r0, (void)r1;
#endif
  for (std::size_t k = 0; k < n; ++k)
    easy[k] = 0;
}

bool RowAreas(const AreaRowRule &rule, const SourceGrid &grid, const Window &window, bool isMode,
              ModeKernel &mode, std::size_t n, const double *uc, const double *vc,
              const double *topU, const double *topV, const double *bottomU, const double *bottomV,
              double *out) {
#if defined(__SSE2__)
  // Chosen on the first call and kept for the life of the process; C++ makes this initialisation
  // safe when threads arrive together.
  static const AreasLoop loop = ChooseAreas();
  // The loop handles a single band, so windows with more go the general way.
  if (window.bands == 1 && rule.width < kLimit && rule.height < kLimit)
    return loop(rule, grid, window, isMode, mode, n, uc, vc, topU, topV, bottomU, bottomV, out);
#else
  (void)rule, (void)grid, (void)window, (void)isMode, (void)mode, (void)n, (void)uc, (void)vc;
  (void)topU, (void)topV, (void)bottomU, (void)bottomV, (void)out;
#endif
  // Nothing has been written to out on this path, whereas a false from the loop can leave it
  // partly filled. The caller must recompute the whole row in either case.
  return false;
}

}  // namespace varnwarp
