#include "BlockReader.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "PointFilter.h"

namespace varnproj {

namespace {

const char *LastNewline(const char *p, size_t size) {
  for (size_t i = size; i > 0; --i) {
    if (p[i - 1] == '\n')
      return p + i - 1;
  }
  return nullptr;
}

}  // namespace

BlockReader::BlockReader(std::FILE *in, size_t largest, size_t first)
    : in(in), fd(fileno(in)), largest(largest), chunk(std::min(first, largest)) {}

size_t BlockReader::Capacity() const {
  return largest + PointFilter::kMaxLine + 1;
}

void BlockReader::SetChunk(size_t size) {
  chunk = std::clamp(size, std::min<size_t>(4096, largest), largest);
}

bool BlockReader::Next(LineBlock &block) {
  char *buffer = block.storage.get();
  block.overlongTail = false;
  block.begin = 0;
  std::memcpy(buffer, tail.data(), tail.size());
  size_t size = tail.size();
  tail.clear();
  for (;;) {
    if (atEnd) {
      if (size == 0 || skipping || error != 0)
        return false;
      block.size = size;  // the last line, without its line break
      return true;
    }
    const long got = ReadSome(buffer + size, std::min(chunk, block.capacity - size));
    if (got < 0) {
      error = errno != 0 ? errno : EIO;
      atEnd = true;
      size = 0;  // a line that the error cut off is not known whole: dropped
      continue;
    }
    if (got == 0) {
      atEnd = true;
      continue;
    }
    size += static_cast<size_t>(got);
    if (skipping) {
      // Inside an overlong line (size started at 0): drop it up to its line break.
      const char *newline = static_cast<const char *>(std::memchr(buffer, '\n', size));
      if (newline == nullptr) {
        size = 0;
        continue;
      }
      skipping = false;
      const size_t after = static_cast<size_t>(newline - buffer) + 1;
      std::memmove(buffer, buffer + after, size - after);
      size -= after;
    }
    const char *last = LastNewline(buffer, size);
    const size_t whole = last ? static_cast<size_t>(last - buffer) + 1 : 0;
    size_t rest = size - whole;
    if (rest > PointFilter::kMaxLine) {
      // Too long: one failed line, the rest of it dropped up to its line break.
      block.overlongTail = true;
      skipping = true;
      rest = 0;
    } else if (whole == 0) {
      continue;  // no line break yet
    }
    tail.assign(buffer + whole, rest);
    block.size = whole;
    return true;
  }
}

bool BlockReader::Ready() const {
  if (fd < 0 || atEnd)
    return true;
  pollfd ready{fd, POLLIN, 0};
  return ::poll(&ready, 1, 0) != 0;
}

// What one read gives: from the descriptor where there is one (a pipe or a
// terminal gives what has arrived), else from the stream.
long BlockReader::ReadSome(char *to, size_t size) {
  errno = 0;
  if (fd >= 0) {
    for (;;) {
      const ssize_t n = ::read(fd, to, size);
      if (n >= 0 || errno != EINTR)
        return static_cast<long>(n);
    }
  }
  const size_t n = std::fread(to, 1, size, in);
  if (n == 0 && std::ferror(in))
    return -1;
  return static_cast<long>(n);
}

}  // namespace varnproj
