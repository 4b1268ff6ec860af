#ifndef VARN_BENCH_CALLFLOOR_H
#define VARN_BENCH_CALLFLOOR_H

// The call floor of the batch loops: the fewest SLEEF calls a point needs
// (the same vector width and accuracy as the batch path), on the same
// arrays, with only the arithmetic that forms their arguments and stores
// their results. No batch loop on that path can be faster.
//   forward          tan and sincos
//   centric forward  tan and sincos, plus a sincos and a square root for the
//                    planetocentric latitude
//   inverse          hypot, atan and atan2
//   centric inverse  hypot, atan and atan2, plus an atan for the
//                    planetocentric latitude

#include <cstddef>

namespace VarnBench {

/** n points from a, b into c, d (c, d distinct from a, b). */
using FloorLoop = void (*)(std::size_t n, const double *a, const double *b, double *c, double *d);

struct FloorLoops {
  const char *path;  ///< "avx512", "avx2" or "scalar" (libm)
  FloorLoop forward, centricForward, inverse, centricInverse;
};

extern const FloorLoops kFloorAvx512;
extern const FloorLoops kFloorAvx2;
extern const FloorLoops kFloorScalar;

/** The loops for the path the batch calls take in this process (VARN_SIMD and the CPU). */
const FloorLoops &ActiveFloor();

}  // namespace VarnBench

#endif
