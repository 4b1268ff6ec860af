// The vectorised Forward and Inverse, written once over a small set of vector
// operations `O` (see BatchAvx2.cpp for the list) and compiled once for each
// instruction set. Everything here has internal linkage.
//
// Forward follows SetGround's steps, with t = tan(pi/4 - phi/2) exp(e atanh(e
// sin phi)), sin phi being rational in that tangent. Inverse starts from the
// conformal latitude chi and its sine series through e^8, then takes Newton
// steps on phi = G(phi) = pi/2 - 2 atan(t q(phi)), whose last value of G
// carries the result, as the per-point iteration's last step does. The steps that SetGround and
// SetCoordinate share with the scalar loop (radians, rho, t, domains) are the same operations in
// the same order, so they round alike. A point the vector code does not take (non-finite, beyond a
// pole, the origin, next to the opposite pole) goes through the scalar loop, one point at a time.

// Angles.h holds constants only (no function to be built for this instruction set).
#include "Angles.h"

#define VARN_INLINE __attribute__((always_inline)) inline

namespace {

// Two vectors of O side by side: each block then holds two independent
// chains, which keeps the pipelines busy between the library calls.
template <class O>
struct Pair {
  using Base = O;
  struct V {
    typename O::V lo, hi;
  };
  struct M {
    typename O::M lo, hi;
  };
  static constexpr int kLanes = 2 * O::kLanes;
  static V Set(double v) { return {O::Set(v), O::Set(v)}; }
  static V Load(const double *p) { return {O::Load(p), O::Load(p + O::kLanes)}; }
  static void Store(double *p, V v) {
    O::Store(p, v.lo);
    O::Store(p + O::kLanes, v.hi);
  }
#define VARN_PAIR1(name)                   \
  static V name(V a) {                     \
    return {O::name(a.lo), O::name(a.hi)}; \
  }
#define VARN_PAIR2(R, name, T)                         \
  static R name(T a, T b) {                            \
    return {O::name(a.lo, b.lo), O::name(a.hi, b.hi)}; \
  }
  VARN_PAIR2(V, Add, V)
  VARN_PAIR2(V, Sub, V)
  VARN_PAIR2(V, Mul, V)
  VARN_PAIR2(V, Div, V)
  VARN_PAIR2(V, Atan2, V)
  VARN_PAIR2(M, Lt, V)
  VARN_PAIR2(M, Le, V)
  VARN_PAIR2(M, Gt, V)
  VARN_PAIR2(M, Ge, V)
  VARN_PAIR2(M, Eq, V)
  VARN_PAIR2(M, NotLe, V)
  VARN_PAIR2(M, NotLt, V)
  VARN_PAIR2(M, NotGt, V)
  VARN_PAIR2(M, NotGe, V)
  VARN_PAIR2(M, Or, M)
  VARN_PAIR2(M, And, M)
  static V Fma(V a, V b, V c) {
    return {O::Fma(a.lo, b.lo, c.lo), O::Fma(a.hi, b.hi, c.hi)};
  }
  static V Fnma(V a, V b, V c) {
    return {O::Fnma(a.lo, b.lo, c.lo), O::Fnma(a.hi, b.hi, c.hi)};
  }
  VARN_PAIR1(Sqrt)
  VARN_PAIR1(Neg)
  VARN_PAIR1(Abs)
  VARN_PAIR1(Tan)
  VARN_PAIR1(Exp)
  VARN_PAIR1(Atan)
  VARN_PAIR1(Atanh)
#undef VARN_PAIR1
#undef VARN_PAIR2
  static int Bits(M m) {
    return O::Bits(m.lo) | (O::Bits(m.hi) << O::kLanes);
  }
  static V Select(M m, V a, V b) {
    return {O::Select(m.lo, a.lo, b.lo), O::Select(m.hi, a.hi, b.hi)};
  }
  static void SinCos(V a, V &s, V &c) {
    O::SinCos(a.lo, s.lo, c.lo);
    O::SinCos(a.hi, s.hi, c.hi);
  }
};

using Varn::kDegToRad;
using Varn::kHalfPi;
using Varn::kPi;
using Varn::kQuarterPi;
using Varn::kRadToDeg;
constexpr double kLargest = 1.7976931348623157e308;
// Beyond this t (ground points next to the opposite pole) the scalar loop takes over.
constexpr double kMaxT = 1e150;
// Planetocentric ground points with sin phi' below this (more than 30
// degrees beyond the equator, towards the opposite pole) take the scalar
// loop: there the per-point path's own rounding of the latitude grows to
// several ulp of rho, and an exact conversion would stray from its bits.
constexpr double kFarSine = -0.5;

inline int Lanes(int m) {
  return (1 << m) - 1;
}

inline int Popcount(int bits) {
  return __builtin_popcount(static_cast<unsigned>(bits));
}

// RN(RN(d pi) / 180), the radians of d degrees as one point at a time has
// them, without a division: q0 = RN(p y) with y = RN(1/180), then q0 + (p -
// 180 q0) y, whose remainder is exact (one FMA) and whose one rounding gives
// the correctly rounded quotient (Markstein's theorem: y within half an ulp
// of 1/180, q0 within an ulp of p/180). Where the remainder could lose bits
// (|p| below 2^-960, zero included, or above 2^1000) or d is not a number,
// the vector takes the division.
template <class O>
VARN_INLINE typename O::V Radians(typename O::V d) {
  using V = typename O::V;
  const V p = O::Mul(d, O::Set(kPi));
  const V y = O::Set(1.0 / 180), b = O::Set(180.0);
  const V q0 = O::Mul(p, y);
  const V q = O::Fma(O::Fnma(q0, b, p), y, q0);
  const V a = O::Abs(p);
  const auto outside = O::Or(O::NotGe(a, O::Set(0x1p-960)), O::Gt(a, O::Set(0x1p1000)));
  if (O::Bits(outside) == 0)
    return q;
  return O::Select(outside, O::Div(p, b), q);
}

// atanh(x) for |x| <= 1/8 by the host's own series, in the same order.
template <class O>
VARN_INLINE typename O::V AtanhSeries(typename O::V x) {
  using V = typename O::V;
  const V z = O::Mul(x, x), z2 = O::Mul(z, z), z4 = O::Mul(z2, z2), z8 = O::Mul(z4, z4);
  const V r01 = O::Add(O::Set(1.0 / 3), O::Mul(z, O::Set(1.0 / 5)));
  const V r23 = O::Add(O::Set(1.0 / 7), O::Mul(z, O::Set(1.0 / 9)));
  const V r45 = O::Add(O::Set(1.0 / 11), O::Mul(z, O::Set(1.0 / 13)));
  const V r67 = O::Add(O::Set(1.0 / 15), O::Mul(z, O::Set(1.0 / 17)));
  const V r03 = O::Add(r01, O::Mul(z2, r23)), r47 = O::Add(r45, O::Mul(z2, r67));
  const V r = O::Add(O::Add(r03, O::Mul(z4, r47)), O::Mul(z8, O::Set(1.0 / 19)));
  return O::Add(x, O::Mul(O::Mul(x, z), r));
}

template <class O>
VARN_INLINE typename O::V Atanh(const Varn::BatchKernels::Constants &k, typename O::V x) {
  return k.atanhSeries ? AtanhSeries<O>(x) : O::Atanh(x);
}

// exp(z) - 1 for |z| <= 1/64 (e atanh(e sin phi) on bodies with e <= 1/8), by
// its Taylor series through z^7, whose tail is below 1e-19 of 1 + z, the
// factor that t takes: z q(z), q summed by Estrin's scheme (pairs, then
// pairs of pairs), whose chain of dependent operations is three long where
// Horner's is seven; for such small z each step's rounding stays far below
// the last bit of 1 + z.
template <class O>
VARN_INLINE typename O::V Expm1Small(typename O::V z) {
  using V = typename O::V;
  const V z2 = O::Mul(z, z), z4 = O::Mul(z2, z2);
  const V a01 = O::Fma(O::Set(0.5), z, O::Set(1.0));
  const V a23 = O::Fma(O::Set(1.0 / 24), z, O::Set(1.0 / 6));
  const V a45 = O::Fma(O::Set(1.0 / 720), z, O::Set(1.0 / 120));
  const V a46 = O::Fma(O::Set(1.0 / 5040), z2, a45);
  return O::Mul(O::Fma(a46, z4, O::Fma(a23, z2, a01)), z);
}

// atan(x) for |x| <= 1/128, through x^11.
template <class O>
VARN_INLINE typename O::V AtanSmall(typename O::V x) {
  using V = typename O::V;
  const V z = O::Mul(x, x);
  constexpr double kTerms[] = {1.0 / 9, -1.0 / 7, 1.0 / 5, -1.0 / 3};
  V p = O::Set(-1.0 / 11);
  for (double c : kTerms)
    p = O::Add(O::Set(c), O::Mul(p, z));
  return O::Add(x, O::Mul(O::Mul(x, z), p));
}

// pi/2 - 2 atan(t) for t > 0, as atan((1 - t^2) / 2t): the arc tangent's
// own error then counts on the result, not on pi/2 (1 - t^2 as (1 - t)(1 + t)
// keeps it exact to rounding near t = 1, the equator).
template <class O>
VARN_INLINE typename O::V HalfPiMinusTwiceAtan(typename O::V t) {
  using V = typename O::V;
  const V one = O::Set(1.0);
  return O::Atan(O::Div(O::Mul(O::Sub(one, t), O::Add(one, t)), O::Mul(O::Set(2.0), t)));
}

// Stores a block's results and counts the finite ones. The refused lanes
// then go through the scalar loop one point each, from the inputs as loaded
// (the outputs may be the inputs), so that every point's result depends on
// that point alone.
template <class O>
VARN_INLINE std::size_t Finish(int m, int refused, typename O::V in1, typename O::V in2,
                               typename O::V out1, typename O::V out2, double *o1, double *o2,
                               Varn::BatchKernels::ScalarLoop scalar, const void *object) {
  refused &= Lanes(m);
  double a[O::kLanes], b[O::kLanes];
  if (refused != 0) {
    O::Store(a, in1);
    O::Store(b, in2);
  }
  O::Store(o1, out1);
  O::Store(o2, out2);
  const auto finite =
      O::And(O::Le(O::Abs(out1), O::Set(kLargest)), O::Le(O::Abs(out2), O::Set(kLargest)));
  auto count = static_cast<std::size_t>(Popcount(O::Bits(finite) & Lanes(m) & ~refused));
  while (refused != 0) {
    const int j = __builtin_ctz(static_cast<unsigned>(refused));
    count += scalar(object, 1, a + j, b + j, o1 + j, o2 + j);
    refused &= refused - 1;
  }
  return count;
}

// The forward goes over chunks of up to kChunk points in three passes,
// through buffers that stay in the first-level cache: the arguments of the
// library calls, the calls themselves, and the rest of each point. So no
// value is live across a call (every vector register is the caller's to
// save), and the passes without calls keep their constants in registers.
// The operations and their order are those of one point at a time.
constexpr std::size_t kChunk = 256;

template <class O>
struct ForwardBuffers {
  static constexpr std::size_t kVectors = kChunk / O::kLanes;
  // tan's argument u, or the latitude's sincos argument; lambda'.
  alignas(64) double arg[kChunk], lam[kChunk];
  // tan u, or the sine and cosine of that argument; sin and cos lambda'.
  alignas(64) double f[kChunk], g[kChunk], s[kChunk], c[kChunk];
  int refused[kVectors];
};

// The first pass, one vector: the refused lanes, lambda' and the latitude's
// argument (u = pi/4 - phi'/2 for tan; for a planetocentric latitude, the
// radians of the latitude or, from 45 degrees up, of the colatitude).
template <class O, bool kCentric>
VARN_INLINE int ForwardArguments(const Varn::BatchKernels::Constants &k, const double *lat,
                                 const double *lon, double *arg, double *lam) {
  using V = typename O::V;
  const V la = O::Load(lat), lo = O::Load(lon);
  const auto refused =
      O::Or(O::NotLe(O::Abs(la), O::Set(90.0)), O::NotLe(O::Abs(lo), O::Set(kLargest)));
  V lambda = Radians<O>(lo);
  if (k.west)
    lambda = O::Neg(lambda);
  const V sign = O::Set(k.sign);
  O::Store(lam, O::Mul(sign, O::Sub(lambda, O::Set(k.lon0))));
  if (kCentric) {
    const V absLat = O::Abs(la);
    const auto polar = O::Ge(absLat, O::Set(45.0));
    O::Store(arg, O::Mul(O::Select(polar, O::Sub(O::Set(90.0), absLat), la), O::Set(kDegToRad)));
  } else {
    const V phiPrime = O::Mul(sign, Radians<O>(la));
    O::Store(arg, O::Sub(O::Set(kQuarterPi), O::Mul(O::Set(0.5), phiPrime)));
  }
  return O::Bits(refused);
}

// The last pass, one vector of which the first m lanes are real: t, rho, x
// and y from the calls' results; the refused lanes through the scalar loop.
template <class O, bool kCentric, bool kSeries>
VARN_INLINE std::size_t ForwardFinish(const Varn::BatchKernels::Constants &k, int m, int refused,
                                      const double *lat, const double *lon, const double *f,
                                      const double *g, const double *s, const double *c, double *xs,
                                      double *ys, Varn::BatchKernels::ScalarLoop scalar,
                                      const void *object) {
  using V = typename O::V;
  // The inputs, for the refused lanes (read before the outputs, which may be
  // the inputs, are written).
  const V la = O::Load(lat), lo = O::Load(lon);
  const V sign = O::Set(k.sign);
  V tanU, sinPhi;
  if (kCentric) {
    // tan phi = (a/b)^2 tan phi_c, so that sin phi' = r / d and cos phi' =
    // cos phi_c / d, with r = sign (a/b)^2 sin phi_c and d = sqrt(cos^2
    // phi_c + r^2): one square root and no arc tangent. tan(pi/4 - phi'/2)
    // is cos phi' / (1 + sin phi') on the projection's own side of the
    // equator and (1 - sin phi') / cos phi' on the other, the forms without
    // cancellation. From 45 degrees up both sines come from the colatitude
    // 90 - |phi_c|, exact in degrees there, so that cos phi_c keeps its
    // relative precision next to the pole (rho is proportional to it there)
    // and is 0 at the pole itself, as the host's conversion makes it; below,
    // from phi_c, so that sin phi_c keeps its precision next to the equator.
    const V sa = O::Load(f), ca = O::Load(g);
    const auto polar = O::Ge(O::Abs(la), O::Set(45.0));
    const V cc = O::Select(polar, sa, ca);
    const V sc = O::Select(polar, O::Select(O::Lt(la, O::Set(0.0)), O::Neg(ca), ca), sa);
    const V r = O::Mul(O::Mul(O::Set(k.ratio), sc), sign);
    const V d = O::Sqrt(O::Fma(cc, cc, O::Mul(r, r)));
    const auto own = O::Ge(r, O::Set(0.0));
    tanU = O::Div(O::Select(own, cc, O::Sub(d, r)), O::Select(own, O::Add(d, r), cc));
    sinPhi = O::Div(r, d);
    refused |= O::Bits(O::Lt(sinPhi, O::Set(kFarSine)));
  } else {
    // sin phi' = cos 2u, rational in tan u; it enters only through e atanh(e
    // sin phi'), which is insensitive to its last bits.
    tanU = O::Load(f);
    const V tan2 = O::Mul(tanU, tanU);
    sinPhi = O::Div(O::Sub(O::Set(1.0), tan2), O::Add(O::Set(1.0), tan2));
  }
  // t = tan u (1 + (q - 1)) and rho = t (scale / divisor) with that ratio
  // as a double-double, x = rho sin, y = -rho cos: three roundings from tan u
  // to x, so that the vector functions' own errors have room.
  V t;
  if (kSeries) {
    const V z = O::Mul(O::Set(k.e), AtanhSeries<O>(O::Mul(O::Set(k.e), sinPhi)));
    t = O::Fma(tanU, Expm1Small<O>(z), tanU);
  } else {
    const V z = O::Mul(O::Set(k.e), O::Atanh(O::Mul(O::Set(k.e), sinPhi)));
    t = O::Mul(tanU, O::Exp(z));
  }
  const V ratioHi = O::Set(k.ratioHi);
  const V rhoHi = O::Mul(t, ratioHi);
  const V rhoLo = O::Fma(t, O::Set(k.ratioLo), O::Fma(t, ratioHi, O::Neg(rhoHi)));
  const V sl = O::Load(s), cl = O::Load(c);
  const V x = O::Mul(O::Fma(rhoHi, sl, O::Mul(rhoLo, sl)), sign);
  const V y = O::Neg(O::Mul(O::Fma(rhoHi, cl, O::Mul(rhoLo, cl)), sign));
  return Finish<O>(m, refused, la, lo, x, y, xs, ys, scalar, object);
}

// v vectors of points from lat, lon (v at most kChunk / O::kLanes), of which
// the last has m real lanes.
template <class O, bool kCentric, bool kSeries>
std::size_t ForwardChunk(const Varn::BatchKernels::Constants &k, std::size_t v, int m,
                         const double *lat, const double *lon, double *xs, double *ys,
                         Varn::BatchKernels::ScalarLoop scalar, const void *object) {
  using V = typename O::V;
  constexpr std::size_t L = O::kLanes;
  // Every entry is written before it is read: no need to clear 12 KB a chunk.
  ForwardBuffers<O> b;  // NOLINT(cppcoreguidelines-pro-type-member-init)
  for (std::size_t j = 0; j < v; ++j)
    b.refused[j] =
        ForwardArguments<O, kCentric>(k, lat + j * L, lon + j * L, b.arg + j * L, b.lam + j * L);
  for (std::size_t i = 0; i < v * L; i += L) {
    V sa, ca;
    if (kCentric) {
      O::SinCos(O::Load(b.arg + i), sa, ca);
      O::Store(b.g + i, ca);
    } else {
      sa = O::Tan(O::Load(b.arg + i));
    }
    O::Store(b.f + i, sa);
    V sl, cl;
    O::SinCos(O::Load(b.lam + i), sl, cl);
    O::Store(b.s + i, sl);
    O::Store(b.c + i, cl);
  }
  std::size_t finite = 0;
  for (std::size_t j = 0; j < v; ++j) {
    const std::size_t i = j * L;
    finite += ForwardFinish<O, kCentric, kSeries>(k, j + 1 == v ? m : static_cast<int>(L),
                                                  b.refused[j], lat + i, lon + i, b.f + i, b.g + i,
                                                  b.s + i, b.c + i, xs + i, ys + i, scalar, object);
  }
  return finite;
}

template <class O, bool kCentric, bool kSeries>
std::size_t ForwardChunks(const Varn::BatchKernels::Constants &k, std::size_t n, const double *lat,
                          const double *lon, double *x, double *y,
                          Varn::BatchKernels::ScalarLoop scalar, const void *object) {
  constexpr std::size_t L = O::kLanes;
  std::size_t finite = 0, i = 0;
  for (; i + L <= n; i += kChunk) {
    const std::size_t v = (n - i < kChunk ? n - i : kChunk) / L;
    finite += ForwardChunk<O, kCentric, kSeries>(k, v, static_cast<int>(L), lat + i, lon + i, x + i,
                                                 y + i, scalar, object);
    if (v < kChunk / L) {
      i += v * L;
      break;
    }
  }
  if (i < n) {
    // The last few points through a padded vector of their own.
    double a[L], b[L], c[L], d[L];
    const int m = static_cast<int>(n - i);
    for (std::size_t j = 0; j < L; ++j) {
      a[j] = j < n - i ? lat[i + j] : 45.0;
      b[j] = j < n - i ? lon[i + j] : 0.0;
    }
    finite += ForwardChunk<O, kCentric, kSeries>(k, 1, m, a, b, c, d, scalar, object);
    for (int j = 0; j < m; ++j) {
      x[i + j] = c[j];
      y[i + j] = d[j];
    }
  }
  return finite;
}

template <class O>
VARN_INLINE std::size_t InverseBlock(const Varn::BatchKernels::Constants &k, int m,
                                     const double *xs, const double *ys, double *lat, double *lon,
                                     Varn::BatchKernels::ScalarLoop scalar, const void *object) {
  using V = typename O::V;
  const V sign = O::Set(k.sign);
  const V xin = O::Load(xs), yin = O::Load(ys);
  const V X = O::Mul(xin, sign);
  const V Y = O::Mul(yin, sign);
  const V rho = O::Sqrt(O::Add(O::Mul(X, X), O::Mul(Y, Y)));
  const V t = O::Div(O::Mul(rho, O::Set(k.divisor)), O::Set(k.scale));
  // The origin (t = 0), the non-finite and the far side go the scalar way.
  auto refused = O::Or(O::NotGt(t, O::Set(0.0)), O::NotLt(t, O::Set(kMaxT)));

  const V one = O::Set(1.0), two = O::Set(2.0), halfPi = O::Set(kHalfPi);
  // The conformal latitude chi and the series in sin 2k chi, whose sine and
  // cosine of 2 chi are rational in t.
  const V chi = HalfPiMinusTwiceAtan<O>(t);
  const V tt = O::Mul(t, t), d = O::Add(one, tt);
  const V sin2u = O::Div(O::Mul(two, t), d), cos2u = O::Div(O::Sub(one, tt), d);
  const V sin2chi = O::Mul(two, O::Mul(sin2u, cos2u));
  const V cos2chi = O::Sub(O::Mul(sin2u, sin2u), O::Mul(cos2u, cos2u));
  V b1 = O::Set(0.0), b2 = O::Set(0.0);
  for (int i = 3; i >= 0; --i) {
    const V b0 = O::Sub(O::Add(O::Set(k.series[i]), O::Mul(O::Mul(two, cos2chi), b1)), b2);
    b2 = b1;
    b1 = b0;
  }
  const V delta0 = O::Mul(b1, sin2chi);
  V phi;
  const V e = O::Set(k.e), e2 = O::Set(k.e * k.e);
  if (k.atanhSeries) {
    // Bodies like the Earth and Mars: phi0 = chi + delta0 with |delta0| <
    // 0.01, so sin and cos of phi0 follow from those of chi (rational in t)
    // by short series in delta0; and atan(t q) = atan t + atan(t (q - 1) /
    // (1 + t^2 q)), the second a small angle. No trigonometric call is left.
    const V sinChi = O::Div(O::Sub(one, tt), d), cosChi = O::Div(O::Mul(two, t), d);
    const V dd = O::Mul(delta0, delta0);
    const V sinD = O::Mul(delta0, O::Sub(one, O::Mul(O::Mul(dd, O::Set(1.0 / 6)),
                                                     O::Sub(one, O::Mul(dd, O::Set(1.0 / 20))))));
    const V cosD =
        O::Sub(one, O::Mul(O::Mul(dd, O::Set(0.5)),
                           O::Sub(one, O::Mul(O::Mul(dd, O::Set(1.0 / 12)),
                                              O::Sub(one, O::Mul(dd, O::Set(1.0 / 30)))))));
    const V s = O::Add(O::Mul(sinChi, cosD), O::Mul(cosChi, sinD));
    const V c = O::Sub(O::Mul(cosChi, cosD), O::Mul(sinChi, sinD));
    const V es = O::Mul(e, s);
    const V qm1 = Expm1Small<O>(O::Neg(O::Mul(e, AtanhSeries<O>(es))));
    const V w = O::Add(t, O::Mul(t, qm1));
    const V delta = AtanSmall<O>(O::Div(O::Mul(t, qm1), O::Add(one, O::Mul(t, w))));
    // G = chi - 2 delta; phi = G + (G - phi0) G' / (1 - G'), kept as chi + a small sum.
    const V cosG = O::Div(O::Mul(two, w), O::Add(one, O::Mul(w, w)));
    const V gp = O::Div(O::Mul(O::Mul(cosG, e2), c), O::Sub(one, O::Mul(es, es)));
    const V g = O::Mul(O::Set(-2.0), delta);
    const V correction = O::Add(g, O::Div(O::Mul(O::Sub(g, delta0), gp), O::Sub(one, gp)));
    phi = O::Add(chi, correction);
  } else {
    phi = O::Add(chi, delta0);
  }
  for (int step = k.atanhSeries ? 1 : 0; step < k.newtonSteps; ++step) {
    // G(phi) = pi/2 - 2 atan(t q(phi)); G' = cos G e^2 cos phi / (1 - e^2 sin^2 phi).
    V s, c;
    O::SinCos(phi, s, c);
    const V es = O::Mul(e, s);
    const V w = O::Mul(t, O::Exp(O::Neg(O::Mul(e, O::Atanh(es)))));
    const V g = HalfPiMinusTwiceAtan<O>(w);
    const V cosG = O::Div(O::Mul(two, w), O::Add(one, O::Mul(w, w)));
    const V gp = O::Div(O::Mul(O::Mul(cosG, e2), c), O::Sub(one, O::Mul(es, es)));
    phi = O::Add(g, O::Div(O::Mul(O::Sub(g, phi), gp), O::Sub(one, gp)));
  }
  phi = O::Mul(phi, sign);

  const V atan = O::Atan2(X, O::Neg(Y));
  V lambda = O::Add(O::Mul(sign, atan), O::Set(k.lon0));
  lambda = O::Mul(lambda, O::Set(kRadToDeg));
  if (k.west)
    lambda = O::Neg(lambda);
  V la = O::Mul(phi, O::Set(kRadToDeg));
  refused = O::Or(refused, O::Gt(O::Abs(phi), halfPi));
  refused = O::Or(refused, O::NotLt(O::Abs(lambda), O::Set(720.0)));
  refused = O::Or(refused, O::Gt(O::Abs(la), O::Set(90.0)));

  // The host's To360Domain, exact for |lambda| < 720 as fmod is.
  const V full = O::Set(360.0), zero = O::Set(0.0);
  V r = O::Select(O::Ge(lambda, full), O::Sub(lambda, full),
                  O::Select(O::Le(lambda, O::Neg(full)), O::Add(lambda, full), lambda));
  r = O::Select(O::Lt(r, zero), O::Add(r, full), r);
  r = O::Select(O::Ge(r, full), zero, r);
  r = O::Select(O::Eq(r, zero), zero, r);
  if (k.domain180)
    r = O::Select(O::Ge(r, O::Set(180.0)), O::Sub(r, full), r);
  if (k.centric) {
    V s, c;
    O::SinCos(phi, s, c);
    const V centric = O::Mul(O::Atan2(s, O::Mul(O::Set(k.ratio), c)), O::Set(kRadToDeg));
    la = O::Select(O::Eq(O::Abs(la), O::Set(90.0)), la, centric);
  }
  return Finish<O>(m, O::Bits(refused), xin, yin, la, r, lat, lon, scalar, object);
}

template <class O>
std::size_t ForwardLoop(const Varn::BatchKernels::Constants &k, std::size_t n, const double *lat,
                        const double *lon, double *x, double *y,
                        Varn::BatchKernels::ScalarLoop scalar, const void *object) {
  if (k.centric)
    return k.atanhSeries ? ForwardChunks<O, true, true>(k, n, lat, lon, x, y, scalar, object)
                         : ForwardChunks<O, true, false>(k, n, lat, lon, x, y, scalar, object);
  return k.atanhSeries ? ForwardChunks<O, false, true>(k, n, lat, lon, x, y, scalar, object)
                       : ForwardChunks<O, false, false>(k, n, lat, lon, x, y, scalar, object);
}

template <class O>
std::size_t InverseLoop(const Varn::BatchKernels::Constants &k, std::size_t n, const double *x,
                        const double *y, double *lat, double *lon,
                        Varn::BatchKernels::ScalarLoop scalar, const void *object) {
  constexpr std::size_t L = O::kLanes;
  std::size_t finite = 0, i = 0;
  for (; i + L <= n; i += L)
    finite += InverseBlock<O>(k, L, x + i, y + i, lat + i, lon + i, scalar, object);
  if (i < n) {
    double a[L], b[L], c[L], d[L];
    const int m = static_cast<int>(n - i);
    for (std::size_t j = 0; j < L; ++j) {
      a[j] = j < n - i ? x[i + j] : 0.0;
      b[j] = j < n - i ? y[i + j] : -k.scale / k.divisor;
    }
    finite += InverseBlock<O>(k, m, a, b, c, d, scalar, object);
    for (int j = 0; j < m; ++j) {
      lat[i + j] = c[j];
      lon[i + j] = d[j];
    }
  }
  return finite;
}

}  // namespace

#undef VARN_INLINE
