#include "BatchPool.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "ThreadCount.h"

namespace Varn {

namespace {

// Chunks: about four a thread, from 4096 to 65,536 points (a chunk's
// arrays stay within the cache of one core), a multiple of 64.
constexpr std::size_t kMinChunk = 4096;
constexpr std::size_t kMaxChunk = 65536;
constexpr std::size_t kChunksPerThread = 4;
constexpr std::size_t kChunkAlignment = 64;

// One call's work, shared by the threads that take part in it.
struct Job {
  BatchPool::Work work = nullptr;
  void *context = nullptr;
  std::size_t n = 0;
  std::size_t chunk = 0;
  std::atomic<std::size_t> next{0};
  std::mutex failureLock;
  std::exception_ptr failure;

  void RunChunks() {
    try {
      for (;;) {
        const std::size_t begin = next.fetch_add(chunk, std::memory_order_relaxed);
        if (begin >= n)
          return;
        work(context, begin, std::min(n, begin + chunk));
      }
    } catch (...) {
      const std::lock_guard<std::mutex> hold(failureLock);
      if (!failure)
        failure = std::current_exception();
      next.store(n, std::memory_order_relaxed);  // the others stop at their next chunk
    }
  }
};

// Whether the current thread is one of a pool's own.
thread_local bool tPoolThread = false;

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
    // One call at a time; a call from a pool thread (work that itself calls
    // Run) would wait for itself, so it runs alone.
    if (tPoolThread) {
      job.RunChunks();
      return;
    }
    const std::lock_guard<std::mutex> turn(turn_);
    {
      std::unique_lock<std::mutex> hold(lock_);
      helpers = Grow(helpers);
      job_ = &job;
      seats_ = helpers;
      ++generation_;
    }
    wake_.notify_all();
    job.RunChunks();
    std::unique_lock<std::mutex> hold(lock_);
    seats_ = 0;  // a thread that wakes only now finds nothing to do
    done_.wait(hold, [this] { return running_ == 0; });
    job_ = nullptr;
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
    tPoolThread = true;
    unsigned long seen = 0;
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
      wake_.wait(hold, [&] { return generation_ != seen && seats_ > 0; });
      seen = generation_;
      --seats_;
      ++running_;
      Job *job = job_;
      hold.unlock();
      job->RunChunks();
      hold.lock();
      if (--running_ == 0)
        done_.notify_all();
    }
  }

  const pid_t pid_;
  std::mutex turn_;  // held by the call in progress
  std::mutex lock_;  // guards what follows
  std::condition_variable wake_, done_;
  std::vector<std::thread> threads_;
  Job *job_ = nullptr;
  unsigned long generation_ = 0;
  int seats_ = 0;
  int running_ = 0;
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

}  // namespace

void BatchPool::Run(std::size_t n, int threads, Work work, void *context) {
  const std::size_t parts = std::min<std::size_t>(static_cast<std::size_t>(ResolveThreads(threads)),
                                                  std::max<std::size_t>(1, n / kMinPartPoints));
  if (parts <= 1) {
    if (n > 0)
      work(context, 0, n);
    return;
  }
  Job job;
  job.work = work;
  job.context = context;
  job.n = n;
  const std::size_t even = (n + parts * kChunksPerThread - 1) / (parts * kChunksPerThread);
  job.chunk = (std::clamp(even, kMinChunk, kMaxChunk) + kChunkAlignment - 1) / kChunkAlignment *
              kChunkAlignment;
  Shared().Run(job, static_cast<int>(parts) - 1);
  if (job.failure)
    std::rethrow_exception(job.failure);
}

int BatchPool::StartedThreads() {
  return Shared().Started();
}

namespace {

// The finite results of `batch(begin, end)` over the parts BatchPool::Run cuts n into, added up.
template <typename Batch>
std::size_t FiniteInParts(std::size_t n, int threads, Batch batch) {
  std::atomic<std::size_t> finite{0};
  BatchPool::Run(n, threads,
                 [&](std::size_t begin, std::size_t end) { finite += batch(begin, end); });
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
