#include "PixelMapping.h"

#include <cfloat>
#include <cmath>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#endif

#include "GroundPoint.h"
#include "SimdSetting.h"

namespace varnwarp {

PixelMapping::PixelMapping(const Varn::Projection &p, Direction d, const Grid &o,
                           const SourceGrid &s, InputConventions in, const InputProjection *to)
    : projection(p),
      direction(d),
      output(o),
      source(s),
      input(in),
      toSource(to),
      labelPlanetocentric(p.LatitudeTypeValue() == Varn::Projection::Planetocentric),
      labelPositiveWest(p.LongitudeDirectionValue() == Varn::Projection::PositiveWest) {
  if (direction == ToMap) {
    // The projection's own pole is where its inverse of the origin lands.
    double x = 0.0, y = 0.0, lat = 0.0, lon = 0.0;
    projection.Inverse(1, &x, &y, &lat, &lon);
    const double pole = lat > 0.0 ? 90.0 : -90.0;
    double poleLat = pole, poleLon = 0.0;
    projection.Forward(1, &poleLat, &poleLon, &poleX, &poleY);
    poleRow = source.RowOfLatitude(pole);
  }
}

void PixelMapping::MapRow(double i0, double j, std::size_t n, double *u, double *v) const {
  if (direction == ToMap) {
    const double y = output.EdgeY(j);
    const double minX = output.minX, pixelWidth = output.pixelWidth;
    for (std::size_t k = 0; k < n; ++k) {
      u[k] = minX + (i0 + static_cast<double>(k)) * pixelWidth;  // output.EdgeX
      v[k] = y;
    }
    MapToSource(n, u, v);
    return;
  }
  const double lat0 = output.EdgeY(j);
  for (std::size_t k = 0; k < n; ++k) {
    double lat = lat0, lon = output.EdgeX(i0 + static_cast<double>(k));
    if (!Varn::IsAcceptedGroundPoint(lat, lon)) {
      u[k] = v[k] = NAN;
      continue;
    }
    u[k] = projection.LabelLatitude(lat);
    v[k] = projection.LabelLongitude(lon);
  }
  projection.Forward(n, u, v, u, v);  // u, v now x, y
  for (std::size_t k = 0; k < n; ++k) {
    const double x = u[k], y = v[k];
    source.Locate(x, y, u[k], v[k]);
  }
}

void PixelMapping::MapPoints(std::size_t n, const double *i, const double *j, double *u,
                             double *v) const {
  for (std::size_t k = 0; k < n; ++k) {
    u[k] = output.EdgeX(i[k]);
    v[k] = output.EdgeY(j[k]);
  }
  MapToSource(n, u, v);
}

void PixelMapping::MapToSource(std::size_t n, double *u, double *v) const {
  projection.Inverse(n, u, v, u, v);  // u, v now latitude, longitude
  if (labelPlanetocentric || labelPositiveWest || input.planetocentric || input.positiveWest) {
    for (std::size_t k = 0; k < n; ++k) {
      double lat = projection.PlanetographicLatitude(u[k]);
      double lon = projection.EastLongitude(v[k]);
      if (input.planetocentric)
        lat = projection.ToPlanetocentric(lat);
      if (input.positiveWest)
        lon = -lon;
      u[k] = lat;
      v[k] = lon;
    }
  }
  if (toSource != nullptr) {
    toSource->Forward(n, u, v, u, v);  // u, v now x, y of the source's map
    for (std::size_t k = 0; k < n; ++k) {
      const double x = u[k], y = v[k];
      source.Locate(x, y, u[k], v[k]);
    }
    return;
  }
  if (source.geographic && source.wraps) {
    LocateWrapping(n, u, v);
    return;
  }
  // A copy of the grid on the stack: its constants stay in registers through the loop.
  const SourceGrid grid = source;
  for (std::size_t k = 0; k < n; ++k) {
    const double lat = u[k], lon = v[k];
    grid.Locate(lon, lat, u[k], v[k]);
  }
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define VARN_LOCATE4 1
namespace {

// AVX2 where the processor has it and the process's SIMD setting (VARN_SIMD) allows it.
bool UseAvx2() {
  static const bool use = Varn::ProcessSimdSetting() != Varn::SimdSetting::Scalar &&
                          __builtin_cpu_supports("avx2") != 0;
  return use;
}

// LocateWrapping's steps four points at a time, for processors with AVX2 (compiled for it
// alone, without FMA, so each operation rounds as the two-lane one does); the points it
// does not take go through Locate there too. Returns the count done, a multiple of four.
__attribute__((target("avx2"))) std::size_t LocateWrapping4(const SourceGrid &source, std::size_t n,
                                                            double *u, double *v) {
  const __m256d west = _mm256_set1_pd(source.gt[0]), north = _mm256_set1_pd(source.gt[3]);
  const __m256d sign = _mm256_set1_pd(source.columnSign);
  const __m256d columnsPerUnit = _mm256_set1_pd(source.columnsPerUnit);
  const __m256d rowsPerUnit = _mm256_set1_pd(source.rowsPerUnit);
  const __m256d w = _mm256_set1_pd(source.widthD), h = _mm256_set1_pd(source.heightD);
  const __m256d turn = _mm256_set1_pd(360.0), zero = _mm256_setzero_pd();
  const __m256d half = _mm256_set1_pd(0.5);
  const __m256d low = _mm256_set1_pd(-kEdgeSlack);
  const __m256d high = _mm256_set1_pd(source.heightD + kEdgeSlack);
  const __m256d largest = _mm256_set1_pd(DBL_MAX), nan = _mm256_set1_pd(NAN);
  const __m256d magnitude = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7fffffffffffffffLL));
  std::size_t k = 0;
  for (; k + 4 <= n; k += 4) {
    const __m256d lat = _mm256_loadu_pd(u + k), lon = _mm256_loadu_pd(v + k);
    const __m256d d = _mm256_mul_pd(_mm256_sub_pd(lon, west), sign);
    const __m256d m =
        _mm256_blendv_pd(d, _mm256_sub_pd(d, turn), _mm256_cmp_pd(d, turn, _CMP_GE_OQ));
    const __m256d regular = _mm256_and_pd(
        _mm256_and_pd(_mm256_cmp_pd(m, zero, _CMP_GE_OQ), _mm256_cmp_pd(m, turn, _CMP_LT_OQ)),
        _mm256_cmp_pd(_mm256_and_pd(lat, magnitude), largest, _CMP_LE_OQ));
    const __m256d column = _mm256_mul_pd(m, columnsPerUnit);
    const __m256d wrapped =
        _mm256_blendv_pd(column, _mm256_sub_pd(column, w), _mm256_cmp_pd(column, w, _CMP_GE_OQ));
    const __m256d unclamped = _mm256_mul_pd(_mm256_sub_pd(lat, north), rowsPerUnit);
    const __m256d inside = _mm256_and_pd(_mm256_cmp_pd(unclamped, low, _CMP_GE_OQ),
                                         _mm256_cmp_pd(unclamped, high, _CMP_LE_OQ));
    const __m256d above =
        _mm256_blendv_pd(unclamped, zero, _mm256_cmp_pd(unclamped, zero, _CMP_LT_OQ));
    const __m256d row = _mm256_blendv_pd(above, h, _mm256_cmp_pd(above, h, _CMP_GT_OQ));
    _mm256_storeu_pd(u + k, _mm256_blendv_pd(nan, _mm256_sub_pd(wrapped, half), inside));
    _mm256_storeu_pd(v + k, _mm256_blendv_pd(nan, _mm256_sub_pd(row, half), inside));
    const int others = _mm256_movemask_pd(regular) ^ 15;
    if (others != 0) {  // rare: the general way, from the inputs
      double lats[4], lons[4];
      _mm256_storeu_pd(lats, lat);
      _mm256_storeu_pd(lons, lon);
      for (int j = 0; j < 4; ++j) {
        if ((others >> j) & 1)
          source.Locate(lons[j], lats[j], u[k + j], v[k + j]);
      }
    }
  }
  return k;
}

}  // namespace
#endif

// SourceGrid::Locate on a raster that goes all the way round, for latitudes in u and
// longitudes in v, two points at a time without a branch where SSE2 is at hand; the few
// points this does not take (a longitude not within one turn of the raster's first edge, a
// non-finite one) go through Locate, as do all of them without SSE2. The operations are
// Locate's own, in its order, so the results are the same to the bit.
void PixelMapping::LocateWrapping(std::size_t n, double *u, double *v) const {
  std::size_t k = 0;
#if defined(VARN_LOCATE4)
  if (UseAvx2())
    k = LocateWrapping4(source, n, u, v);
#endif
#if defined(__SSE2__)
  const __m128d west = _mm_set1_pd(source.gt[0]), north = _mm_set1_pd(source.gt[3]);
  const __m128d sign = _mm_set1_pd(source.columnSign);
  const __m128d columnsPerUnit = _mm_set1_pd(source.columnsPerUnit);
  const __m128d rowsPerUnit = _mm_set1_pd(source.rowsPerUnit);
  const __m128d w = _mm_set1_pd(source.widthD), h = _mm_set1_pd(source.heightD);
  const __m128d turn = _mm_set1_pd(360.0), zero = _mm_setzero_pd(), half = _mm_set1_pd(0.5);
  const __m128d low = _mm_set1_pd(-kEdgeSlack), high = _mm_set1_pd(source.heightD + kEdgeSlack);
  const __m128d largest = _mm_set1_pd(DBL_MAX), nan = _mm_set1_pd(NAN);
  const __m128d magnitude = _mm_castsi128_pd(_mm_set1_epi64x(0x7fffffffffffffffLL));
  auto select = [](__m128d mask, __m128d a, __m128d b) {
    return _mm_or_pd(_mm_and_pd(mask, a), _mm_andnot_pd(mask, b));
  };
  for (; k + 2 <= n; k += 2) {
    const __m128d lat = _mm_loadu_pd(u + k), lon = _mm_loadu_pd(v + k);
    const __m128d d = _mm_mul_pd(_mm_sub_pd(lon, west), sign);
    const __m128d m = select(_mm_cmpge_pd(d, turn), _mm_sub_pd(d, turn), d);
    const __m128d regular = _mm_and_pd(_mm_and_pd(_mm_cmpge_pd(m, zero), _mm_cmplt_pd(m, turn)),
                                       _mm_cmple_pd(_mm_and_pd(lat, magnitude), largest));
    const __m128d column = _mm_mul_pd(m, columnsPerUnit);
    const __m128d wrapped = select(_mm_cmpge_pd(column, w), _mm_sub_pd(column, w), column);
    const __m128d unclamped = _mm_mul_pd(_mm_sub_pd(lat, north), rowsPerUnit);
    const __m128d inside = _mm_and_pd(_mm_cmpge_pd(unclamped, low), _mm_cmple_pd(unclamped, high));
    const __m128d above = select(_mm_cmplt_pd(unclamped, zero), zero, unclamped);
    const __m128d row = select(_mm_cmpgt_pd(above, h), h, above);
    _mm_storeu_pd(u + k, select(inside, _mm_sub_pd(wrapped, half), nan));
    _mm_storeu_pd(v + k, select(inside, _mm_sub_pd(row, half), nan));
    const int others = _mm_movemask_pd(regular) ^ 3;
    if (others != 0) {  // rare: the general way, from the inputs
      double lats[2], lons[2];
      _mm_storeu_pd(lats, lat);
      _mm_storeu_pd(lons, lon);
      for (int j = 0; j < 2; ++j) {
        if ((others >> j) & 1)
          source.Locate(lons[j], lats[j], u[k + j], v[k + j]);
      }
    }
  }
#endif
  for (; k < n; ++k) {
    const double lat = u[k], lon = v[k];
    source.Locate(lon, lat, u[k], v[k]);
  }
}

bool PixelMapping::TouchesPole(long long i, long long j) const {
  const double di = static_cast<double>(i), dj = static_cast<double>(j);
  return direction == ToMap && poleX >= output.EdgeX(di) && poleX <= output.EdgeX(di + 1.0) &&
         poleY <= output.EdgeY(dj) && poleY >= output.EdgeY(dj + 1.0);
}

}  // namespace varnwarp
