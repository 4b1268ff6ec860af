/*
 * Turns computed doubles into values that a GDAL data type can hold. The constructor settles the
 * range, the nodata value and the neighbour that data equal to nodata is moved to, and Convert in
 * the header applies them to one value. The array methods run Convert over n values, except that
 * Float32 output goes through an equivalent two-lane path where SSE2 is present and Float64 with a
 * NaN nodata needs no conversion. The counts they return are of data moved off nodata, not of NaN
 * replaced by it.
 */
#include "PixelValues.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <gdal.h>

namespace varnwarp {

void PixelValues::Range(int type, double &lowest, double &highest) {
  switch (type) {
    case GDT_Byte:
      lowest = 0.0;
      highest = 255.0;
      return;
    case GDT_UInt16:
      lowest = 0.0;
      highest = 65535.0;
      return;
    case GDT_Int16:
      lowest = -32768.0;
      highest = 32767.0;
      return;
    case GDT_UInt32:
      lowest = 0.0;
      highest = 4294967295.0;
      return;
    case GDT_Int32:
      lowest = -2147483648.0;
      highest = 2147483647.0;
      return;
    case GDT_Float32:
      lowest = -FLT_MAX;
      highest = FLT_MAX;
      return;
    default:
      lowest = -DBL_MAX;
      highest = DBL_MAX;
      return;
  }
}

// Decided by exclusion, so the answer holds only for the seven types the class supports.
bool PixelValues::IsInteger(int type) {
  return type != GDT_Float32 && type != GDT_Float64;
}

bool PixelValues::CheckNodata(int type, double nodata, std::string &error) {
  double lowest = 0.0, highest = 0.0;
  Range(type, lowest, highest);
  const char *name = GDALGetDataTypeName(static_cast<GDALDataType>(type));
  char text[200];
  // NaN is settled first because it equals nothing, itself included: the Float32 round trip below
  // would turn it down.
  if (std::isnan(nodata)) {
    if (IsInteger(type)) {
      std::snprintf(text, sizeof text, "--dstnodata nan does not fit the output's type %s", name);
      error = text;
      return false;
    }
    return true;
  }
  // An integer type needs a whole number in range: Byte takes 255 but neither 255.5 nor 256, and
  // infinity fails the range test. Float32 needs a value that survives the round trip through
  // float: -9999 does, 0.1 does not.
  const bool fits =
      IsInteger(type)
          ? nodata == std::floor(nodata) && nodata >= lowest && nodata <= highest
          : std::isinf(nodata) ||
                (type == GDT_Float32 ? static_cast<double>(static_cast<float>(nodata)) == nodata
                                     : true);
  if (!fits) {
    std::snprintf(text, sizeof text, "--dstnodata %.17g does not fit the output's type %s", nodata,
                  name);
    error = text;
    return false;
  }
  return true;
}

PixelValues::PixelValues(int type, double nd, bool declared)
    : dataType(type),
      nodata(nd),
      integer(IsInteger(type)),
      nodataIsNan(std::isnan(nd)),
      floatOutput(type == GDT_Float32),
      lowest(0.0),
      highest(0.0),
      dataNearNodata(nd) {
  Range(type, lowest, highest);
  // Here dataNearNodata stays equal to nodata and moves stays 0, so Convert neither changes nor
  // counts data that equals nodata.
  if (nodataIsNan || std::isinf(nodata) || !declared)
    return;
  if (integer) {
    // One step up, or down from the top of the range: on Byte 0 goes to 1 and 255 to 254.
    dataNearNodata = nodata < highest ? nodata + 1.0 : nodata - 1.0;
  } else if (dataType == GDT_Float32) {
    // The step is taken in float, since the next double after nodata would round straight back to
    // it when stored.
    const float f = static_cast<float>(nodata);
    dataNearNodata = std::nextafter(f, f < FLT_MAX ? FLT_MAX : -FLT_MAX);
  } else {
    dataNearNodata = std::nextafter(nodata, nodata < DBL_MAX ? DBL_MAX : -DBL_MAX);
  }
  moves = 1;
}

long long PixelValues::ConvertAll(double *values, long long n) const {
  if (dataType == GDT_Float64 && nodataIsNan)
    return 0;  // nothing to round, clamp or keep off nodata
  long long moved = 0;
  for (long long i = 0; i < n; ++i)
    values[i] = Convert(values[i], moved);
  return moved;
}

long long PixelValues::ConvertToFloat(const double *values, float *out, long long n) const {
  long long i = 0, moved = 0;
#if defined(__SSE2__)
  // Convert's steps on two values at a time, without a branch: NaN to nodata, finite values
  // clamped to the float range, rounded to float, kept off nodata.
  const __m128d low = _mm_set1_pd(lowest), high = _mm_set1_pd(highest);
  const __m128d largest = _mm_set1_pd(DBL_MAX), off = _mm_set1_pd(nodata);
  const __m128d near = _mm_set1_pd(dataNearNodata);
  const __m128d magnitude = _mm_castsi128_pd(_mm_set1_epi64x(0x7fffffffffffffffLL));
  const __m128 missing = _mm_set1_ps(static_cast<float>(nodata));
  auto select = [](__m128d mask, __m128d a, __m128d b) {
    return _mm_or_pd(_mm_and_pd(mask, a), _mm_andnot_pd(mask, b));
  };
  for (; i + 2 <= n; i += 2) {
    const __m128d v = _mm_loadu_pd(values + i);
    // False for infinities and NaN, which therefore skip the clamp: 1e39 becomes FLT_MAX, but
    // infinity stays infinite as in Convert.
    const __m128d finite = _mm_cmple_pd(_mm_and_pd(v, magnitude), largest);
    const __m128d clamped = select(finite, _mm_min_pd(_mm_max_pd(v, low), high), v);
    __m128 f = _mm_cvtpd_ps(clamped);
    if (!nodataIsNan) {
      // Compared after rounding, because a double merely close to nodata can land on it: with
      // nodata 1, the value 1 + 1e-9 becomes 1.0f and has to move. A NaN lane never hits, so it is
      // not counted.
      const __m128d back = _mm_cvtps_pd(f);
      const __m128d hit = _mm_cmpeq_pd(back, off);
      moved += moves * __builtin_popcount(static_cast<unsigned>(_mm_movemask_pd(hit)));
      f = _mm_cvtpd_ps(select(hit, near, back));
    }
    // Lanes 0 and 1 of f hold the two floats; NaN lanes take nodata.
    const __m128 nan = _mm_castpd_ps(_mm_cmpunord_pd(v, v));
    // Each 64-bit mask spans two float lanes, so lanes 0 and 2 are picked to line up with the two
    // floats.
    const __m128 lanes = _mm_shuffle_ps(nan, nan, _MM_SHUFFLE(3, 3, 2, 0));
    f = _mm_or_ps(_mm_and_ps(lanes, missing), _mm_andnot_ps(lanes, f));
    _mm_storel_pi(reinterpret_cast<__m64 *>(out + i), f);
  }
#endif
  // Takes the odd last value, or all of them without SSE2.
  for (; i < n; ++i)
    out[i] = static_cast<float>(Convert(values[i], moved));
  return moved;
}

namespace {

// n values converted (rounded, clamped, kept off nodata) and stored as T: each converted value
// is exact in T, so the cast is the same as GDAL's copy.
template <class T>
long long StoreAs(const PixelValues &values, const double *in, void *out, long long n) {
  T *typed = static_cast<T *>(out);
  long long moved = 0;
  for (long long i = 0; i < n; ++i)
    typed[i] = static_cast<T>(values.Convert(in[i], moved));
  return moved;
}

}  // namespace

// The buffer at out must have room for n elements of the type and must not overlap the input, as
// the Float64 branch may use memcpy.
long long PixelValues::Store(const double *in, void *out, long long n) const {
  switch (dataType) {
    case GDT_Byte:
      return StoreAs<std::uint8_t>(*this, in, out, n);
    case GDT_UInt16:
      return StoreAs<std::uint16_t>(*this, in, out, n);
    case GDT_Int16:
      return StoreAs<std::int16_t>(*this, in, out, n);
    case GDT_UInt32:
      return StoreAs<std::uint32_t>(*this, in, out, n);
    case GDT_Int32:
      return StoreAs<std::int32_t>(*this, in, out, n);
    case GDT_Float32:
      return ConvertToFloat(in, static_cast<float *>(out), n);
    default: {  // Float64: as ConvertAll, which leaves values as they are under a NaN nodata
      auto *typed = static_cast<double *>(out);
      if (nodataIsNan) {
        std::memcpy(typed, in, static_cast<std::size_t>(n) * sizeof(double));
        return 0;
      }
      long long moved = 0;
      for (long long i = 0; i < n; ++i)
        typed[i] = Convert(in[i], moved);
      return moved;
    }
  }
}

}  // namespace varnwarp
