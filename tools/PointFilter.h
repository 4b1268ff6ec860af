#ifndef VARN_TOOLS_POINTFILTER_H
#define VARN_TOOLS_POINTFILTER_H

#include <cstdio>
#include <string>

#include "Projection.h"

namespace varnproj {

/**
 * Streams points from one file to another through a projection, one output
 * line for each input line. Forward: latitude and longitude in, x and y out;
 * inverse: x and y in, latitude and longitude out. Blank lines and comments
 * are copied; a line that cannot be converted (not two numbers, a ground point
 * outside Varn::IsAcceptedGroundPoint, an error of the projection, or a result
 * that is not finite) is written as "*\t*" with its further fields, and its
 * line number and reason go to the error stream. Memory stays bounded by the
 * longest accepted line (kMaxLine).
 */
class PointFilter {
 public:
  static constexpr size_t kMaxLine = size_t{64} * 1024;

  enum Direction { Forward, Inverse };
  enum Result {
    AllConverted,  ///< every point line was converted
    SomeFailed,    ///< some point lines came out as "*"
    ReadFailed,    ///< the input could not be read to its end; what was read is written
    WriteFailed    ///< the output could not be written
  };

  /** precision 0: shortest round-trip text; 1 to 17: `%.<N>g`. */
  PointFilter(Varn::Projection &projection, Direction direction, int precision);

  /**
   * Reads `in` to its end. Writes nothing about reading or writing failures:
   * the caller reports ReadFailed and WriteFailed, with IoError()'s errno.
   */
  Result Run(std::FILE *in, std::FILE *out, std::FILE *err);

  /** The errno of the failure that Run reported as ReadFailed or WriteFailed. */
  int IoError() const { return ioError; }

 private:
  // Handles one line (without its line break); false when a point failed.
  bool Line(const char *begin, const char *end, long number, std::string &output, std::FILE *err);

  Varn::Projection &projection;
  Direction direction;
  int precision;
  int ioError = 0;
};

}  // namespace varnproj

#endif
