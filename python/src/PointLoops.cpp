#include "PointLoops.h"

#include <algorithm>
#include <exception>
#include <limits>
#include <thread>
#include <vector>

#include <sched.h>

#include "GroundPoint.h"

namespace VarnPython {

namespace {

// Points handed to the projection at a time, so that the refusal pass reads
// inputs and outputs that are still in the cache.
constexpr std::size_t kBlockPoints = 4096;

// Runs work(begin, end) over [0, n) split into up to `threads` parts.
template <typename Work>
void RunSplit(std::size_t n, unsigned threads, const Work &work) {
  const std::size_t byPoints = std::max<std::size_t>(1, n / kMinPartPoints);
  const std::size_t parts = std::min<std::size_t>(ResolveThreads(threads), byPoints);
  if (parts <= 1) {
    work(std::size_t{0}, n);
    return;
  }
  // Parts start on a whole block so that splitting never moves a point
  // between the projection's vector body and its tail.
  const std::size_t blocks = (n + kBlockPoints - 1) / kBlockPoints;
  std::vector<std::exception_ptr> failures(parts);
  std::vector<std::thread> pool;
  pool.reserve(parts - 1);
  auto part = [&](std::size_t index) {
    const std::size_t begin = std::min(n, blocks * index / parts * kBlockPoints);
    const std::size_t end = std::min(n, blocks * (index + 1) / parts * kBlockPoints);
    try {
      work(begin, end);
    } catch (...) {
      failures[index] = std::current_exception();
    }
  };
  for (std::size_t index = 1; index < parts; ++index) {
    try {
      pool.emplace_back(part, index);
    } catch (const std::exception &) {
      part(index);  // no thread to be had: this one does the part
    }
  }
  part(0);
  for (std::thread &t : pool)
    t.join();
  for (const std::exception_ptr &failure : failures) {
    if (failure)
      std::rethrow_exception(failure);
  }
}

}  // namespace

unsigned ResolveThreads(unsigned requested) {
  if (requested != 0)
    return requested;
  // The cores this process may run on (a container or taskset may allow
  // fewer than the machine has).
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof(allowed), &allowed) == 0 && CPU_COUNT(&allowed) > 0)
    return static_cast<unsigned>(CPU_COUNT(&allowed));
  const unsigned cores = std::thread::hardware_concurrency();
  return cores == 0 ? 1 : cores;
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
    for (std::size_t start = begin; start < end; start += kBlockPoints) {
      const std::size_t count = std::min(kBlockPoints, end - start);
      projection.Inverse(count, x + start, y + start, lat + start, lon + start);
    }
  });
}

}  // namespace VarnPython
