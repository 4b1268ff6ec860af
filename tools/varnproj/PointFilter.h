#ifndef VARN_TOOLS_POINTFILTER_H
#define VARN_TOOLS_POINTFILTER_H

#include <cstdio>
#include <string>
#include <vector>

#include "LineStyle.h"
#include "Projection.h"

namespace varnproj {

/**
 * Streams points from one file to another through a projection, one output
 * line for each input line, in input order. Forward: latitude and longitude
 * in, x and y out; inverse: x and y in, latitude and longitude out. Blank
 * lines and comments are copied; a line that cannot be converted (not two
 * numbers, a ground point outside Varn::IsAcceptedGroundPoint, an error of the
 * projection, or a result that is not finite) is written with the error text
 * for each result and its further fields, and its line number and reason go
 * to the error stream.
 *
 * The input is cut into blocks at line ends (BlockReader), converted in
 * pieces of at most about kOutputBudget bytes of output (LineConverter). With
 * one projection the blocks are converted as they are read, and an input that
 * is not a regular file is written piece by piece as it arrives (interactive
 * use streams line by line). With several (one for each thread; they must not
 * be used elsewhere during Run) the blocks are converted on the host's thread
 * pool (OrderedWorkers) and written in order. Memory stays bounded by the blocks
 * in flight, each holding its input (a chunk and the longest accepted line,
 * kMaxLine) and at most kOutputBudget bytes of output besides one line's,
 * however much longer the output is than the input; the chunk read shrinks
 * when the output runs longer than the input, so that pieces stay whole.
 */
class PointFilter {
 public:
  static constexpr size_t kMaxLine = size_t{64} * 1024;
  /**
   * The size of a block read for the pool's threads (half a single thread's):
   * a block's input and output stay in a core's own cache, and the blocks in
   * flight (OrderedWorkers::kBlocksPerThread a thread) hold about a
   * megabyte on 7 threads.
   */
  static constexpr size_t kThreadBlock = size_t{1} << 15;
  /** The input that is worth one more thread (ModeRunner's thread count). */
  static constexpr size_t kBytesPerThread = size_t{1} << 19;
  /** The output a block holds at once, besides the line that reaches it. */
  static constexpr size_t kOutputBudget = size_t{2} << 20;

  enum Result {
    AllConverted,  ///< every point line was converted
    SomeFailed,    ///< some point lines were not
    ReadFailed,    ///< the input could not be read to its end; what was read is written
    WriteFailed    ///< the output could not be written
  };

  PointFilter(std::vector<Varn::Projection *> projections, LineStyle style);

  /**
   * Reads `in` to its end. `source` names the input in messages ("pts.txt:4:
   * ..."); empty gives "line 4: ...". Writes nothing about reading or writing
   * failures: the caller reports ReadFailed and WriteFailed, with IoError().
   * An allocation failure, on any thread, is raised as std::bad_alloc after
   * every worker has stopped.
   */
  Result Run(std::FILE *in, std::FILE *out, std::FILE *err, const std::string &source = "");

  /** The errno of the failure that Run reported as ReadFailed or WriteFailed. */
  int IoError() const { return ioError; }

 private:
  std::vector<Varn::Projection *> projections;
  LineStyle style;
  int ioError = 0;
};

}  // namespace varnproj

#endif
