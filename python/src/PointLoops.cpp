/*
 * Splits arrays of points into ranges and runs the checked projection on each range through the
 * shared pool, forward or inverse.
 */
#include "PointLoops.h"

#include "BatchPool.h"
#include "ThreadCount.h"

namespace VarnPython {

unsigned ResolveThreads(unsigned requested) {
  return static_cast<unsigned>(Varn::ResolveThreads(requested));
}

void ForwardPoints(const Varn::CheckedPoints &checked, std::size_t n, const double *lat,
                   const double *lon, double *x, double *y, unsigned threads) {
  Varn::BatchPool::Run(
      n, static_cast<int>(ResolveThreads(threads)), [&](std::size_t begin, std::size_t end) {
        // All four pointers move by the same begin: a part from 100 to 150 passes a count of 50
        // and writes only slots 100 to 149.
        checked.Forward(end - begin, lat + begin, lon + begin, x + begin, y + begin);
      });
}

void InversePoints(const Varn::CheckedPoints &checked, std::size_t n, const double *x,
                   const double *y, double *lat, double *lon, unsigned threads) {
  Varn::BatchPool::Run(
      n, static_cast<int>(ResolveThreads(threads)), [&](std::size_t begin, std::size_t end) {
        checked.Inverse(end - begin, x + begin, y + begin, lat + begin, lon + begin);
      });
}

}  // namespace VarnPython
