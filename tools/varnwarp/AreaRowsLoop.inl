// The area rows' loops (RowBoxes, RowAreas) over a vector of O::kLanes doubles: SSE2's two in
// AreaRows.cpp, AVX2's four in AreaRowsAvx2.cpp. O gives the IEEE operations lane by lane, so
// each lane gets what the same steps give one pixel at a time, whatever the width:
// std::min(a, b) is (b < a ? b : a), O::Min(b, a); std::max(a, b) is (a < b ? b : a),
// O::Max(b, a). Included only by those two files, inside namespace varnwarp's anonymous one.

// The bound on coordinates (and on the source's size) within which a box's support is
// formed here: its columns and rows then fit an int32, and x + 1.5 * 2^52 rounds x exactly.
constexpr double kLimit = 268435456.0;  // 2^28

template <class O>
struct Lanes {
  using V = typename O::V;
  V zero = O::Set(0.0), half = O::Set(0.5), one = O::Set(1.0);
  V sign = O::Set(-0.0), limit = O::Set(kLimit);
  V big = O::Set(6755399441055744.0);  // 1.5 * 2^52
  V halfWidth, width, lastColumn, lastRow, poleSpan, wedgeScale, wedgeDegrees;

  explicit Lanes(const AreaRowRule &rule)
      : halfWidth(O::Set(0.5 * rule.width)),
        width(O::Set(rule.width)),
        lastColumn(O::Set(rule.width - 1.0)),
        lastRow(O::Set(rule.height - 1.0)),
        poleSpan(O::Set(rule.poleSpan)),
        wedgeScale(O::Set(rule.wedgeScale)),
        wedgeDegrees(O::Set(rule.wedgeDegrees)) {}

  V Abs(V x) const { return O::AndNot(sign, x); }
  V Negate(V x) const { return O::Xor(sign, x); }
  static V Select(V mask, V a, V b) { return O::Or(O::And(mask, a), O::AndNot(mask, b)); }
  // floor for |x| < 2^51: x rounded to an integer by adding and taking away 1.5 * 2^52 (exact
  // there, the sum's unit being 1), less one where that went up.
  V Floor(V x) const {
    const V t = O::Sub(O::Add(x, big), big);
    return O::Sub(t, O::And(O::Gt(t, x), one));
  }
  // WidenToOnePixel; `fixed` loses the lanes that widening again would move.
  void Widen(V &lo, V &hi, V &fixed) const {
    const V narrow = O::Lt(O::Sub(hi, lo), one);
    const V m = O::Mul(half, O::Add(lo, hi));
    lo = Select(narrow, O::Sub(m, half), lo);
    hi = Select(narrow, O::Add(m, half), hi);
    fixed = O::And(fixed, O::Ge(O::Sub(hi, lo), one));
  }
  // The lanes' box: the bounds of centre and corners (top left, top right, bottom left,
  // bottom right), corners the short way round on a wrapping source. `ok` loses the lanes
  // beyond the limit (or NaN) or, on a wrapping source, with a corner more than half the
  // width from the centre, where the short way round is not the corner itself.
  template <bool kWraps>
  void Box(V cu, V cv, const double *const cornersU[4], const double *const cornersV[4],
           std::size_t k, V &lu, V &hu, V &lv, V &hv, V &ok) const {
    ok = O::And(O::Lt(Abs(cu), limit), O::Lt(Abs(cv), limit));
    lu = hu = cu;
    lv = hv = cv;
    for (int t = 0; t < 4; ++t) {
      V u = O::Load(cornersU[t] + k);
      const V v = O::Load(cornersV[t] + k);
      ok = O::And(ok, O::And(O::Lt(Abs(u), limit), O::Lt(Abs(v), limit)));
      if (kWraps) {
        const V d = O::Sub(u, cu);
        ok = O::And(ok, O::Le(Abs(d), halfWidth));
        u = O::Add(cu, d);
      }
      lu = O::Min(u, lu);
      hu = O::Max(u, hu);
      lv = O::Min(v, lv);
      hv = O::Max(v, hv);
    }
  }
  // Lanes whose box is a wedge (wider in longitude than the rule's degrees).
  V Wedge(V lu, V hu) const { return O::Gt(O::Mul(O::Sub(hu, lu), wedgeScale), wedgeDegrees); }
  // AreaSupport of a widened box, its integers held exactly in doubles.
  template <bool kWraps>
  void Support(V lu, V hu, V lv, V hv, V &c0, V &c1, V &r0, V &r1) const {
    c0 = Floor(O::Add(lu, half));
    c1 = O::Sub(Negate(Floor(Negate(O::Add(hu, half)))), one);
    r0 = O::Max(Floor(O::Add(lv, half)), zero);
    r1 = O::Min(O::Sub(Negate(Floor(Negate(O::Add(hv, half)))), one), lastRow);
    if (!kWraps) {
      c0 = O::Max(c0, zero);
      c1 = O::Min(c1, lastColumn);
    } else {
      const V tooWide = O::Gt(O::Add(O::Sub(c1, c0), one), width);
      c1 = Select(tooWide, O::Add(c0, lastColumn), c1);
    }
    c1 = O::Max(c1, c0);
    r1 = O::Max(r1, r0);
  }
};

// FewTapsMode of the lanes' four taps each (value, weight; `take` the taps with data), without
// a branch: a tap's value's weight summed over its taps from there on in their order (zero
// added for a tap of another value or left out, which leaves a positive sum as it is), counted
// at its first tap, with the tap where that running sum comes within kModeTie of it; the
// heaviest kept, of equal weights the one there first (ModeOutweighs).
template <class O>
typename O::V LanesMode(const Lanes<O> &l, const typename O::V value[4],
                        const typename O::V weight[4], const typename O::V take[4]) {
  using V = typename O::V;
  const V none = O::Set(4.0);
  const V above = O::Set(1.0 + kModeTie), below = O::Set(1.0 - kModeTie);
  V best = O::Set(__builtin_nan("")), bestWeight = l.zero, bestReach = none;
  for (int i = 0; i < 4; ++i) {
    V sum = O::Add(l.zero, weight[i]), seen = l.zero;
    V add[4];
    for (int j = 0; j < 4; ++j) {
      const V same = O::And(take[j], O::Eq(value[j], value[i]));
      add[j] = O::And(same, weight[j]);
      if (j < i)
        seen = O::Or(seen, same);
      else if (j > i)
        sum = O::Add(sum, add[j]);
    }
    const V whole = O::Mul(sum, below);
    V running = O::Add(l.zero, weight[i]), reach = none;
    for (int j = i; j < 4; ++j) {
      if (j > i)
        running = O::Add(running, add[j]);
      const V first = O::And(O::Ge(running, whole), O::Eq(reach, none));
      reach = Lanes<O>::Select(first, O::Set(static_cast<double>(j)), reach);
    }
    const V heavier = O::Or(O::Gt(sum, O::Mul(bestWeight, above)),
                            O::And(O::Ge(sum, O::Mul(bestWeight, below)), O::Lt(reach, bestReach)));
    const V better = O::AndNot(seen, O::And(O::And(take[i], O::Gt(sum, l.zero)), heavier));
    best = Lanes<O>::Select(better, value[i], best);
    bestWeight = Lanes<O>::Select(better, sum, bestWeight);
    bestReach = Lanes<O>::Select(better, reach, bestReach);
  }
  return best;
}

// RowAreas kLanes pixels at a time; the last few go as a vector of themselves, the last one
// repeated in the lanes beyond them, only their own lanes kept.
template <class O, bool kWraps>
bool Areas(const AreaRowRule &rule, const SourceGrid &grid, const Window &window, bool isMode,
           ModeKernel &mode, std::size_t n, const double *uc, const double *vc, const double *topU,
           const double *topV, const double *bottomU, const double *bottomV, double *out) {
  using V = typename O::V;
  constexpr int kLanes = O::kLanes;
  const Lanes<O> l(rule);
  if (grid.geographic && window.rowWeights.size() != static_cast<std::size_t>(window.rows))
    return false;
  const double *plane = window.Band(0);
  const bool weighed = grid.geographic && !window.rowWeights.empty();
  const V row0 = O::Set(static_cast<double>(window.row0));
  const V column0 = O::Set(static_cast<double>(window.column0));
  const V columns = O::Set(static_cast<double>(window.columns));
  const V columnEnd = O::Add(column0, columns);
  const V rowEnd = O::Set(static_cast<double>(window.row0 + window.rows));
  const double *const cornersU[4] = {topU, topU + 1, bottomU, bottomU + 1};
  const double *const cornersV[4] = {topV, topV + 1, bottomV, bottomV + 1};
  double tailU[5][kLanes], tailV[5][kLanes];  // the last pixels: centres, then each corner
  const double *const tailCornersU[4] = {tailU[1], tailU[2], tailU[3], tailU[4]};
  const double *const tailCornersV[4] = {tailV[1], tailV[2], tailV[3], tailV[4]};
  for (std::size_t k = 0; k < n; k += kLanes) {
    const int lanes = static_cast<int>(std::min<std::size_t>(kLanes, n - k));
    V lu, hu, lv, hv, ok;
    if (lanes == kLanes) {
      l.template Box<kWraps>(O::Load(uc + k), O::Load(vc + k), cornersU, cornersV, k, lu, hu, lv,
                             hv, ok);
    } else {
      for (int j = 0; j < kLanes; ++j) {
        const std::size_t p = k + static_cast<std::size_t>(std::min(j, lanes - 1));
        tailU[0][j] = uc[p];
        tailV[0][j] = vc[p];
        for (int q = 0; q < 4; ++q) {
          tailU[1 + q][j] = cornersU[q][p];
          tailV[1 + q][j] = cornersV[q][p];
        }
      }
      l.template Box<kWraps>(O::Load(tailU[0]), O::Load(tailV[0]), tailCornersU, tailCornersV, 0,
                             lu, hu, lv, hv, ok);
    }
    const int all = (1 << kLanes) - 1;
    if (O::Mask(ok) != all)
      return false;  // not a case for this path (the caller's bounds rule it out)
    if (O::Mask(l.Wedge(lu, hu)) != 0)
      return false;                     // a footprint to sample
    alignas(32) double box[4][kLanes];  // as Box makes it, for the general path
    O::Store(box[0], lu);
    O::Store(box[1], hu);
    O::Store(box[2], lv);
    O::Store(box[3], hv);
    l.Widen(lu, hu, ok);
    l.Widen(lv, hv, ok);
    V c0, c1, r0, r1;
    l.template Support<kWraps>(lu, hu, lv, hv, c0, c1, r0, r1);
    // Every support inside the window (the caller's bounds make it so), or the general way.
    const V inside = O::And(O::And(O::Ge(c0, column0), O::Lt(c1, columnEnd)),
                            O::And(O::Ge(r0, row0), O::Lt(r1, rowEnd)));
    if (O::Mask(inside) != all)
      return false;
    // At most 2 x 2 source pixels: the widened box's own support.
    ok = O::And(ok, O::And(O::Le(O::Sub(c1, c0), l.one), O::Le(O::Sub(r1, r0), l.one)));
    const int small = O::Mask(ok);
    if (small != all) {  // the general path for each lane that is not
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
      // The window's first pixel for those lanes' taps, so that every read stays in it; their
      // values are not kept.
      c0 = Lanes<O>::Select(ok, c0, column0);
      c1 = Lanes<O>::Select(ok, c1, column0);
      r0 = Lanes<O>::Select(ok, r0, row0);
      r1 = Lanes<O>::Select(ok, r1, row0);
    }
    // The overlaps as VisitFootprint forms them: std::min(hi, centre + 1/2) - std::max(lo,
    // centre - 1/2); the second column and row only where the support has them.
    const auto overlap = [&l](V lo, V hi, V centre) {
      return O::Sub(O::Min(O::Add(centre, l.half), hi), O::Max(O::Sub(centre, l.half), lo));
    };
    const V wu0 = overlap(lu, hu, c0), wu1 = overlap(lu, hu, c1);
    V wv0 = overlap(lv, hv, r0), wv1 = overlap(lv, hv, r1);
    const V columnIn0 = O::Gt(wu0, l.zero);
    const V columnIn1 = O::And(O::Gt(c1, c0), O::Gt(wu1, l.zero));
    const V rowIn0 = O::Gt(wv0, l.zero);
    const V rowIn1 = O::And(O::Gt(r1, r0), O::Gt(wv1, l.zero));
    // Offsets in the plane (exact in doubles), and the rows' ground weights.
    const V start = O::Add(O::Mul(O::Sub(r0, row0), columns), O::Sub(c0, column0));
    const V down = O::Mul(O::Sub(r1, r0), columns);
    const V right = O::Sub(c1, c0);
    alignas(16) std::int32_t at[4][kLanes < 4 ? 4 : kLanes];
    O::StoreInts(at[0], start);
    O::StoreInts(at[1], O::Add(start, right));
    O::StoreInts(at[2], O::Add(start, down));
    O::StoreInts(at[3], O::Add(O::Add(start, down), right));
    if (weighed) {
      alignas(16) std::int32_t rows[2][kLanes < 4 ? 4 : kLanes];
      O::StoreInts(rows[0], O::Sub(r0, row0));
      O::StoreInts(rows[1], O::Sub(r1, row0));
      const double *w = window.rowWeights.data();
      wv0 = O::Mul(wv0, O::Gather(w, rows[0]));
      wv1 = O::Mul(wv1, O::Gather(w, rows[1]));
    }
    // Taps in VisitFootprint's order: rows outer, columns inner.
    const V weight[4] = {O::Mul(wu0, wv0), O::Mul(wu1, wv0), O::Mul(wu0, wv1), O::Mul(wu1, wv1)};
    const V in[4] = {O::And(rowIn0, columnIn0), O::And(rowIn0, columnIn1),
                     O::And(rowIn1, columnIn0), O::And(rowIn1, columnIn1)};
    V value[4], take[4];
    for (int t = 0; t < 4; ++t) {
      value[t] = O::Gather(plane, at[t]);
      take[t] = O::And(in[t], O::Ord(value[t], value[t]));  // NaN: nodata
    }
    alignas(32) double result[kLanes];
    if (!isMode) {
      // Adding zero for a tap left out leaves the sums as they are (neither is ever -0).
      V sum = l.zero, total = l.zero;
      for (int t = 0; t < 4; ++t) {
        sum = O::Add(sum, O::And(take[t], O::Mul(weight[t], value[t])));
        total = O::Add(total, O::And(take[t], weight[t]));
      }
      O::Store(result, Lanes<O>::Select(O::Gt(total, l.zero), O::Div(sum, total),
                                        O::Set(__builtin_nan(""))));
    } else {
      O::Store(result, LanesMode(l, value, weight, take));
    }
    for (int j = 0; j < lanes; ++j) {
      if ((small >> j & 1) != 0)
        out[k + j] = result[j];
    }
  }
  return true;
}

template <class O, bool kWraps>
void Boxes(const AreaRowRule &rule, std::size_t n, const double *uc, const double *vc,
           const double *topU, const double *topV, const double *bottomU, const double *bottomV,
           double *u0, double *u1, double *v0, double *v1, std::int32_t *c0, std::int32_t *c1,
           std::int32_t *r0, std::int32_t *r1, unsigned char *easy) {
  using V = typename O::V;
  constexpr std::size_t kLanes = O::kLanes;
  const Lanes<O> l(rule);
  const double *const cornersU[4] = {topU, topU + 1, bottomU, bottomU + 1};
  const double *const cornersV[4] = {topV, topV + 1, bottomV, bottomV + 1};
  std::size_t k = 0;
  for (; k + kLanes <= n; k += kLanes) {
    const V cu = O::Load(uc + k), cv = O::Load(vc + k);
    V lu, hu, lv, hv, ok;
    l.template Box<kWraps>(cu, cv, cornersU, cornersV, k, lu, hu, lv, hv, ok);
    if (kWraps)
      ok = O::And(ok, O::Lt(O::Sub(hu, lu), l.poleSpan));
    ok = O::AndNot(l.Wedge(lu, hu), ok);
    l.Widen(lu, hu, ok);
    l.Widen(lv, hv, ok);
    V a, b, rows0, rows1;
    l.template Support<kWraps>(lu, hu, lv, hv, a, b, rows0, rows1);
    O::Store(u0 + k, lu);
    O::Store(u1 + k, hu);
    O::Store(v0 + k, lv);
    O::Store(v1 + k, hv);
    O::StoreInts(c0 + k, a);
    O::StoreInts(c1 + k, b);
    O::StoreInts(r0 + k, rows0);
    O::StoreInts(r1 + k, rows1);
    const int mask = O::Mask(ok);
    for (std::size_t j = 0; j < kLanes; ++j)
      easy[k + j] = static_cast<unsigned char>(mask >> j & 1);
  }
  for (; k < n; ++k)
    easy[k] = 0;
}
