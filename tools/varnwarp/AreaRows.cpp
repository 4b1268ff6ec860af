#include "AreaRows.h"

#include <cmath>
#include <utility>

#include "Kernels.h"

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
  __m128d halfWidth, width, lastColumn, lastRow, poleSpan, wedgeScale, wedgeDegrees;

  explicit Lanes(const AreaRowRule &rule)
      : halfWidth(_mm_set1_pd(0.5 * rule.width)),
        width(_mm_set1_pd(rule.width)),
        lastColumn(_mm_set1_pd(rule.width - 1.0)),
        lastRow(_mm_set1_pd(rule.height - 1.0)),
        poleSpan(_mm_set1_pd(rule.poleSpan)),
        wedgeScale(_mm_set1_pd(rule.wedgeScale)),
        wedgeDegrees(_mm_set1_pd(rule.wedgeDegrees)) {}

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
  // A pair's box: the bounds of centre and corners (top left, top right, bottom left, bottom
  // right), corners the short way round on a wrapping source. `ok` loses the lanes beyond the
  // limit (or NaN) or, on a wrapping source, with a corner more than half the width from the
  // centre, where the short way round is not the corner itself.
  template <bool kWraps>
  void Box(__m128d cu, __m128d cv, const double *const cornersU[4], const double *const cornersV[4],
           std::size_t k, __m128d &lu, __m128d &hu, __m128d &lv, __m128d &hv, __m128d &ok) const {
    ok = _mm_and_pd(_mm_cmplt_pd(Abs(cu), limit), _mm_cmplt_pd(Abs(cv), limit));
    lu = hu = cu;
    lv = hv = cv;
    for (int t = 0; t < 4; ++t) {
      __m128d u = _mm_loadu_pd(cornersU[t] + k);
      const __m128d v = _mm_loadu_pd(cornersV[t] + k);
      ok = _mm_and_pd(ok, _mm_and_pd(_mm_cmplt_pd(Abs(u), limit), _mm_cmplt_pd(Abs(v), limit)));
      if (kWraps) {
        const __m128d d = _mm_sub_pd(u, cu);
        ok = _mm_and_pd(ok, _mm_cmple_pd(Abs(d), halfWidth));
        u = _mm_add_pd(cu, d);
      }
      lu = _mm_min_pd(u, lu);
      hu = _mm_max_pd(u, hu);
      lv = _mm_min_pd(v, lv);
      hv = _mm_max_pd(v, hv);
    }
  }
  // Lanes whose box is a wedge (wider in longitude than the rule's degrees).
  __m128d Wedge(__m128d lu, __m128d hu) const {
    return _mm_cmpgt_pd(_mm_mul_pd(_mm_sub_pd(hu, lu), wedgeScale), wedgeDegrees);
  }
  // AreaSupport of a widened box, its integers held exactly in doubles.
  template <bool kWraps>
  void Support(__m128d lu, __m128d hu, __m128d lv, __m128d hv, __m128d &c0, __m128d &c1,
               __m128d &r0, __m128d &r1) const {
    c0 = Floor(_mm_add_pd(lu, half));
    c1 = _mm_sub_pd(Negate(Floor(Negate(_mm_add_pd(hu, half)))), one);
    r0 = _mm_max_pd(Floor(_mm_add_pd(lv, half)), zero);
    r1 = _mm_min_pd(_mm_sub_pd(Negate(Floor(Negate(_mm_add_pd(hv, half)))), one), lastRow);
    if (!kWraps) {
      c0 = _mm_max_pd(c0, zero);
      c1 = _mm_min_pd(c1, lastColumn);
    } else {
      const __m128d tooWide = _mm_cmpgt_pd(_mm_add_pd(_mm_sub_pd(c1, c0), one), width);
      c1 = Select(tooWide, _mm_add_pd(c0, lastColumn), c1);
    }
    c1 = _mm_max_pd(c1, c0);
    r1 = _mm_max_pd(r1, r0);
  }
};

// FewTapsMode of two pixels' four taps each (value, weight; `take` the taps with data), without
// a branch: a tap's value's weight summed over its taps from there on in their order (zero
// added for a tap of another value or left out, which leaves a positive sum as it is), counted
// at its first tap, with the tap where that running sum comes within kModeTie of it; the
// heaviest kept, of equal weights the one there first (ModeOutweighs).
inline __m128d PairMode(const Lanes &l, const __m128d value[4], const __m128d weight[4],
                        const __m128d take[4]) {
  const __m128d none = _mm_set1_pd(4.0);
  const __m128d above = _mm_set1_pd(1.0 + kModeTie), below = _mm_set1_pd(1.0 - kModeTie);
  __m128d best = _mm_set1_pd(__builtin_nan("")), bestWeight = l.zero, bestReach = none;
  for (int i = 0; i < 4; ++i) {
    __m128d sum = _mm_add_pd(l.zero, weight[i]), seen = l.zero;
    __m128d add[4];
    for (int j = 0; j < 4; ++j) {
      const __m128d same = _mm_and_pd(take[j], _mm_cmpeq_pd(value[j], value[i]));
      add[j] = _mm_and_pd(same, weight[j]);
      if (j < i)
        seen = _mm_or_pd(seen, same);
      else if (j > i)
        sum = _mm_add_pd(sum, add[j]);
    }
    const __m128d whole = _mm_mul_pd(sum, below);
    __m128d running = _mm_add_pd(l.zero, weight[i]), reach = none;
    for (int j = i; j < 4; ++j) {
      if (j > i)
        running = _mm_add_pd(running, add[j]);
      const __m128d first = _mm_and_pd(_mm_cmpge_pd(running, whole), _mm_cmpeq_pd(reach, none));
      reach = Lanes::Select(first, _mm_set1_pd(static_cast<double>(j)), reach);
    }
    const __m128d heavier = _mm_or_pd(_mm_cmpgt_pd(sum, _mm_mul_pd(bestWeight, above)),
                                      _mm_and_pd(_mm_cmpge_pd(sum, _mm_mul_pd(bestWeight, below)),
                                                 _mm_cmplt_pd(reach, bestReach)));
    const __m128d better =
        _mm_andnot_pd(seen, _mm_and_pd(_mm_and_pd(take[i], _mm_cmpgt_pd(sum, l.zero)), heavier));
    best = Lanes::Select(better, value[i], best);
    bestWeight = Lanes::Select(better, sum, bestWeight);
    bestReach = Lanes::Select(better, reach, bestReach);
  }
  return best;
}

inline void StoreInts(std::int32_t *p, __m128d x) {
  _mm_storel_epi64(reinterpret_cast<__m128i *>(p), _mm_cvttpd_epi32(x));
}

template <bool kWraps>
void Boxes(const AreaRowRule &rule, std::size_t n, const double *uc, const double *vc,
           const double *topU, const double *topV, const double *bottomU, const double *bottomV,
           double *u0, double *u1, double *v0, double *v1, std::int32_t *c0, std::int32_t *c1,
           std::int32_t *r0, std::int32_t *r1, unsigned char *easy) {
  const Lanes l(rule);
  const double *const cornersU[4] = {topU, topU + 1, bottomU, bottomU + 1};
  const double *const cornersV[4] = {topV, topV + 1, bottomV, bottomV + 1};
  std::size_t k = 0;
  for (; k + 2 <= n; k += 2) {
    const __m128d cu = _mm_loadu_pd(uc + k), cv = _mm_loadu_pd(vc + k);
    __m128d lu, hu, lv, hv, ok;
    l.Box<kWraps>(cu, cv, cornersU, cornersV, k, lu, hu, lv, hv, ok);
    if (kWraps)
      ok = _mm_and_pd(ok, _mm_cmplt_pd(_mm_sub_pd(hu, lu), l.poleSpan));
    ok = _mm_andnot_pd(l.Wedge(lu, hu), ok);
    l.Widen(lu, hu, ok);
    l.Widen(lv, hv, ok);
    __m128d a, b, rows0, rows1;
    l.Support<kWraps>(lu, hu, lv, hv, a, b, rows0, rows1);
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

// RowAreas two pixels at a time; a last odd pixel goes as a pair of itself, one lane kept.
template <bool kWraps>
bool Areas(const AreaRowRule &rule, const SourceGrid &grid, const Window &window, bool isMode,
           ModeKernel &mode, std::size_t n, const double *uc, const double *vc, const double *topU,
           const double *topV, const double *bottomU, const double *bottomV, double *out) {
  const Lanes l(rule);
  if (grid.geographic && window.rowWeights.size() != static_cast<std::size_t>(window.rows))
    return false;
  const double *plane = window.Band(0);
  const bool weighed = grid.geographic && !window.rowWeights.empty();
  const __m128d row0 = _mm_set1_pd(static_cast<double>(window.row0));
  const __m128d column0 = _mm_set1_pd(static_cast<double>(window.column0));
  const __m128d columns = _mm_set1_pd(static_cast<double>(window.columns));
  const __m128d columnEnd = _mm_add_pd(column0, columns);
  const __m128d rowEnd = _mm_set1_pd(static_cast<double>(window.row0 + window.rows));
  const double *const cornersU[4] = {topU, topU + 1, bottomU, bottomU + 1};
  const double *const cornersV[4] = {topV, topV + 1, bottomV, bottomV + 1};
  // A last odd pixel as a pair of itself: its centre and corners, each twice.
  double tailU[10], tailV[10];
  const double *const tailCornersU[4] = {tailU + 2, tailU + 4, tailU + 6, tailU + 8};
  const double *const tailCornersV[4] = {tailV + 2, tailV + 4, tailV + 6, tailV + 8};
  for (std::size_t k = 0; k < n; k += 2) {
    const bool pair = k + 2 <= n;
    __m128d lu, hu, lv, hv, ok;
    if (pair) {
      l.Box<kWraps>(_mm_loadu_pd(uc + k), _mm_loadu_pd(vc + k), cornersU, cornersV, k, lu, hu, lv,
                    hv, ok);
    } else {
      tailU[0] = tailU[1] = uc[k];
      tailV[0] = tailV[1] = vc[k];
      for (int q = 0; q < 4; ++q) {
        tailU[2 + 2 * q] = tailU[3 + 2 * q] = cornersU[q][k];
        tailV[2 + 2 * q] = tailV[3 + 2 * q] = cornersV[q][k];
      }
      l.Box<kWraps>(_mm_loadu_pd(tailU), _mm_loadu_pd(tailV), tailCornersU, tailCornersV, 0, lu, hu,
                    lv, hv, ok);
    }
    if (_mm_movemask_pd(ok) != 3)
      return false;  // not a case for this path (the caller's bounds rule it out)
    if (_mm_movemask_pd(l.Wedge(lu, hu)) != 0)
      return false;    // a footprint to sample
    double box[4][2];  // as Box makes it, for the general path
    _mm_storeu_pd(box[0], lu);
    _mm_storeu_pd(box[1], hu);
    _mm_storeu_pd(box[2], lv);
    _mm_storeu_pd(box[3], hv);
    l.Widen(lu, hu, ok);
    l.Widen(lv, hv, ok);
    __m128d c0, c1, r0, r1;
    l.Support<kWraps>(lu, hu, lv, hv, c0, c1, r0, r1);
    // At most 2 x 2 source pixels: the widened box's own support.
    ok = _mm_and_pd(ok, _mm_and_pd(_mm_cmple_pd(_mm_sub_pd(c1, c0), l.one),
                                   _mm_cmple_pd(_mm_sub_pd(r1, r0), l.one)));
    // Every support inside the window (the caller's bounds make it so), or the general way.
    const __m128d inside =
        _mm_and_pd(_mm_and_pd(_mm_cmpge_pd(c0, column0), _mm_cmplt_pd(c1, columnEnd)),
                   _mm_and_pd(_mm_cmpge_pd(r0, row0), _mm_cmplt_pd(r1, rowEnd)));
    if (_mm_movemask_pd(inside) != 3)
      return false;
    const int lanes = pair ? 2 : 1;
    const int small = _mm_movemask_pd(ok);
    if (small != 3) {  // the general path for either lane that is not
      for (int j = 0; j < lanes; ++j) {
        if ((small >> j & 1) != 0)
          continue;
        if (isMode)
          mode.Sample(grid, window, box[0][j], box[1][j], box[2][j], box[3][j], out + k + j);
        else
          SampleArea(grid, window, box[0][j], box[1][j], box[2][j], box[3][j], out + k + j);
      }
      if (small == 0)
        continue;
      // The other lane's support for both, so that every tap read is its.
      const int keep = small == 1 ? 0 : 1;
      const auto both = [keep](__m128d x) {
        return keep == 0 ? _mm_unpacklo_pd(x, x) : _mm_unpackhi_pd(x, x);
      };
      lu = both(lu), hu = both(hu), lv = both(lv), hv = both(hv);
      c0 = both(c0), c1 = both(c1), r0 = both(r0), r1 = both(r1);
    }
    // The overlaps as VisitFootprint forms them: std::min(hi, centre + 1/2) - std::max(lo,
    // centre - 1/2); the second column and row only where the support has them.
    const auto overlap = [&l](__m128d lo, __m128d hi, __m128d centre) {
      return _mm_sub_pd(_mm_min_pd(_mm_add_pd(centre, l.half), hi),
                        _mm_max_pd(_mm_sub_pd(centre, l.half), lo));
    };
    const __m128d wu0 = overlap(lu, hu, c0), wu1 = overlap(lu, hu, c1);
    __m128d wv0 = overlap(lv, hv, r0), wv1 = overlap(lv, hv, r1);
    const __m128d columnIn0 = _mm_cmpgt_pd(wu0, l.zero);
    const __m128d columnIn1 = _mm_and_pd(_mm_cmpgt_pd(c1, c0), _mm_cmpgt_pd(wu1, l.zero));
    const __m128d rowIn0 = _mm_cmpgt_pd(wv0, l.zero);
    const __m128d rowIn1 = _mm_and_pd(_mm_cmpgt_pd(r1, r0), _mm_cmpgt_pd(wv1, l.zero));
    // Offsets in the plane (exact in doubles), and the rows' ground weights.
    const __m128d start =
        _mm_add_pd(_mm_mul_pd(_mm_sub_pd(r0, row0), columns), _mm_sub_pd(c0, column0));
    const __m128d down = _mm_mul_pd(_mm_sub_pd(r1, r0), columns);
    const __m128d right = _mm_sub_pd(c1, c0);
    alignas(16) std::int32_t at[4][4];
    _mm_store_si128(reinterpret_cast<__m128i *>(at[0]), _mm_cvttpd_epi32(start));
    _mm_store_si128(reinterpret_cast<__m128i *>(at[1]), _mm_cvttpd_epi32(_mm_add_pd(start, right)));
    _mm_store_si128(reinterpret_cast<__m128i *>(at[2]), _mm_cvttpd_epi32(_mm_add_pd(start, down)));
    _mm_store_si128(reinterpret_cast<__m128i *>(at[3]),
                    _mm_cvttpd_epi32(_mm_add_pd(_mm_add_pd(start, down), right)));
    if (weighed) {
      alignas(16) std::int32_t rows[2][4];
      _mm_store_si128(reinterpret_cast<__m128i *>(rows[0]), _mm_cvttpd_epi32(_mm_sub_pd(r0, row0)));
      _mm_store_si128(reinterpret_cast<__m128i *>(rows[1]), _mm_cvttpd_epi32(_mm_sub_pd(r1, row0)));
      const double *w = window.rowWeights.data();
      wv0 = _mm_mul_pd(wv0, _mm_set_pd(w[rows[0][1]], w[rows[0][0]]));
      wv1 = _mm_mul_pd(wv1, _mm_set_pd(w[rows[1][1]], w[rows[1][0]]));
    }
    // Taps in VisitFootprint's order: rows outer, columns inner.
    const __m128d weight[4] = {_mm_mul_pd(wu0, wv0), _mm_mul_pd(wu1, wv0), _mm_mul_pd(wu0, wv1),
                               _mm_mul_pd(wu1, wv1)};
    const __m128d in[4] = {_mm_and_pd(rowIn0, columnIn0), _mm_and_pd(rowIn0, columnIn1),
                           _mm_and_pd(rowIn1, columnIn0), _mm_and_pd(rowIn1, columnIn1)};
    __m128d value[4], take[4];
    for (int t = 0; t < 4; ++t) {
      value[t] = _mm_set_pd(plane[at[t][1]], plane[at[t][0]]);
      take[t] = _mm_and_pd(in[t], _mm_cmpord_pd(value[t], value[t]));  // NaN: nodata
    }
    double result[2];
    if (!isMode) {
      // Adding zero for a tap left out leaves the sums as they are (neither is ever -0).
      __m128d sum = l.zero, total = l.zero;
      for (int t = 0; t < 4; ++t) {
        sum = _mm_add_pd(sum, _mm_and_pd(take[t], _mm_mul_pd(weight[t], value[t])));
        total = _mm_add_pd(total, _mm_and_pd(take[t], weight[t]));
      }
      const __m128d mean = _mm_div_pd(sum, total);
      _mm_storeu_pd(
          result, Lanes::Select(_mm_cmpgt_pd(total, l.zero), mean, _mm_set1_pd(__builtin_nan(""))));
    } else {
      _mm_storeu_pd(result, PairMode(l, value, weight, take));
    }
    for (int j = 0; j < lanes; ++j) {
      if ((small >> j & 1) != 0)
        out[k + j] = result[j];
    }
  }
  return true;
}

#endif

}  // namespace

bool PointBounds(std::size_t n, const double *x, double &lo, double &hi) {
  std::size_t k = 0;
#if defined(__SSE2__)
  __m128d low = _mm_set1_pd(lo), high = _mm_set1_pd(hi), nan = _mm_setzero_pd();
  for (; k + 2 <= n; k += 2) {
    const __m128d a = _mm_loadu_pd(x + k);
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

bool RowAreas(const AreaRowRule &rule, const SourceGrid &grid, const Window &window, bool isMode,
              ModeKernel &mode, std::size_t n, const double *uc, const double *vc,
              const double *topU, const double *topV, const double *bottomU, const double *bottomV,
              double *out) {
#if defined(__SSE2__)
  if (window.bands == 1 && rule.width < kLimit && rule.height < kLimit)
    return (rule.wraps ? Areas<true> : Areas<false>)(rule, grid, window, isMode, mode, n, uc, vc,
                                                     topU, topV, bottomU, bottomV, out);
#else
  (void)rule, (void)grid, (void)window, (void)isMode, (void)mode, (void)n, (void)uc, (void)vc;
  (void)topU, (void)topV, (void)bottomU, (void)bottomV, (void)out;
#endif
  return false;
}

}  // namespace varnwarp
