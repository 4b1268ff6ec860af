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
 * Converts the blocks that a reader gives on worker threads, one for each
 * converter (each converter serves its own thread), with at most
 * kBlocksPerThread blocks a thread in flight, and hands each converted piece
 * to `write` in input order, on the calling thread. A block whose output
 * reached `budget` before its end goes back to the workers for its next
 * piece, so that the text held stays bounded by the blocks in flight.
 * `write` returns false to stop reading (the pieces already in flight are
 * still handed over, to keep the order and the line count). With `streaming`
 * (a pipe or a terminal), the pieces converted are written before a read that
 * would wait for more input. An exception of a worker (an allocation failure)
 * or of the calling thread stops the workers and is raised here, after they
 * have finished. The system may give fewer threads than converters: those it
 * gives do the work (none at all raises std::system_error).
 */
class OrderedWorkers {
 public:
  static constexpr size_t kBlocksPerThread = 4;
  using Write = std::function<bool(LineBlock &)>;

  static void Run(BlockReader &reader, const std::vector<const LineConverter *> &converters,
                  size_t budget, bool streaming, const Write &write);
};

}  // namespace varnproj

#endif
