#include "PointLoops.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "BatchPool.h"
#include "GroundPoint.h"
#include "ThreadCount.h"

namespace VarnPython {

namespace {

// Points handed to the projection at a time, so that the refusal pass reads
// inputs and outputs that are still in the cache.
constexpr std::size_t kBlockPoints = 4096;

// Runs work(begin, end) over [0, n) on up to `threads` threads of the
// host's pool (BatchPool.h): persistent threads taking chunks from a shared
// counter, so that a thread whose core is busy with other work is made up
// for by the others. A point's result does not depend on where a chunk
// starts.
template <typename Work>
void RunSplit(std::size_t n, unsigned threads, const Work &work) {
  Varn::BatchPool::Run(n, static_cast<int>(ResolveThreads(threads)), work);
}

}  // namespace

unsigned ResolveThreads(unsigned requested) {
  return static_cast<unsigned>(Varn::ResolveThreads(requested));
}

void ForwardPoints(const Varn::Projection &projection, double oppositePole, std::size_t n,
                   const double *lat, const double *lon, double *x, double *y, unsigned threads) {
  RunSplit(n, threads, [&](std::size_t begin, std::size_t end) {
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    bool refused[kBlockPoints];  // taken first: the outputs may be the inputs
    for (std::size_t start = begin; start < end; start += kBlockPoints) {
      const std::size_t count = std::min(kBlockPoints, end - start);
      bool any = false;
      for (std::size_t i = 0; i < count; ++i) {
        refused[i] = Varn::FindGroundPointFault(lat[start + i], lon[start + i], oppositePole) !=
                     Varn::GroundPointFault::None;
        any = any || refused[i];
      }
      projection.Forward(count, lat + start, lon + start, x + start, y + start);
      if (!any)
        continue;
      for (std::size_t i = 0; i < count; ++i) {
        if (refused[i]) {
          x[start + i] = kNaN;
          y[start + i] = kNaN;
        }
      }
    }
  });
}

void InversePoints(const Varn::Projection &projection, std::size_t n, const double *x,
                   const double *y, double *lat, double *lon, unsigned threads) {
  RunSplit(n, threads, [&](std::size_t begin, std::size_t end) {
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    bool refused[kBlockPoints];  // taken first: the outputs may be the inputs
    for (std::size_t start = begin; start < end; start += kBlockPoints) {
      const std::size_t count = std::min(kBlockPoints, end - start);
      bool any = false;
      for (std::size_t i = 0; i < count; ++i) {
        refused[i] = !(std::isfinite(x[start + i]) && std::isfinite(y[start + i]));
        any = any || refused[i];
      }
      projection.Inverse(count, x + start, y + start, lat + start, lon + start);
      if (!any)
        continue;
      for (std::size_t i = 0; i < count; ++i) {
        if (refused[i]) {
          lat[start + i] = kNaN;
          lon[start + i] = kNaN;
        }
      }
    }
  });
}

}  // namespace VarnPython
