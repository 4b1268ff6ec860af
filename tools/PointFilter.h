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
 * are copied; a line that cannot be converted is written as "*\t*" with its
 * further fields, and its line number and reason go to the error stream.
 * Memory stays bounded by the longest accepted line (kMaxLine).
 */
class PointFilter {
 public:
  static constexpr size_t kMaxLine = size_t{64} * 1024;

  enum Direction { Forward, Inverse };
  enum Result { AllConverted = 0, SomeFailed = 1, OutputFailed = 2 };

  /** precision 0: shortest round-trip text; 1 to 17: `%.<N>g`. */
  PointFilter(Varn::Projection &projection, Direction direction, int precision);

  /** Reads `in` to its end. */
  Result Run(std::FILE *in, std::FILE *out, std::FILE *err);

 private:
  // Handles one line (without its line break); false when a point failed.
  bool Line(const char *begin, const char *end, long number, std::string &output, std::FILE *err);

  Varn::Projection &projection;
  Direction direction;
  int precision;
};

}  // namespace varnproj

#endif
