#ifndef VARN_TOOLS_WARP_TILESCHEDULER_H
#define VARN_TOOLS_WARP_TILESCHEDULER_H

#include <functional>
#include <vector>

#include "TileWarper.h"

namespace varnwarp {

/** How a grid of `bands` bands is cut: tiles of a size, each in groups of bands. */
struct TileLayout {
  long long width = 0, height = 0;
  int tileWidth = 256, tileHeight = 256;
  int bands = 1;
  int groupBands = 1;  ///< bands a tile computes at once (the last group may have fewer)
};

/**
 * Runs a grid's tiles on `threads` threads (this one and threads of the
 * process's pool, Varn::BatchPool::RunSeats); a tile of several band groups
 * is one task per group (Tile::firstBand, bandCount). Each thread makes its own
 * worker with `makeWorker` (in that thread) and computes tiles taken in
 * row order, first from a run of consecutive tiles of its own, then from
 * the others' runs; each finished tile goes to `sink`, one at a time (the sink
 * needs no lock of its own), and then to `progress` with the count done. A
 * thread that finds the sink busy goes on to its next tile, holding up to
 * 4 MB of finished tiles (one at least, of any size), which it gives to the
 * sink in the order it computed them once the sink is free.
 * The first exception of any thread stops the others and is raised again
 * here, as std::runtime_error with its message.
 */
class TileScheduler {
 public:
  /** Computes a tile into the bytes that the sink writes. */
  using Worker = std::function<void(const Tile &, std::vector<unsigned char> &)>;
  using Sink = std::function<void(const Tile &, const std::vector<unsigned char> &)>;
  using Progress = std::function<void(long long done, long long total)>;

  static void Run(const TileLayout &layout, int threads, const std::function<Worker()> &makeWorker,
                  const Sink &sink, const Progress &progress);
};

}  // namespace varnwarp

#endif
