#include "AreaRows.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace varnwarp {

namespace {

// The bound on coordinates (and on the source's size) within which a box's support is
// formed here: its columns and rows then fit an int32, and x + 1.5 * 2^52 rounds x exactly.
constexpr double kLimit = 268435456.0;  // 2^28

#if defined(__SSE2__)

// Two pixels at a time in SSE2's registers (every x86-64 processor has them). Every operation
// is the IEEE one lane by lane, so each lane gets what the same steps give one pixel at a time:
// std::min(a, b) is (b < a ? b : a), _mm_min_pd(b, a); std::max(a, b) is (a < b ? b : a),
// _mm_max_pd(b, a).
struct Lanes {
  __m128d zero = _mm_setzero_pd(), half = _mm_set1_pd(0.5), one = _mm_set1_pd(1.0);
  __m128d sign = _mm_set1_pd(-0.0), limit = _mm_set1_pd(kLimit);
  __m128d big = _mm_set1_pd(6755399441055744.0);  // 1.5 * 2^52

  __m128d Abs(__m128d x) const { return _mm_andnot_pd(sign, x); }
  __m128d Negate(__m128d x) const { return _mm_xor_pd(sign, x); }
  static __m128d Select(__m128d mask, __m128d a, __m128d b) {
    return _mm_or_pd(_mm_and_pd(mask, a), _mm_andnot_pd(mask, b));
  }
  // floor for |x| < 2^51: x rounded to an integer by adding and taking away 1.5 * 2^52 (exact
  // there, the sum's unit being 1), less one where that went up.
  __m128d Floor(__m128d x) const {
    const __m128d t = _mm_sub_pd(_mm_add_pd(x, big), big);
    return _mm_sub_pd(t, _mm_and_pd(_mm_cmpgt_pd(t, x), one));
  }
  // WidenToOnePixel; `fixed` loses the lanes that widening again would move.
  void Widen(__m128d &lo, __m128d &hi, __m128d &fixed) const {
    const __m128d narrow = _mm_cmplt_pd(_mm_sub_pd(hi, lo), one);
    const __m128d m = _mm_mul_pd(half, _mm_add_pd(lo, hi));
    lo = Select(narrow, _mm_sub_pd(m, half), lo);
    hi = Select(narrow, _mm_add_pd(m, half), hi);
    fixed = _mm_and_pd(fixed, _mm_cmpge_pd(_mm_sub_pd(hi, lo), one));
  }
};

inline void StoreInts(std::int32_t *p, __m128d x) {
  _mm_storel_epi64(reinterpret_cast<__m128i *>(p), _mm_cvttpd_epi32(x));
}

template <bool kWraps>
void Boxes(const AreaRowRule &rule, std::size_t n, const double *uc, const double *vc,
           const double *topU, const double *topV, const double *bottomU, const double *bottomV,
           double *u0, double *u1, double *v0, double *v1, std::int32_t *c0, std::int32_t *c1,
           std::int32_t *r0, std::int32_t *r1, unsigned char *easy) {
  const Lanes l;
  const __m128d halfWidth = _mm_set1_pd(0.5 * rule.width), width = _mm_set1_pd(rule.width);
  const __m128d lastColumn = _mm_set1_pd(rule.width - 1.0);
  const __m128d lastRow = _mm_set1_pd(rule.height - 1.0);
  const __m128d poleSpan = _mm_set1_pd(rule.poleSpan);
  const __m128d wedgeScale = _mm_set1_pd(rule.wedgeScale);
  const __m128d wedgeDegrees = _mm_set1_pd(rule.wedgeDegrees);
  std::size_t k = 0;
  for (; k + 2 <= n; k += 2) {
    const __m128d cu = _mm_loadu_pd(uc + k), cv = _mm_loadu_pd(vc + k);
    // Within the limit (which NaN is not), and on a wrapping source each corner within half
    // the width of the centre, where the short way round leaves it where it is.
    __m128d ok = _mm_and_pd(_mm_cmplt_pd(l.Abs(cu), l.limit), _mm_cmplt_pd(l.Abs(cv), l.limit));
    __m128d lu = cu, hu = cu, lv = cv, hv = cv;
    const double *cornersU[4] = {topU + k, topU + k + 1, bottomU + k, bottomU + k + 1};
    const double *cornersV[4] = {topV + k, topV + k + 1, bottomV + k, bottomV + k + 1};
    for (int t = 0; t < 4; ++t) {
      __m128d u = _mm_loadu_pd(cornersU[t]);
      const __m128d v = _mm_loadu_pd(cornersV[t]);
      ok = _mm_and_pd(ok,
                      _mm_and_pd(_mm_cmplt_pd(l.Abs(u), l.limit), _mm_cmplt_pd(l.Abs(v), l.limit)));
      if (kWraps) {
        const __m128d d = _mm_sub_pd(u, cu);
        ok = _mm_and_pd(ok, _mm_cmple_pd(l.Abs(d), halfWidth));
        u = _mm_add_pd(cu, d);
      }
      lu = _mm_min_pd(u, lu);
      hu = _mm_max_pd(u, hu);
      lv = _mm_min_pd(v, lv);
      hv = _mm_max_pd(v, hv);
    }
    const __m128d span = _mm_sub_pd(hu, lu);
    if (kWraps)
      ok = _mm_and_pd(ok, _mm_cmplt_pd(span, poleSpan));
    ok = _mm_and_pd(ok, _mm_cmple_pd(_mm_mul_pd(span, wedgeScale), wedgeDegrees));
    l.Widen(lu, hu, ok);
    l.Widen(lv, hv, ok);
    // AreaSupport of the widened box, its integers held exactly in doubles.
    __m128d a = l.Floor(_mm_add_pd(lu, l.half));
    __m128d b = _mm_sub_pd(l.Negate(l.Floor(l.Negate(_mm_add_pd(hu, l.half)))), l.one);
    const __m128d rows0 = _mm_max_pd(l.Floor(_mm_add_pd(lv, l.half)), l.zero);
    __m128d rows1 =
        _mm_min_pd(_mm_sub_pd(l.Negate(l.Floor(l.Negate(_mm_add_pd(hv, l.half)))), l.one), lastRow);
    if (!kWraps) {
      a = _mm_max_pd(a, l.zero);
      b = _mm_min_pd(b, lastColumn);
    } else {
      const __m128d tooWide = _mm_cmpgt_pd(_mm_add_pd(_mm_sub_pd(b, a), l.one), width);
      b = Lanes::Select(tooWide, _mm_add_pd(a, lastColumn), b);
    }
    b = _mm_max_pd(b, a);
    rows1 = _mm_max_pd(rows1, rows0);
    _mm_storeu_pd(u0 + k, lu);
    _mm_storeu_pd(u1 + k, hu);
    _mm_storeu_pd(v0 + k, lv);
    _mm_storeu_pd(v1 + k, hv);
    StoreInts(c0 + k, a);
    StoreInts(c1 + k, b);
    StoreInts(r0 + k, rows0);
    StoreInts(r1 + k, rows1);
    const int mask = _mm_movemask_pd(ok);
    easy[k] = static_cast<unsigned char>(mask & 1);
    easy[k + 1] = static_cast<unsigned char>((mask >> 1) & 1);
  }
  for (; k < n; ++k)
    easy[k] = 0;
}

#endif

}  // namespace

void RowBoxes(const AreaRowRule &rule, std::size_t n, const double *uc, const double *vc,
              const double *topU, const double *topV, const double *bottomU, const double *bottomV,
              double *u0, double *u1, double *v0, double *v1, std::int32_t *c0, std::int32_t *c1,
              std::int32_t *r0, std::int32_t *r1, unsigned char *easy) {
#if defined(__SSE2__)
  if (rule.width < kLimit && rule.height < kLimit) {
    (rule.wraps ? Boxes<true> : Boxes<false>)(rule, n, uc, vc, topU, topV, bottomU, bottomV, u0, u1,
                                              v0, v1, c0, c1, r0, r1, easy);
    return;
  }
#else
  (void)rule, (void)uc, (void)vc, (void)topU, (void)topV, (void)bottomU, (void)bottomV;
  (void)u0, (void)u1, (void)v0, (void)v1, (void)c0, (void)c1, (void)r0, (void)r1;
#endif
  for (std::size_t k = 0; k < n; ++k)
    easy[k] = 0;
}

}  // namespace varnwarp
