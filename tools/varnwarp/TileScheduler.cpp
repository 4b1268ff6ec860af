#include "TileScheduler.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>

#include "BatchPool.h"

namespace varnwarp {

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
      std::vector<unsigned char> values;
      int from = own;  // the run being taken from
      for (;;) {
        if (stop.load())
          return;
        Share &run = runs[static_cast<std::size_t>(from)];
        const long long index = run.next.fetch_add(1);
        if (index >= run.end) {
          from = (from + 1) % threads;
          if (from == own)
            return;  // every run handed out
          continue;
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
        worker(tile, values);
        std::lock_guard<std::mutex> guard(lock);
        if (stop.load())
          return;
        sink(tile, values);
        ++done;
        if (progress)
          progress(done, total);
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
