#ifndef VARN_PLUGIN_SIMD_BATCHKERNELS_H
#define VARN_PLUGIN_SIMD_BATCHKERNELS_H

// The vectorised batch loops of the polar stereographic projection, one set
// per instruction set, compiled in files of their own with that set enabled
// and chosen at run time (BatchDispatch.cpp). Plain data only: these files
// include nothing that the rest of the plug-in also compiles but constants
// (Angles.h), so no inline function built for a wider instruction set can
// stand in for the ordinary one. That is why the one-point formulas, which
// the rest of the plug-in shares (PointFormulas.h), stay out of them.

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

/** The AVX2 + FMA kernel (4 lanes, SLEEF's 1-ulp functions); only on a CPU that has both. */
extern const Kernel kAvx2;
/** The AVX-512F kernel (8 lanes); only on a CPU that has it. */
extern const Kernel kAvx512;

}  // namespace BatchKernels
}  // namespace Varn

#endif
