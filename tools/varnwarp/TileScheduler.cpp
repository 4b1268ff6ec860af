#include "TileScheduler.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>

#include "BatchPool.h"

namespace varnwarp {

namespace {

// The most bytes of finished tiles a thread holds while the sink is busy (one tile at least).
constexpr std::size_t kHeldBytes = 4U << 20;

}  // namespace

void TileScheduler::Run(const TileLayout &layout, int threads,
                        const std::function<Worker()> &makeWorker, const Sink &sink,
                        const Progress &progress) {
  const long long width = layout.width, height = layout.height;
  const int tileWidth = layout.tileWidth, tileHeight = layout.tileHeight;
  const int groupBands = std::max(1, std::min(layout.groupBands, layout.bands));
  const long long groups = (layout.bands + groupBands - 1) / groupBands;
  const long long across = (width + tileWidth - 1) / tileWidth;
  const long long down = (height + tileHeight - 1) / tileHeight;
  const long long total = across * down * groups;
  if (total <= 0)
    return;
  if (threads < 1)
    threads = 1;
  if (static_cast<long long>(threads) > total)
    threads = static_cast<int>(total);
  // Each thread starts on its own run of consecutive tiles (neighbours read the same source
  // blocks, which its reader then decodes once) and, when that is done, takes tiles from
  // the front of the others' runs; each run's counter hands every tile out once.
  struct Share {
    std::atomic<long long> next{0};
    long long end = 0;
  };
  std::vector<Share> runs(static_cast<std::size_t>(threads));
  for (int t = 0; t < threads; ++t) {
    runs[static_cast<std::size_t>(t)].next.store(total * t / threads);
    runs[static_cast<std::size_t>(t)].end = total * (t + 1) / threads;
  }
  std::atomic<bool> stop{false};
  std::mutex lock;
  long long done = 0;
  std::string failure;

  auto body = [&](int own) {
    try {
      Worker worker = makeWorker();
      // Tiles computed and not yet given to the sink, oldest first, and buffers to reuse.
      std::vector<std::pair<Tile, std::vector<unsigned char>>> held;
      std::vector<std::vector<unsigned char>> spare;
      std::size_t heldBytes = 0;
      // Gives the held tiles to the sink, in the order they were computed.
      auto hand = [&](std::unique_lock<std::mutex> &guard) {
        for (auto &finished : held) {
          if (stop.load())
            return false;
          sink(finished.first, finished.second);
          ++done;
          if (progress)
            progress(done, total);
        }
        guard.unlock();
        for (auto &finished : held)
          spare.push_back(std::move(finished.second));
        held.clear();
        heldBytes = 0;
        return true;
      };
      int from = own;  // the run being taken from
      for (;;) {
        if (stop.load())
          return;
        Share &run = runs[static_cast<std::size_t>(from)];
        const long long index = run.next.fetch_add(1);
        if (index >= run.end) {
          from = (from + 1) % threads;
          if (from != own)
            continue;
          if (!held.empty()) {  // every run handed out: the last held tiles
            std::unique_lock<std::mutex> guard(lock);
            hand(guard);
          }
          return;
        }
        // A tile's groups one after the other: they read the same source window.
        const long long place = index / groups;
        Tile tile;
        tile.x0 = (place % across) * tileWidth;
        tile.y0 = (place / across) * tileHeight;
        tile.firstBand = static_cast<int>(index % groups) * groupBands;
        tile.bandCount = std::min(groupBands, layout.bands - tile.firstBand);
        tile.width = static_cast<int>(std::min<long long>(tileWidth, width - tile.x0));
        tile.height = static_cast<int>(std::min<long long>(tileHeight, height - tile.y0));
        std::vector<unsigned char> values;
        if (!spare.empty()) {
          values = std::move(spare.back());
          spare.pop_back();
        }
        worker(tile, values);
        heldBytes += values.size();
        held.emplace_back(tile, std::move(values));
        // While another thread is in the sink (GDAL writing the file's header at the first
        // block, or waiting for its compression threads), this one goes on to its next tile,
        // holding at most kHeldBytes of finished ones.
        std::unique_lock<std::mutex> guard(lock, std::defer_lock);
        if (heldBytes < kHeldBytes) {
          if (!guard.try_lock())
            continue;
        } else {
          guard.lock();
        }
        if (!hand(guard))
          return;
      }
    } catch (const std::bad_alloc &) {
      std::lock_guard<std::mutex> guard(lock);
      if (failure.empty())
        failure = "not enough memory to warp a tile of " + std::to_string(tileWidth) + " x " +
                  std::to_string(tileHeight) + " pixels and " + std::to_string(groupBands) +
                  " bands";
      stop.store(true);
    } catch (const std::exception &e) {
      std::lock_guard<std::mutex> guard(lock);
      if (failure.empty())
        failure = e.what();
      stop.store(true);
    }
  };

  // On the process's pool: seat 0 is this thread; a seat that starts late (or not at all)
  // finds the runs taken by the others.
  Varn::BatchPool::RunSeats(threads, body);
  if (!failure.empty())
    throw std::runtime_error(failure);
}

}  // namespace varnwarp
