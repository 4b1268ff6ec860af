#include "BatchPool.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "ThreadCount.h"

namespace Varn {

namespace {

// Chunks: about sixteen a thread, so that a thread slowed by other work on
// its core delays the end of a call by a small part of it; from 4096 points
// (tens of microseconds of work, far more than taking a chunk costs) to
// 32,768 (a chunk's arrays stay within the cache of one core); a multiple of
// 64 points, so that no two threads write into one cache line.
constexpr std::size_t kMinChunk = 4096;
constexpr std::size_t kMaxChunk = 32768;
constexpr std::size_t kChunksPerThread = 16;
constexpr std::size_t kChunkAlignment = 64;

// How long a pool thread that has finished its part keeps looking for the
// next call before it sleeps, and the calling thread for the others to
// finish before it sleeps: calls that follow one another closely (a loop of
// batch calls) then start without the wake-up of a sleeping thread, which
// may take longer than a chunk.
constexpr std::chrono::microseconds kSpin{2000};

void Pause() {
#if defined(__x86_64__) || defined(__i386__)
  _mm_pause();
#else
  std::this_thread::yield();
#endif
}

// Spins until ready() or `end`; returns ready().
template <typename Ready>
bool SpinUntil(std::chrono::steady_clock::time_point end, const Ready &ready) {
  for (;;) {
    for (int k = 0; k < 64; ++k) {
      if (ready())
        return true;
      Pause();
    }
    if (std::chrono::steady_clock::now() >= end)
      return ready();
  }
}

// One call's work, shared by the threads that take part in it: each runs
// body(context, seat) once, with a seat of its own.
struct Job {
  BatchPool::SeatWork body = nullptr;
  void *context = nullptr;
  std::atomic<int> nextSeat{1};  // the calling thread has seat 0
  std::mutex failureLock;
  std::exception_ptr failure;

  void Take(int seat) {
    try {
      body(context, seat);
    } catch (...) {
      const std::lock_guard<std::mutex> hold(failureLock);
      if (!failure)
        failure = std::current_exception();
    }
  }
};

// Whether the current thread is running a call's work (a pool thread always
// is, the calling thread while it takes its share).
thread_local bool tInsideWork = false;

class Pool {
 public:
  // Never destroyed (see Shared): threads still waiting at exit end with the
  // process, and no thread is ever joined.
  Pool() : pid_(getpid()) {}

  pid_t Pid() const { return pid_; }

  int Started() {
    const std::lock_guard<std::mutex> hold(lock_);
    return static_cast<int>(threads_.size());
  }

  void Run(Job &job, int helpers) {
    // One call at a time; a call from inside a call's work would wait for
    // itself, so it runs alone.
    if (tInsideWork) {
      job.Take(0);
      return;
    }
    const std::lock_guard<std::mutex> turn(turn_);
    {
      const std::lock_guard<std::mutex> hold(lock_);
      helpers = Grow(helpers);
    }
    job_.store(&job);
    seats_.store(helpers);
    generation_.fetch_add(1);
    {
      // As many sleeping threads as there are seats (those still looking take theirs first).
      const std::lock_guard<std::mutex> hold(lock_);
      for (int k = std::min(helpers, sleeping_); k > 0; --k)
        wake_.notify_one();
    }
    tInsideWork = true;
    job.Take(0);
    tInsideWork = false;
    // A thread that comes only now finds no seat; those in the work are waited for.
    seats_.store(0);
    if (!SpinUntil(std::chrono::steady_clock::now() + kSpin,
                   [this] { return running_.load() == 0; })) {
      std::unique_lock<std::mutex> hold(lock_);
      done_.wait(hold, [this] { return running_.load() == 0; });
    }
  }

 private:
  // Starts threads until there are `wanted`, as far as the system allows;
  // returns how many there are then, at most `wanted`. Called under lock_.
  int Grow(int wanted) {
    while (static_cast<int>(threads_.size()) < wanted) {
      try {
        threads_.emplace_back([this] { Serve(); });
      } catch (const std::system_error &) {
        break;  // no more threads to be had: those there take the work
      }
    }
    return std::min(wanted, static_cast<int>(threads_.size()));
  }

  void Serve() {
    tInsideWork = true;
    unsigned long seen = 0;
    // Until when this thread looks for calls before it sleeps: kSpin from the end of its
    // last share, not renewed by calls that have no seat left for it, so that threads a
    // smaller call does not need soon sleep and leave their cores to others.
    auto until = std::chrono::steady_clock::now() + kSpin;
    for (;;) {
      if (!SpinUntil(until, [&] { return generation_.load() != seen; })) {
        std::unique_lock<std::mutex> hold(lock_);
        ++sleeping_;
        wake_.wait(hold, [&] { return generation_.load() != seen; });
        --sleeping_;
      }
      seen = generation_.load();
      // Counted as running before the seat is taken, so that the caller,
      // which closes the seats and then waits for the count to fall to 0,
      // never returns while this thread may still look at its job.
      running_.fetch_add(1);
      int seats = seats_.load();
      while (seats > 0 && !seats_.compare_exchange_weak(seats, seats - 1)) {
      }
      if (seats > 0) {
        Job &job = *job_.load();
        job.Take(job.nextSeat.fetch_add(1));
        until = std::chrono::steady_clock::now() + kSpin;
      }
      if (running_.fetch_sub(1) == 1) {
        const std::lock_guard<std::mutex> hold(lock_);
        done_.notify_all();
      }
    }
  }

  const pid_t pid_;
  std::mutex turn_;  // held by the call in progress
  std::mutex lock_;  // guards threads_ and sleeping_, and the sleeping on the conditions
  std::condition_variable wake_, done_;
  std::vector<std::thread> threads_;
  int sleeping_ = 0;
  // Each on a cache line of its own: the threads read generation_ while
  // they spin, and take seats_ and running_ at the start and end of a call.
  alignas(64) std::atomic<unsigned long> generation_{0};
  alignas(64) std::atomic<int> seats_{0};
  alignas(64) std::atomic<int> running_{0};
  alignas(64) std::atomic<Job *> job_{nullptr};
};

Pool &Shared() {
  // Made once, and once more in a forked child, whose copy has no threads;
  // the old one is left as it is (its locks may have been held at the fork).
  static std::mutex made;
  static Pool *pool = nullptr;
  const std::lock_guard<std::mutex> hold(made);
  if (pool == nullptr || pool->Pid() != getpid())
    pool = new Pool();
  return *pool;
}

void RunJob(Job &job, int helpers) {
  Shared().Run(job, helpers);
  if (job.failure)
    std::rethrow_exception(job.failure);
}

// The ranges of a Run: chunks handed out by a shared counter.
struct Chunks {
  BatchPool::Work work = nullptr;
  void *context = nullptr;
  std::size_t n = 0;
  std::size_t chunk = 0;
  alignas(64) std::atomic<std::size_t> next{0};

  static void Take(void *self, int) {
    auto &chunks = *static_cast<Chunks *>(self);
    try {
      for (;;) {
        const std::size_t begin = chunks.next.fetch_add(chunks.chunk, std::memory_order_relaxed);
        if (begin >= chunks.n)
          return;
        chunks.work(chunks.context, begin, std::min(chunks.n, begin + chunks.chunk));
      }
    } catch (...) {
      chunks.next.store(chunks.n,
                        std::memory_order_relaxed);  // the others stop at their next chunk
      throw;
    }
  }
};

}  // namespace

void BatchPool::Run(std::size_t n, int threads, Work work, void *context) {
  const std::size_t parts = std::min<std::size_t>(static_cast<std::size_t>(ResolveThreads(threads)),
                                                  std::max<std::size_t>(1, n / kMinPartPoints));
  if (parts <= 1) {
    if (n > 0)
      work(context, 0, n);
    return;
  }
  Chunks chunks;
  chunks.work = work;
  chunks.context = context;
  chunks.n = n;
  const std::size_t even = (n + parts * kChunksPerThread - 1) / (parts * kChunksPerThread);
  chunks.chunk = (std::clamp(even, kMinChunk, kMaxChunk) + kChunkAlignment - 1) / kChunkAlignment *
                 kChunkAlignment;
  Job job;
  job.body = &Chunks::Take;
  job.context = &chunks;
  RunJob(job, static_cast<int>(parts) - 1);
}

void BatchPool::RunSeats(int threads, SeatWork work, void *context) {
  Job job;
  job.body = work;
  job.context = context;
  RunJob(job, ResolveThreads(threads) - 1);
}

int BatchPool::StartedThreads() {
  return Shared().Started();
}

namespace {

// The finite results of `batch(begin, end)` over the parts BatchPool::Run cuts n into, added up.
template <typename Batch>
std::size_t FiniteInParts(std::size_t n, int threads, Batch batch) {
  std::atomic<std::size_t> finite{0};
  BatchPool::Run(n, threads, [&](std::size_t begin, std::size_t end) {
    finite.fetch_add(batch(begin, end), std::memory_order_relaxed);
  });
  return finite.load();
}

}  // namespace

std::size_t ParallelForward(const Projection &projection, std::size_t n, const double *lat,
                            const double *lon, double *x, double *y, int threads) {
  return FiniteInParts(n, threads, [&](std::size_t begin, std::size_t end) {
    return projection.Forward(end - begin, lat + begin, lon + begin, x + begin, y + begin);
  });
}

std::size_t ParallelInverse(const Projection &projection, std::size_t n, const double *x,
                            const double *y, double *lat, double *lon, int threads) {
  return FiniteInParts(n, threads, [&](std::size_t begin, std::size_t end) {
    return projection.Inverse(end - begin, x + begin, y + begin, lat + begin, lon + begin);
  });
}

}  // namespace Varn
