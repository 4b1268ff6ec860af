#include "PointFilter.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "EscapedText.h"
#include "GroundPoint.h"
#include "LineFields.h"
#include "ScaleFactors.h"
#include "vException.h"

namespace varnproj {

namespace {

// The converted text of a block. Room is made once a line, for the most that
// line can give (Converter::LineRoom); the line's pieces are then put down
// through a cursor without further checks.
class OutputText {
 public:
  void Clear() { used = 0; }
  /** Makes room for n more characters. */
  void Reserve(size_t n) {
    if (text.size() - used < n)
      text.resize(std::max(text.size() * 2, used + n));
    limit = used + n;
  }
  /** Stops the program if the pieces since the last Reserve went beyond its room. */
  void CheckRoom() const {
    if (used > limit)
      std::abort();
  }
  char *End() { return &text[0] + used; }
  void SetEnd(const char *end) { used = static_cast<size_t>(end - text.data()); }
  void Put(std::string_view piece) {
    std::memcpy(&text[used], piece.data(), piece.size());
    used += piece.size();
  }
  void Put(char c) { text[used++] = c; }
  const char *Data() const { return text.data(); }
  size_t Size() const { return used; }

 private:
  std::string text;
  size_t used = 0;
  size_t limit = 0;
};

// One block of whole lines, and what converting it gives.
struct Block {
  explicit Block(size_t capacity) : capacity(capacity), storage(new char[capacity]) {}
  size_t capacity;
  std::unique_ptr<char[]> storage;  // whole lines; the last one may lack its line break at the end
  size_t size = 0;
  bool overlongTail = false;  // followed by one line too long to keep
  OutputText output;
  long lines = 0;                                      // lines converted, the overlong one included
  std::vector<std::pair<long, std::string>> failures;  // (line within the block, from 0; why)
  bool failed = false;
  bool done = false;
};

// What converts lines: one projection, the style, the input's name.
class Converter {
 public:
  static constexpr int kFactors = 5;  // h, k, s, omega, gamma
  static constexpr int kResults = 2 + kFactors;

  Converter(Varn::Projection &projection, const LineStyle &style)
      : projection(projection),
        style(style),
        resultRoom(std::max(style.format.Room(), style.errorText.size()) + 1) {}

  void Convert(Block &block) const {
    block.output.Clear();
    block.failures.clear();
    block.failed = false;
    const char *p = block.storage.get();
    const char *end = p + block.size;
    long number = 0;
    while (p < end) {
      const char *newline = static_cast<const char *>(std::memchr(p, '\n', end - p));
      const char *lineEnd = newline ? newline : end;
      if (static_cast<size_t>(lineEnd - p) > PointFilter::kMaxLine) {
        TooLong(number, block);
      } else {
        const std::string_view line(p, static_cast<size_t>(lineEnd - p));
        block.output.Reserve(LineRoom(line));
        block.failed |= !Line(line, number, block);
        block.output.CheckRoom();
      }
      ++number;
      p = newline ? newline + 1 : end;
    }
    if (block.overlongTail)
      TooLong(number++, block);
    block.lines = number;
  }

 private:
  // The most a line can give: the line itself twice (the echoed fields and
  // the rest, or a copied line), each result or factor with its separator
  // (a number, or the error text), two more separators and the line break.
  size_t LineRoom(std::string_view line) const {
    return 2 * line.size() + kResults * resultRoom + 4;
  }

  static void Report(long line, std::string message, Block &block) {
    std::replace(message.begin(), message.end(), '\n', ';');
    block.failures.emplace_back(line, std::move(message));
  }

  // The echoed fields, when asked for.
  void Echo(const LineFields &fields, OutputText &output) const {
    if (style.echo) {
      output.Put(fields.firstText);
      output.Put('\t');
      output.Put(fields.secondText);
      output.Put('\t');
    }
  }

  // The line's further fields, after a tab, and the line break.
  static void EndLine(OutputText &output, std::string_view rest) {
    if (!rest.empty()) {
      output.Put('\t');
      output.Put(rest);
    }
    output.Put('\n');
  }

  // The error text for each result (and each factor with -S).
  void ErrorFields(OutputText &output) const {
    output.Put(style.errorText);
    output.Put('\t');
    output.Put(style.errorText);
    if (style.factors) {
      for (int i = 0; i < kFactors; ++i) {
        output.Put('\t');
        output.Put(style.errorText);
      }
    }
  }

  // One number at the output's end.
  void Number(double value, OutputText &output) const {
    output.SetEnd(style.format.Write(value, output.End()));
  }

  void Failed(const LineFields &fields, long number, const std::string &why, Block &block) const {
    Echo(fields, block.output);
    ErrorFields(block.output);
    EndLine(block.output, fields.rest);
    Report(number, why, block);
    block.failed = true;
  }

  void TooLong(long number, Block &block) const {
    block.output.Reserve(LineRoom(std::string_view()));
    ErrorFields(block.output);
    block.output.Put('\n');
    block.output.CheckRoom();
    Report(number, "line longer than " + std::to_string(PointFilter::kMaxLine) + " bytes", block);
    block.failed = true;
  }

  // One line (without its line break), with room made for it; false when a point failed.
  bool Line(std::string_view line, long number, Block &block) const {
    const LineFields fields = SplitLine(line, style.comment);
    if (fields.kind == LineFields::Copy) {
      block.output.Put(line);
      block.output.Put('\n');
      return true;
    }
    if (fields.kind == LineFields::Invalid) {
      Failed(fields, number,
             fields.bad.empty() ? std::string(fields.message)
                                : "[" + Varn::EscapedText(fields.bad) + "] " + fields.message,
             block);
      return false;
    }
    const bool forward = style.direction == LineStyle::Forward;
    const double first = style.swapInput ? fields.second : fields.first;
    const double second = style.swapInput ? fields.first : fields.second;
    if (forward) {
      const Varn::GroundPointFault fault = Varn::FindGroundPointFault(first, second);
      if (fault != Varn::GroundPointFault::None) {
        const std::string_view latitude = style.swapInput ? fields.secondText : fields.firstText;
        const std::string_view longitude = style.swapInput ? fields.firstText : fields.secondText;
        Failed(fields, number,
               fault == Varn::GroundPointFault::Latitude
                   ? "latitude [" + Varn::EscapedText(latitude) + "] is outside [-90, 90]"
                   : "longitude [" + Varn::EscapedText(longitude) + "] is not finite",
               block);
        return false;
      }
    }
    double a = 0.0;
    double b = 0.0;
    try {
      if (forward) {
        projection.SetGround(first, second);
        a = projection.XCoord();
        b = projection.YCoord();
      } else {
        projection.SetCoordinate(first, second);
        a = projection.Latitude();
        b = projection.Longitude();
      }
    } catch (const Varn::vException &e) {
      Failed(fields, number, e.what(), block);
      return false;
    }
    if (!std::isfinite(a) || !std::isfinite(b)) {
      Failed(fields, number,
             forward ? "the projection gives no finite x and y"
                     : "the projection gives no finite latitude and longitude",
             block);
      return false;
    }
    // -S: the factors at the ground point, read before they move the current point.
    Varn::Crs::ScaleFactors factors;
    const bool factorsGiven =
        style.factors && Varn::Crs::ComputeScaleFactors(projection, forward ? first : a,
                                                        forward ? second : b, factors);
    if (style.swapOutput)
      std::swap(a, b);
    OutputText &output = block.output;
    Echo(fields, output);
    Number(a, output);
    output.Put('\t');
    Number(b, output);
    if (factorsGiven) {
      for (double v : {factors.meridianScale, factors.parallelScale, factors.arealScale,
                       factors.angularDistortion, factors.meridianConvergence}) {
        output.Put('\t');
        Number(v, output);
      }
    } else if (style.factors) {
      // The point converted, but the map is not smooth enough around it (or
      // not finite) for derivatives: its results stay, its factors do not.
      for (int i = 0; i < kFactors; ++i) {
        output.Put('\t');
        output.Put(style.errorText);
      }
    }
    EndLine(output, fields.rest);
    if (style.factors && !factorsGiven) {
      Report(number, "no scale factors: the projection is not smooth enough around the point",
             block);
      return false;
    }
    return true;
  }

  Varn::Projection &projection;
  const LineStyle &style;
  size_t resultRoom;  // one result or factor and its separator
};

// Cuts the input into blocks of whole lines.
class BlockReader {
 public:
  BlockReader(std::FILE *in, size_t chunk) : in(in), fd(fileno(in)), chunk(chunk) {}

  /** The capacity a block needs. */
  size_t Capacity() const { return chunk + PointFilter::kMaxLine + 1; }

  /** The next block; false at the end of the input or after a read error. */
  bool Next(Block &block) {
    char *buffer = block.storage.get();
    block.overlongTail = false;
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

  int Error() const { return error; }

  /** Whether a read would not wait: input has arrived, or the input is a file or a stream. */
  bool Ready() const {
    if (fd < 0 || atEnd)
      return true;
    pollfd ready{fd, POLLIN, 0};
    return ::poll(&ready, 1, 0) != 0;
  }

 private:
  static const char *LastNewline(const char *p, size_t size) {
    for (size_t i = size; i > 0; --i) {
      if (p[i - 1] == '\n')
        return p + i - 1;
    }
    return nullptr;
  }

  // What one read gives: from the descriptor where there is one (a pipe or a
  // terminal gives what has arrived), else from the stream.
  long ReadSome(char *to, size_t size) {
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

  std::FILE *in;
  int fd;
  size_t chunk;
  std::string tail;  // the start of a line that the last block did not hold
  bool skipping = false;
  bool atEnd = false;
  int error = 0;
};

bool IsRegularFile(std::FILE *in) {
  struct stat s {};
  const int fd = fileno(in);
  return fd >= 0 && fstat(fd, &s) == 0 && S_ISREG(s.st_mode);
}

}  // namespace

PointFilter::PointFilter(std::vector<Varn::Projection *> projections, LineStyle style)
    : projections(std::move(projections)), style(std::move(style)) {}

PointFilter::Result PointFilter::Run(std::FILE *in, std::FILE *out, std::FILE *err,
                                     const std::string &source) {
  const size_t threads = std::max<size_t>(1, projections.size());
  const bool streaming = !IsRegularFile(in);
  BlockReader reader(in, threads > 1 ? kThreadBlock : size_t{1} << 16);
  bool failed = false;
  bool writeFailed = false;

  long firstLine = 1;  // of the next block to write
  std::string messages;
  auto write = [&](Block &block) {
    failed |= block.failed;
    messages.clear();
    for (const auto &[line, why] : block.failures) {
      messages += "varnproj: ";
      if (source.empty()) {
        messages += "line ";
      } else {
        messages += source;
        messages += ':';
      }
      messages += std::to_string(firstLine + line);
      messages += ": ";
      messages += why;
      messages += '\n';
    }
    firstLine += block.lines;
    if (!writeFailed) {
      errno = 0;
      if (std::fwrite(block.output.Data(), 1, block.output.Size(), out) != block.output.Size() ||
          (streaming && std::fflush(out) != 0)) {
        writeFailed = true;
        ioError = errno;
      }
    }
    std::fwrite(messages.data(), 1, messages.size(), err);
  };

  if (threads == 1) {
    const Converter converter(*projections.front(), style);
    Block block(reader.Capacity());
    while (!writeFailed && reader.Next(block)) {
      converter.Convert(block);
      write(block);
    }
  } else {
    std::mutex mutex;
    std::condition_variable workReady, blockDone;
    std::deque<Block *> todo;
    bool stop = false;
    std::vector<std::thread> workers;
    workers.reserve(threads);
    for (size_t i = 0; i < threads; ++i) {
      // The system may give fewer threads than asked for: the ones it gives do the work.
      try {
        workers.emplace_back([&, i] {
          const Converter converter(*projections[i], style);
          for (;;) {
            Block *block = nullptr;
            {
              std::unique_lock<std::mutex> lock(mutex);
              workReady.wait(lock, [&] { return stop || !todo.empty(); });
              if (todo.empty())
                return;
              block = todo.front();
              todo.pop_front();
            }
            converter.Convert(*block);
            {
              const std::lock_guard<std::mutex> lock(mutex);
              block->done = true;
            }
            blockDone.notify_all();
          }
        });
      } catch (const std::system_error &) {
        if (workers.empty())
          throw;
        break;
      }
    }
    std::vector<std::unique_ptr<Block>> blocks(threads * kBlocksPerThread);
    for (auto &b : blocks)
      b = std::make_unique<Block>(reader.Capacity());
    std::deque<Block *> inFlight, free;
    for (auto &b : blocks)
      free.push_back(b.get());
    bool inputLeft = true;
    while (inputLeft || !inFlight.empty()) {
      // A pipe or a terminal: blocks already converted are written before a
      // read that would wait for more input.
      while (inputLeft && !free.empty() && !writeFailed &&
             (!streaming || inFlight.empty() || reader.Ready())) {
        Block *block = free.front();
        if (!reader.Next(*block)) {
          inputLeft = false;
          break;
        }
        free.pop_front();
        block->done = false;
        inFlight.push_back(block);
        {
          const std::lock_guard<std::mutex> lock(mutex);
          todo.push_back(block);
        }
        workReady.notify_one();
      }
      if (writeFailed)
        inputLeft = false;
      if (inFlight.empty())
        break;
      Block *oldest = inFlight.front();
      {
        std::unique_lock<std::mutex> lock(mutex);
        blockDone.wait(lock, [&] { return oldest->done; });
      }
      inFlight.pop_front();
      write(*oldest);
      free.push_back(oldest);
    }
    {
      const std::lock_guard<std::mutex> lock(mutex);
      stop = true;
    }
    workReady.notify_all();
    for (std::thread &t : workers)
      t.join();
  }

  if (writeFailed)
    return WriteFailed;
  errno = 0;
  if (std::fflush(out) != 0) {
    ioError = errno;
    return WriteFailed;
  }
  if (reader.Error() != 0) {
    ioError = reader.Error();
    return ReadFailed;
  }
  return failed ? SomeFailed : AllConverted;
}

}  // namespace varnproj
