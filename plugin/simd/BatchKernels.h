#ifndef VARN_PLUGIN_SIMD_BATCHKERNELS_H
#define VARN_PLUGIN_SIMD_BATCHKERNELS_H

// The vectorised batch loops of the polar stereographic projection, one set
// per instruction set, compiled in files of their own with that set enabled
// and chosen at run time. Plain data only: these files include nothing that
// the rest of the plug-in also compiles, so no inline function built for a
// wider instruction set can stand in for the ordinary one.

#include <cstddef>

namespace Varn {
namespace BatchKernels {

/** What a batch call needs of the projection, fixed for the call. */
struct Constants {
  double sign;   ///< signFactor
  double lon0;   ///< centerLongitude, radians
  double scale;  ///< rho = t * scale / divisor, t = rho * divisor / scale
  double divisor;
  double ratioHi;  ///< scale / divisor as a double-double: ratioHi + ratioLo
  double ratioLo;
  double e;          ///< eccentricity
  double ratio;      ///< (a/b)^2, for planetocentric latitudes
  double series[4];  ///< phi - chi as a sine series in 2 chi (through e^8)
  int newtonSteps;   ///< steps after the series start
  bool atanhSeries;  ///< e <= 1/8: atanh by the host's series
  bool west;         ///< positive-west longitudes
  bool centric;      ///< planetocentric latitudes
  bool domain180;    ///< longitudes in [-180, 180)
  /** The host's planetocentric-to-planetographic conversion (degrees), the object first. */
  double (*toGraphic)(const void *object, double lat);
};

/**
 * The scalar loop, for the points the vector code hands back (non-finite
 * input, beyond a pole, at the origin): Forward's or Inverse's arguments,
 * the object first; returns the count of finite results.
 */
using ScalarLoop = std::size_t (*)(const void *object, std::size_t n, const double *a,
                                   const double *b, double *c, double *d);

struct Kernel {
  std::size_t (*forward)(const Constants &k, std::size_t n, const double *lat, const double *lon,
                         double *x, double *y, ScalarLoop scalar, const void *object);
  std::size_t (*inverse)(const Constants &k, std::size_t n, const double *x, const double *y,
                         double *lat, double *lon, ScalarLoop scalar, const void *object);
};

/** What the environment's VARN_SIMD asks of the batch loops. */
enum class SimdSetting { Best, Avx2, Scalar };

/**
 * The meaning of VARN_SIMD's text, in any case: "0", "off", "false" or "no"
 * the scalar loops; "avx2" at most AVX2; unset (nullptr), empty or any other
 * text the best the CPU has (the plug-in writes no log, so an unknown value
 * keeps the default without a word).
 */
SimdSetting ReadSimdSetting(const char *text);

/**
 * The loops the batch operations use in this process: "avx512", "avx2" or
 * "scalar", chosen at the first batch call from the CPU and VARN_SIMD (see
 * ReadSimdSetting).
 */
const char *ActivePath();

/** The AVX2 + FMA kernel (4 lanes, SLEEF's 1-ulp functions); only on a CPU that has both. */
extern const Kernel kAvx2;
/** The AVX-512F kernel (8 lanes); only on a CPU that has it. */
extern const Kernel kAvx512;

}  // namespace BatchKernels
}  // namespace Varn

#endif
