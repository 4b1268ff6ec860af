#ifndef VARN_TOOLS_POINTFILTER_H
#define VARN_TOOLS_POINTFILTER_H

#include <cstdio>
#include <string>
#include <vector>

#include "NumberFormat.h"
#include "Projection.h"

namespace varnproj {

/** How the points of a line are read and written. */
struct LineStyle {
  enum Direction { Forward, Inverse } direction = Forward;
  bool swapInput = false;       ///< longitude first (forward), y first (inverse)
  bool swapOutput = false;      ///< the two results in the other order
  bool echo = false;            ///< the two input fields, as written, before the results
  bool factors = false;         ///< the ground point's five scale factors after the results
  char comment = '#';           ///< lines whose first non-blank character this is are copied
  std::string errorText = "*";  ///< written for each result of a point not converted
  NumberFormat format;
};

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
 * The input is cut into blocks at line ends. With one projection the blocks
 * are converted as they are read, and an input that is not a regular file is
 * written block by block as it arrives (interactive use streams line by line).
 * With several (one for each thread; they must not be used elsewhere during
 * Run) the blocks are converted on worker threads, at most kBlocksPerThread a
 * thread in flight, and written in order. Memory stays bounded by the block
 * size and the longest accepted line (kMaxLine).
 */
class PointFilter {
 public:
  static constexpr size_t kMaxLine = size_t{64} * 1024;
  static constexpr size_t kBlocksPerThread = 4;
  /** The size of a block read for the worker threads (a single thread reads smaller ones). */
  static constexpr size_t kThreadBlock = size_t{1} << 19;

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
