#include "PointLoops.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

#include "GroundPoint.h"
#include "ThreadCount.h"

namespace VarnPython {

namespace {

// Points handed to the projection at a time, so that the refusal pass reads
// inputs and outputs that are still in the cache.
constexpr std::size_t kBlockPoints = 4096;
// The most blocks a thread takes at a time.
constexpr std::size_t kMaxChunkBlocks = 16;

// Runs work(begin, end) over [0, n) on up to `threads` threads. The threads
// take chunks of whole blocks from a shared counter, so that a thread whose
// core is busy with other work is made up for by the others; chunks start on
// a whole block, so that splitting never moves a point between the
// projection's vector body and its tail.
template <typename Work>
void RunSplit(std::size_t n, unsigned threads, const Work &work) {
  const std::size_t byPoints = std::max<std::size_t>(1, n / kMinPartPoints);
  const std::size_t workers = std::min<std::size_t>(ResolveThreads(threads), byPoints);
  if (workers <= 1) {
    work(std::size_t{0}, n);
    return;
  }
  const std::size_t blocks = (n + kBlockPoints - 1) / kBlockPoints;
  const std::size_t chunk =
      std::clamp<std::size_t>(blocks / (workers * 4), 1, kMaxChunkBlocks) * kBlockPoints;
  std::atomic<std::size_t> next{0};
  std::mutex failureLock;
  std::exception_ptr failure;
  auto run = [&] {
    try {
      for (;;) {
        const std::size_t begin = next.fetch_add(chunk, std::memory_order_relaxed);
        if (begin >= n)
          return;
        work(begin, std::min(n, begin + chunk));
      }
    } catch (...) {
      const std::lock_guard<std::mutex> hold(failureLock);
      if (!failure)
        failure = std::current_exception();
      next.store(n, std::memory_order_relaxed);  // the others stop at their next chunk
    }
  };
  std::vector<std::thread> pool;
  pool.reserve(workers - 1);
  for (std::size_t i = 1; i < workers; ++i) {
    try {
      pool.emplace_back(run);
    } catch (const std::exception &) {
      break;  // no more threads to be had: those running take the rest
    }
  }
  run();
  for (std::thread &t : pool)
    t.join();
  if (failure)
    std::rethrow_exception(failure);
}

}  // namespace

unsigned ResolveThreads(unsigned requested) {
  return static_cast<unsigned>(Varn::ResolveThreads(requested));
}

void ForwardPoints(const Varn::Projection &projection, std::size_t n, const double *lat,
                   const double *lon, double *x, double *y, unsigned threads) {
  RunSplit(n, threads, [&](std::size_t begin, std::size_t end) {
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    bool refused[kBlockPoints];  // taken first: the outputs may be the inputs
    for (std::size_t start = begin; start < end; start += kBlockPoints) {
      const std::size_t count = std::min(kBlockPoints, end - start);
      bool any = false;
      for (std::size_t i = 0; i < count; ++i) {
        refused[i] = !Varn::IsAcceptedGroundPoint(lat[start + i], lon[start + i]);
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
