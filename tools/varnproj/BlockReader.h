#ifndef VARN_TOOLS_BLOCKREADER_H
#define VARN_TOOLS_BLOCKREADER_H

#include <cstddef>
#include <cstdio>
#include <string>

#include "LineBlock.h"

namespace varnproj {

/**
 * Cuts an input into blocks of whole lines, reading at most a chunk of bytes
 * into a block besides the line the last block did not hold. A line longer
 * than PointFilter::kMaxLine is not kept: the block before it is marked with
 * an overlong tail and the line is skipped to its line break. A pipe or a
 * terminal gives what has arrived; a read error ends the input (Error()),
 * and the line it cut off is dropped.
 */
class BlockReader {
 public:
  /** Blocks are made for `largest` bytes a chunk; the first ones read `first` (at most that). */
  BlockReader(std::FILE *in, size_t largest, size_t first);

  /** The capacity a block needs. */
  size_t Capacity() const;

  /** Reads at most `chunk` bytes a block from now on (from 4 KiB to the first chunk). */
  void SetChunk(size_t chunk);

  /** The next block, from its start; false at the end of the input or after a read error. */
  bool Next(LineBlock &block);

  /** The errno of the read error that ended the input, or 0. */
  int Error() const { return error; }

  /** Whether a read would not wait: input has arrived, or the input is a file or a stream. */
  bool Ready() const;

 private:
  long ReadSome(char *to, size_t size);

  std::FILE *in;
  int fd;
  size_t largest;  // the chunk blocks are made for
  size_t chunk;
  std::string tail;  // the start of a line that the last block did not hold
  bool skipping = false;
  bool atEnd = false;
  int error = 0;
};

}  // namespace varnproj

#endif
