#ifndef VARN_TOOLS_ORDEREDWORKERS_H
#define VARN_TOOLS_ORDEREDWORKERS_H

#include <cstddef>
#include <functional>
#include <vector>

#include "BlockReader.h"
#include "LineBlock.h"
#include "LineConverter.h"

namespace varnproj {

/**
 * Converts the blocks that a reader gives on the host's thread pool
 * (Varn::BatchPool::RunSeats), one seat for each converter (each converter
 * serves its own seat), with at most kBlocksPerThread blocks a seat in
 * flight, and hands each converted piece to `write` in input order, on the
 * calling thread. The calling thread reads, writes and, while it waits for
 * the oldest piece, converts pieces itself, so that any count of pool
 * threads, none included, does the work. A block whose output reached
 * `budget` before its end goes back for its next piece, so that the text
 * held stays bounded by the blocks in flight. `write` returns false to stop
 * reading (the pieces already in flight are still handed over, to keep the
 * order and the line count). With `streaming` (a pipe or a terminal), the
 * pieces converted are written before a read that would wait for more
 * input. An exception of a conversion (an allocation failure), on any
 * thread, or of `write` stops the work and is raised here, after every seat
 * has finished; a conversion's is raised when its piece is the oldest, after
 * the pieces before it are written.
 */
class OrderedWorkers {
 public:
  static constexpr size_t kBlocksPerThread = 2;
  using Write = std::function<bool(LineBlock &)>;

  static void Run(BlockReader &reader, const std::vector<const LineConverter *> &converters,
                  size_t budget, bool streaming, const Write &write);
};

}  // namespace varnproj

#endif
