#include "OrderedWorkers.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace varnproj {

namespace {

// The queue between the reading thread and the workers; stops and joins them when it goes.
class WorkQueue {
 public:
  WorkQueue(const std::vector<const LineConverter *> &converters, size_t budget) {
    workers.reserve(converters.size());
    for (const LineConverter *converter : converters) {
      try {
        workers.emplace_back([this, converter, budget] { Work(*converter, budget); });
      } catch (const std::system_error &) {
        if (workers.empty())
          throw;
        break;
      }
    }
  }
  WorkQueue(const WorkQueue &) = delete;
  WorkQueue &operator=(const WorkQueue &) = delete;
  ~WorkQueue() {
    {
      const std::lock_guard<std::mutex> lock(mutex);
      stop = true;
      todo.clear();
    }
    workReady.notify_all();
    for (std::thread &t : workers)
      t.join();
  }

  /** Hands the block's next piece to a worker; `first`: before the others waiting. */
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

  /** Waits until the block's piece is converted; raises what stopped its conversion. */
  void Wait(LineBlock *block) {
    std::unique_lock<std::mutex> lock(mutex);
    blockDone.wait(lock, [&] { return block->done; });
    if (block->error)
      std::rethrow_exception(block->error);
  }

 private:
  void Work(const LineConverter &converter, size_t budget) {
    for (;;) {
      LineBlock *block = nullptr;
      {
        std::unique_lock<std::mutex> lock(mutex);
        workReady.wait(lock, [&] { return stop || !todo.empty(); });
        if (todo.empty())
          return;
        block = todo.front();
        todo.pop_front();
      }
      std::exception_ptr error;
      try {
        converter.Convert(*block, budget);
      } catch (...) {
        error = std::current_exception();
      }
      {
        const std::lock_guard<std::mutex> lock(mutex);
        block->error = error;
        block->done = true;
      }
      blockDone.notify_all();
    }
  }

  std::mutex mutex;
  std::condition_variable workReady, blockDone;
  std::deque<LineBlock *> todo;
  bool stop = false;
  std::vector<std::thread> workers;
};

}  // namespace

void OrderedWorkers::Run(BlockReader &reader, const std::vector<const LineConverter *> &converters,
                         size_t budget, bool streaming, const Write &write) {
  std::vector<std::unique_ptr<LineBlock>> blocks(converters.size() * kBlocksPerThread);
  for (auto &b : blocks)
    b = std::make_unique<LineBlock>(reader.Capacity());
  std::deque<LineBlock *> inFlight, free;
  for (auto &b : blocks)
    free.push_back(b.get());
  WorkQueue queue(converters, budget);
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
    queue.Wait(oldest);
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

}  // namespace varnproj
