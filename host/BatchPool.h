#ifndef VARN_BATCHPOOL_H
#define VARN_BATCHPOOL_H

#include <cstddef>

#include "Projection.h"

namespace Varn {

/**
 * The process's one pool of threads for batch work: Forward and Inverse
 * over many points, or any work that splits into independent ranges.
 *
 * The threads are persistent (started at the first call that needs them,
 * kept for the life of the process, started anew in a forked child), so
 * that a call of 1e5 points is worth splitting. A call's points are taken
 * in chunks from a shared counter by the calling thread and up to
 * threads - 1 pool threads, so that a thread whose core is busy elsewhere is
 * made up for by the others. `threads` follows ResolveThreads
 * (ThreadCount.h): 0 or less means one thread for each core the process may
 * run on (its CPU affinity), more than kMaxThreads is capped; a call uses at
 * most one thread per kMinPartPoints points.
 *
 * A thread that finishes its share looks for the next call for 2 ms (a
 * spin, which keeps its core) before it sleeps, so that calls made one after
 * another start at once; a call wakes only as many sleeping threads as it
 * has seats.
 *
 * Calls may come from several threads at once: they take turns, and a call
 * made from inside a call's work (on a pool thread or on the calling thread)
 * runs on its calling thread alone. Nothing here allocates per point.
 */
class BatchPool {
 public:
  /** The fewest points worth a thread of their own. */
  static constexpr std::size_t kMinPartPoints = 8192;

  /** work(context, begin, end) for ranges that together cover [0, n) once. */
  using Work = void (*)(void *context, std::size_t begin, std::size_t end);

  /**
   * Runs `work` over [0, n) on up to `threads` threads and returns when
   * every range is done. Ranges start at multiples of 64. An exception
   * thrown by `work` stops the handing out of ranges and is rethrown here
   * once every thread has finished (the first one, if several threw).
   */
  static void Run(std::size_t n, int threads, Work work, void *context);

  /** Run with any callable f(begin, end). */
  template <typename F>
  static void Run(std::size_t n, int threads, const F &f) {
    Run(
        n, threads,
        [](void *context, std::size_t begin, std::size_t end) {
          (*static_cast<const F *>(context))(begin, end);
        },
        const_cast<void *>(static_cast<const void *>(&f)));
  }

  /** work(context, seat): one thread's share of a RunSeats call. */
  using SeatWork = void (*)(void *context, int seat);

  /**
   * Runs `work` once on each of up to `threads` threads at the same time
   * (`threads` as in Run, without the points rule) and returns when all are
   * done: seat 0 on the calling thread, seats 1, 2, ... (each once, fewer
   * than `threads` in all) on pool threads as they come. A seat that has not
   * begun when the calling thread's share returns is not run: the work is
   * to be shared out from within (from a shared counter, say), so that the
   * calling thread alone would do all of it. Exceptions as for Run.
   */
  static void RunSeats(int threads, SeatWork work, void *context);

  /** RunSeats with any callable f(seat). */
  template <typename F>
  static void RunSeats(int threads, const F &f) {
    RunSeats(
        threads, [](void *context, int seat) { (*static_cast<const F *>(context))(seat); },
        const_cast<void *>(static_cast<const void *>(&f)));
  }

  /** The pool threads started so far in this process (the calling threads not counted). */
  static int StartedThreads();
};

/**
 * projection.Forward over n points on up to `threads` threads of the pool:
 * the same results, bit for bit, and the same count as one Forward call over
 * all n, whatever the thread count (a point's result depends on that point
 * alone). Aliasing as for Forward. Never raises but for a thread that cannot
 * be started, which only lowers the count of threads used.
 */
std::size_t ParallelForward(const Projection &projection, std::size_t n, const double *lat,
                            const double *lon, double *x, double *y, int threads = 0);

/** projection.Inverse over n points on up to `threads` threads, as ParallelForward. */
std::size_t ParallelInverse(const Projection &projection, std::size_t n, const double *x,
                            const double *y, double *lat, double *lon, int threads = 0);

}  // namespace Varn

#endif
