#include "OrderedWorkers.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>

#include "BatchPool.h"

namespace varnproj {

namespace {

// The pieces waiting for a converter, shared by the calling thread's seat
// and the pool's; Stop ends the pool's seats.
class WorkQueue {
 public:
  explicit WorkQueue(size_t budget) : budget(budget) {}

  /** Hands the block's next piece over; `first`: before the others waiting. */
  void Submit(LineBlock *block, bool first = false) {
    {
      const std::lock_guard<std::mutex> lock(mutex);
      block->done = false;
      if (first)
        todo.push_front(block);
      else
        todo.push_back(block);
    }
    workReady.notify_one();
  }

  /**
   * Waits until the block's piece is converted, converting waiting pieces
   * with `converter` meanwhile; raises what stopped the piece's conversion.
   */
  void Wait(LineBlock *block, const LineConverter &converter) {
    std::unique_lock<std::mutex> lock(mutex);
    while (!block->done) {
      if (todo.empty()) {
        blockDone.wait(lock);
        continue;
      }
      LineBlock *next = todo.front();
      todo.pop_front();
      lock.unlock();
      ConvertPiece(converter, *next);
      lock.lock();
      next->done = true;
    }
    if (block->error)
      std::rethrow_exception(block->error);
  }

  /** A pool seat: converts pieces with `converter` until Stop. */
  void Work(const LineConverter &converter) {
    for (;;) {
      LineBlock *block = nullptr;
      {
        std::unique_lock<std::mutex> lock(mutex);
        workReady.wait(lock, [&] { return stop || !todo.empty(); });
        if (stop)
          return;
        block = todo.front();
        todo.pop_front();
      }
      ConvertPiece(converter, *block);
      {
        const std::lock_guard<std::mutex> lock(mutex);
        block->done = true;
      }
      blockDone.notify_one();
    }
  }

  /** Ends the pool's seats, the pieces waiting dropped. */
  void Stop() {
    {
      const std::lock_guard<std::mutex> lock(mutex);
      stop = true;
      todo.clear();
    }
    workReady.notify_all();
  }

 private:
  // The block's next piece; what stops it is kept for the calling thread.
  void ConvertPiece(const LineConverter &converter, LineBlock &block) const {
    block.error = nullptr;
    try {
      converter.Convert(block, budget);
    } catch (...) {
      block.error = std::current_exception();
    }
  }

  const size_t budget;
  std::mutex mutex;
  std::condition_variable workReady, blockDone;
  std::deque<LineBlock *> todo;
  bool stop = false;
};

// Stops the queue when the calling thread's seat ends, by a return or an exception.
struct StopWhenDone {
  WorkQueue &queue;
  ~StopWhenDone() { queue.Stop(); }
};

// The calling thread's seat: reads blocks, hands their pieces over, writes them in order.
void ReadAndWrite(BlockReader &reader, WorkQueue &queue, const LineConverter &converter,
                  const std::vector<std::unique_ptr<LineBlock>> &blocks, bool streaming,
                  const OrderedWorkers::Write &write) {
  std::deque<LineBlock *> inFlight, free;
  for (auto &b : blocks)
    free.push_back(b.get());
  bool inputLeft = true;
  bool stopped = false;  // by a write failure
  while (inputLeft || !inFlight.empty()) {
    // A pipe or a terminal: pieces already converted are written before a
    // read that would wait for more input.
    while (inputLeft && !free.empty() && (!streaming || inFlight.empty() || reader.Ready())) {
      LineBlock *block = free.front();
      if (!reader.Next(*block)) {
        inputLeft = false;
        break;
      }
      free.pop_front();
      inFlight.push_back(block);
      queue.Submit(block);
    }
    if (inFlight.empty())
      break;
    LineBlock *oldest = inFlight.front();
    queue.Wait(oldest, converter);
    if (!write(*oldest))
      inputLeft = false, stopped = true;
    if (oldest->Unfinished() && !stopped) {
      queue.Submit(oldest, true);  // its next piece, still the oldest
    } else {
      inFlight.pop_front();
      free.push_back(oldest);
    }
  }
}

}  // namespace

void OrderedWorkers::Run(BlockReader &reader, const std::vector<const LineConverter *> &converters,
                         size_t budget, bool streaming, const Write &write) {
  // The blocks outlive every seat: a pool seat may still hold one when the
  // calling thread's seat is left by an exception.
  std::vector<std::unique_ptr<LineBlock>> blocks(converters.size() * kBlocksPerThread);
  for (auto &b : blocks)
    b = std::make_unique<LineBlock>(reader.Capacity());
  WorkQueue queue(budget);
  Varn::BatchPool::RunSeats(static_cast<int>(converters.size()), [&](int seat) {
    if (seat == 0) {
      const StopWhenDone stop{queue};
      ReadAndWrite(reader, queue, *converters.front(), blocks, streaming, write);
    } else {
      queue.Work(*converters[static_cast<size_t>(seat)]);
    }
  });
}

}  // namespace varnproj
