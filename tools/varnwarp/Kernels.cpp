#include "Kernels.h"

#include <algorithm>
#include <cmath>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Angles.h"
#include "LanczosWeights.h"

namespace varnwarp {

const double kCubicBound = 3.0 / 32.0;
const double kCubicLebesgue = 1.25;
const double kLanczosFirstMoment = 0.019978;
const double kLanczosThirdMoment = 1.8343;  // 675 / 368, at t = 1/2
const double kLanczosLebesgue = 1.5435;     // 71 / 46, at t = 1/2

namespace {

// Keys' cubic convolution weights, a = -1/2, for a point t in [0, 1) past tap 1.
inline void KeysWeights(double t, double w[4]) {
  const double t2 = t * t, t3 = t2 * t;
  w[0] = -0.5 * t3 + t2 - 0.5 * t;
  w[1] = 1.5 * t3 - 2.5 * t2 + 1.0;
  w[2] = -1.5 * t3 + 2.0 * t2 + 0.5 * t;
  w[3] = 0.5 * t3 - 0.5 * t2;
}

// The Lanczos weights of both axes of one point, tu's in lu and tv's in lv.
inline void LanczosWeights(double tu, double tv, double lu[6], double lv[6]) {
  const double t[2] = {tu, tv};
  double w[12];
  LanczosWeightsOf(t, 2, w);
  std::copy(w, w + 6, lu);
  std::copy(w + 6, w + 12, lv);
}

// Sum over the N x N block at `block` (rows `columns` apart), rows first.
template <int N>
inline double BlockSum(const double *block, std::size_t columns, const double *wu,
                       const double *wv) {
  double sum = 0.0;
  for (int j = 0; j < N; ++j) {
    const double *row = block + static_cast<std::size_t>(j) * columns;
    double across = 0.0;
    for (int i = 0; i < N; ++i)
      across += wu[i] * row[i];
    sum += wv[j] * across;
  }
  return sum;
}

// Weighted sum over an N x N tap block, renormalised over the taps with data.
template <int N>
void Blend(const SourceGrid &grid, const Window &window, long long c0, long long r0,
           const double *wu, const double *wv, double *out, bool *touchedNodata) {
  std::size_t offset[N][N];
  long long dc = c0 - window.column0;
  if (dc < 0)
    dc += window.sourceWidth;
  const bool plain = c0 >= 0 && c0 + N <= grid.width && r0 >= 0 && r0 + N <= grid.height &&
                     dc + N <= window.columns;
  const std::size_t columns = static_cast<std::size_t>(window.columns);
  const std::size_t base =
      plain ? static_cast<std::size_t>((r0 - window.row0) * window.columns + dc) : 0;
  if (!plain) {  // taps beyond an edge or across the window's seam: folded one by one
    for (int j = 0; j < N; ++j) {
      for (int i = 0; i < N; ++i) {
        long long column = 0, row = 0;
        grid.Fold(c0 + i, r0 + j, column, row);
        offset[j][i] = window.Offset(column, row);
      }
    }
  }
  // A plain block of the window (inside the raster, not across the seam) is read in rows.
  auto tap = [&](const double *plane, int j, int i) {
    return plain ? plane[base + static_cast<std::size_t>(j) * columns + static_cast<std::size_t>(i)]
                 : plane[offset[j][i]];
  };
  for (int b = 0; b < window.bands; ++b) {
    const double *plane = window.Band(b);
    double sum = 0.0;  // rows first, then across them
    if (plain) {
      sum = BlockSum<N>(plane + base, columns, wu, wv);
    } else {
      for (int j = 0; j < N; ++j) {
        double across = 0.0;
        for (int i = 0; i < N; ++i)
          across += wu[i] * plane[offset[j][i]];
        sum += wv[j] * across;
      }
    }
    if (!std::isnan(sum)) {  // no nodata among the taps: the common case
      if (touchedNodata != nullptr)
        touchedNodata[b] = false;
      out[b] = sum;
      continue;
    }
    double weight = 0.0;
    sum = 0.0;
    bool missing = false;
    for (int j = 0; j < N; ++j) {
      for (int i = 0; i < N; ++i) {
        const double value = tap(plane, j, i);
        const double w = wu[i] * wv[j];
        if (std::isnan(value)) {
          missing = true;
          continue;
        }
        sum += w * value;
        weight += w;
      }
    }
    if (touchedNodata != nullptr)
      touchedNodata[b] = missing;
    if (!missing)
      out[b] = sum;
    else
      out[b] = weight > 0.0 ? sum / weight : NAN;
  }
}

}  // namespace

void SamplePoint(Method method, const SourceGrid &grid, const Window &window, double u, double v,
                 double *out) {
  if (method == Method::Nearest || IsAreaMethod(method)) {
    long long column = 0, row = 0;
    grid.Fold(Floor(u + 0.5), Floor(v + 0.5), column, row);
    const std::size_t offset = window.Offset(column, row);
    for (int b = 0; b < window.bands; ++b)
      out[b] = window.Band(b)[offset];
    return;
  }
  const long long cu = Floor(u), rv = Floor(v);
  const double fu = static_cast<double>(cu), fv = static_cast<double>(rv);
  const double tu = u - fu, tv = v - fv;
  const double bu[2] = {1.0 - tu, tu}, bv[2] = {1.0 - tv, tv};
  if (method == Method::Bilinear) {
    Blend<2>(grid, window, cu, rv, bu, bv, out, nullptr);
    return;
  }
  bool touched[64];
  const int bands = window.bands;
  if (bands > 64) {  // the fallback per band needs room; rare, so go band by band
    Window one = window;
    for (int b = 0; b < bands; ++b) {
      one.bands = 1;
      one.data.assign(window.Band(b), window.Band(b) + window.Pixels());
      SamplePoint(method, grid, one, u, v, out + b);
    }
    return;
  }
  if (method == Method::Lanczos) {
    double lu[6], lv[6];
    LanczosWeights(tu, tv, lu, lv);
    Blend<6>(grid, window, cu - 2, rv - 2, lu, lv, out, touched);
  } else {
    double ku[4], kv[4];
    KeysWeights(tu, ku);
    KeysWeights(tv, kv);
    Blend<4>(grid, window, cu - 1, rv - 1, ku, kv, out, touched);
  }
  bool any = false;
  for (int b = 0; b < bands; ++b)
    any = any || touched[b];
  if (!any)
    return;
  double inner[64];
  Blend<2>(grid, window, cu, rv, bu, bv, inner, nullptr);
  for (int b = 0; b < bands; ++b) {
    if (touched[b])
      out[b] = inner[b];
  }
}

#if defined(__SSE2__)
namespace {

// KeysWeights on two points at once, the same operations in the same order.
inline void KeysWeights2(__m128d t, __m128d w[4]) {
  const __m128d t2 = _mm_mul_pd(t, t), t3 = _mm_mul_pd(t2, t);
  auto c = [](double value) { return _mm_set1_pd(value); };
  w[0] = _mm_sub_pd(_mm_add_pd(_mm_mul_pd(c(-0.5), t3), t2), _mm_mul_pd(c(0.5), t));
  w[1] = _mm_add_pd(_mm_sub_pd(_mm_mul_pd(c(1.5), t3), _mm_mul_pd(c(2.5), t2)), c(1.0));
  w[2] = _mm_add_pd(_mm_add_pd(_mm_mul_pd(c(-1.5), t3), _mm_mul_pd(c(2.0), t2)),
                    _mm_mul_pd(c(0.5), t));
  w[3] = _mm_sub_pd(_mm_mul_pd(c(0.5), t3), _mm_mul_pd(c(0.5), t2));
}

// The N x N block sums of two points of one band, one point a lane, with the weights
// `wu` across and `wv` down: BlockSum<N>'s operations in its order on each lane.
template <int N>
inline __m128d WeightedSum2(const double *a, const double *b, std::size_t columns,
                            const __m128d *wu, const __m128d *wv) {
  __m128d sum = _mm_setzero_pd();
  for (int j = 0; j < N; ++j) {
    const double *ra = a + static_cast<std::size_t>(j) * columns;
    const double *rb = b + static_cast<std::size_t>(j) * columns;
    __m128d across = _mm_setzero_pd();
    for (int i = 0; i < N; ++i)
      across = _mm_add_pd(across, _mm_mul_pd(wu[i], _mm_loadh_pd(_mm_load_sd(ra + i), rb + i)));
    sum = _mm_add_pd(sum, _mm_mul_pd(wv[j], across));
  }
  return sum;
}

// The cubic block sums of two points of one band, one point a lane: BlockSum<4>'s
// operations in its order on each lane. `a` and `b` are the points' 4 x 4 blocks.
inline __m128d CubicSum2(const double *a, const double *b, std::size_t columns, __m128d tu,
                         __m128d tv) {
  __m128d wu[4], wv[4];
  KeysWeights2(tu, wu);
  KeysWeights2(tv, wv);
  return WeightedSum2<4>(a, b, columns, wu, wv);
}

// The bilinear block sums of two points of one band, as BlockSum<2> on each lane.
inline __m128d BilinearSum2(const double *a, const double *b, std::size_t columns, __m128d tu,
                            __m128d tv) {
  const __m128d one = _mm_set1_pd(1.0);
  const __m128d wu[2] = {_mm_sub_pd(one, tu), tu}, wv[2] = {_mm_sub_pd(one, tv), tv};
  return WeightedSum2<2>(a, b, columns, wu, wv);
}

}  // namespace
#endif

namespace {

// SamplePointsInside's lanczos (up to 64 bands): the weights of a run of points in one
// call, then each point's 6 x 6 block.
void LanczosInside(const SourceGrid &grid, const Window &window, const double *u, const double *v,
                   std::size_t n, double *out, std::size_t bandStride) {
  constexpr std::size_t kRun = 32;
  const int bands = window.bands;
  const std::size_t columns = static_cast<std::size_t>(window.columns);
  double t[2 * kRun], w[12 * kRun], fallback[64];
  std::size_t index[kRun];
  for (std::size_t first = 0; first < n; first += kRun) {
    const std::size_t end = std::min(n, first + kRun);
    std::size_t m = 0;
    for (std::size_t k = first; k < end; ++k) {
      if (std::isnan(u[k]))
        continue;
      // Taps inside the raster: u, v >= 2, where truncation is the floor.
      index[m] = k;
      t[2 * m] = u[k] - static_cast<double>(static_cast<long long>(u[k]));
      t[2 * m + 1] = v[k] - static_cast<double>(static_cast<long long>(v[k]));
      ++m;
    }
    LanczosWeightsOf(t, 2 * m, w);
    for (std::size_t j = 0; j < m; ++j) {
      const std::size_t k = index[j];
      const double *lu = w + 12 * j, *lv = lu + 6;
      const long long cu = static_cast<long long>(u[k]), rv = static_cast<long long>(v[k]);
      const std::size_t base = static_cast<std::size_t>((rv - 2 - window.row0) * window.columns +
                                                        (cu - 2 - window.column0));
      bool missing = false;
      for (int b = 0; b < bands && !missing; ++b) {
        const double sum = BlockSum<6>(window.Band(b) + base, columns, lu, lv);
        missing = std::isnan(sum);
        out[static_cast<std::size_t>(b) * bandStride + k] = sum;
      }
      if (missing) {  // nodata among the taps: the renormalising way
        SamplePoint(Method::Lanczos, grid, window, u[k], v[k], fallback);
        for (int b = 0; b < bands; ++b)
          out[static_cast<std::size_t>(b) * bandStride + k] = fallback[b];
      }
    }
  }
}

}  // namespace

void SamplePointsInside(Method method, const SourceGrid &grid, const Window &window,
                        const double *u, const double *v, std::size_t n, double *out,
                        std::size_t bandStride) {
  const int bands = window.bands;
  const bool cubic = method == Method::Cubic, lanczos = method == Method::Lanczos;
  const std::size_t columns = static_cast<std::size_t>(window.columns);
  if (lanczos && bands <= 64) {
    LanczosInside(grid, window, u, v, n, out, bandStride);
    return;
  }
  const long long extra = cubic ? 1 : lanczos ? 2 : 0;
  double fallback[64];
  for (std::size_t k = 0; k < n; ++k) {
    if (std::isnan(u[k]))
      continue;
#if defined(__SSE2__)
    if (bands == 1 && !lanczos && k + 1 < n && !std::isnan(u[k + 1])) {
      // Two neighbours at a time, one a lane; a NaN result (nodata among the taps) goes the
      // single way below.
      const long long c0 = static_cast<long long>(u[k]), r0 = static_cast<long long>(v[k]);
      const long long c1 = static_cast<long long>(u[k + 1]), r1 = static_cast<long long>(v[k + 1]);
      const __m128d tu = _mm_sub_pd(_mm_set_pd(u[k + 1], u[k]),
                                    _mm_set_pd(static_cast<double>(c1), static_cast<double>(c0)));
      const __m128d tv = _mm_sub_pd(_mm_set_pd(v[k + 1], v[k]),
                                    _mm_set_pd(static_cast<double>(r1), static_cast<double>(r0)));
      const double *plane = window.Band(0);
      const double *a =
          plane + static_cast<std::size_t>((r0 - extra - window.row0) * window.columns +
                                           (c0 - extra - window.column0));
      const double *b =
          plane + static_cast<std::size_t>((r1 - extra - window.row0) * window.columns +
                                           (c1 - extra - window.column0));
      double sums[2];
      _mm_storeu_pd(sums,
                    cubic ? CubicSum2(a, b, columns, tu, tv) : BilinearSum2(a, b, columns, tu, tv));
      if (!std::isnan(sums[0]) && !std::isnan(sums[1])) {
        out[k] = sums[0];
        out[k + 1] = sums[1];
        ++k;
        continue;
      }
    }
#endif
    if (bands > 64) {  // SamplePoint's own way for so many bands
      double one = 0.0;
      for (int b = 0; b < bands; ++b) {
        Window single = window;
        single.bands = 1;
        single.data.assign(window.Band(b), window.Band(b) + window.Pixels());
        SamplePoint(method, grid, single, u[k], v[k], &one);
        out[static_cast<std::size_t>(b) * bandStride + k] = one;
      }
      continue;
    }
    // Taps inside the raster: u, v >= 0 (>= 1 for cubic, 2 for lanczos), where truncation is
    // the floor.
    const long long cu = static_cast<long long>(u[k]), rv = static_cast<long long>(v[k]);
    const double tu = u[k] - static_cast<double>(cu), tv = v[k] - static_cast<double>(rv);
    const std::size_t base = static_cast<std::size_t>((rv - extra - window.row0) * window.columns +
                                                      (cu - extra - window.column0));
    bool missing = false;
    if (cubic) {
      double ku[4], kv[4];
      KeysWeights(tu, ku);
      KeysWeights(tv, kv);
      for (int b = 0; b < bands && !missing; ++b) {
        const double sum = BlockSum<4>(window.Band(b) + base, columns, ku, kv);
        missing = std::isnan(sum);
        out[static_cast<std::size_t>(b) * bandStride + k] = sum;
      }
    } else {
      const double bu[2] = {1.0 - tu, tu}, bv[2] = {1.0 - tv, tv};
      for (int b = 0; b < bands && !missing; ++b) {
        const double sum = BlockSum<2>(window.Band(b) + base, columns, bu, bv);
        missing = std::isnan(sum);
        out[static_cast<std::size_t>(b) * bandStride + k] = sum;
      }
    }
    if (missing) {  // nodata among the taps: the renormalising way
      SamplePoint(method, grid, window, u[k], v[k], fallback);
      for (int b = 0; b < bands; ++b)
        out[static_cast<std::size_t>(b) * bandStride + k] = fallback[b];
    }
  }
}

void SampleArea(const SourceGrid &grid, const Window &window, double u0, double u1, double v0,
                double v1, double *out) {
  const int bands = window.bands;
  if (bands > 64) {
    Window one = window;
    for (int b = 0; b < bands; ++b) {
      one.bands = 1;
      one.data.assign(window.Band(b), window.Band(b) + window.Pixels());
      SampleArea(grid, one, u0, u1, v0, v1, out + b);
    }
    return;
  }
  if (bands == 1) {  // the sums in registers
    const double *plane = window.Band(0);
    double sum = 0.0, weight = 0.0;
    VisitFootprint(grid, window, u0, u1, v0, v1, [&](std::size_t offset, double w) {
      const double value = plane[offset];
      if (!std::isnan(value)) {
        sum += w * value;
        weight += w;
      }
    });
    out[0] = weight > 0.0 ? sum / weight : NAN;
    return;
  }
  double sums[64], weights[64];
  std::fill(sums, sums + bands, 0.0);
  std::fill(weights, weights + bands, 0.0);
  VisitFootprint(grid, window, u0, u1, v0, v1, [&](std::size_t offset, double w) {
    for (int b = 0; b < bands; ++b) {
      const double value = window.Band(b)[offset];
      if (!std::isnan(value)) {
        sums[b] += w * value;
        weights[b] += w;
      }
    }
  });
  for (int b = 0; b < bands; ++b)
    out[b] = weights[b] > 0.0 ? sums[b] / weights[b] : NAN;
}

}  // namespace varnwarp
