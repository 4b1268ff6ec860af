/*
 * Reads text in blocks, cuts it into lines and converts the points in them through a projection.
 * Run owns the read buffer, the line count and the pending output; it hands lines of accepted
 * length to Line, which splits them, drives the projection and appends one output line. Reasons
 * for failures go to the error stream at once, while results wait in the output string for Flush.
 * A failed point only changes the final result, but a failed write stops the run.
 */
#include "PointFilter.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <string_view>
#include <vector>

#include "EscapedText.h"
#include "GroundPoint.h"
#include "LineFields.h"
#include "vException.h"

namespace varnproj {

namespace {

constexpr size_t kChunk = 1 << 16;
constexpr size_t kFlushAt = 1 << 16;

// Line breaks in the message become ';', so a failed line gives one line of report even when an
// exception's text spans several.
void Report(std::FILE *err, long line, const std::string &message) {
  std::string text = message;
  for (char &c : text) {
    if (c == '\n')
      c = ';';
  }
  std::fprintf(err, "varnproj: line %ld: %s\n", line, text.c_str());
}

bool Flush(std::string &output, std::FILE *out, int &ioError) {
  if (output.empty())
    return true;
  const bool ok = std::fwrite(output.data(), 1, output.size(), out) == output.size();
  if (!ok)
    ioError = errno;
  output.clear();
  return ok;
}

// The line's further fields, after a tab, and the line break.
void EndLine(std::string &output, std::string_view rest) {
  if (!rest.empty()) {
    output += '\t';
    output.append(rest);
  }
  output += '\n';
}

void TooLong(long number, std::string &output, std::FILE *err) {
  output += "*\t*\n";
  Report(err, number, "line longer than " + std::to_string(PointFilter::kMaxLine) + " bytes");
}

}  // namespace

// Only a reference to the projection is kept: it must outlive the filter.
PointFilter::PointFilter(Varn::Projection &projection, Direction direction, int precision)
    : projection(projection), direction(direction), precision(precision) {}

bool PointFilter::Line(const char *begin, const char *end, long number, std::string &output,
                       std::FILE *err) {
  const std::string_view line(begin, static_cast<size_t>(end - begin));
  const LineFields fields = SplitLine(line);
  if (fields.kind == LineFields::Copy) {
    output.append(line);
    output += '\n';
    return true;
  }
  std::string failure;
  if (fields.kind == LineFields::Invalid) {
    failure = fields.bad.empty() ? std::string(fields.message)
                                 : "[" + Varn::EscapedText(fields.bad) + "] " + fields.message;
  } else if (const Varn::GroundPointFault fault =
                 direction == Forward ? Varn::FindGroundPointFault(fields.first, fields.second)
                                      : Varn::GroundPointFault::None;
             fault != Varn::GroundPointFault::None) {
    failure = fault == Varn::GroundPointFault::Latitude
                  ? "latitude [" + Varn::EscapedText(fields.firstText) + "] is outside [-90, 90]"
                  : "longitude [" + Varn::EscapedText(fields.secondText) + "] is not finite";
  } else {
    try {
      // Both results are fetched before anything is appended, so an exception on the way leaves no
      // half-written line in the output.
      double a = 0.0;
      double b = 0.0;
      if (direction == Forward) {
        projection.SetGround(fields.first, fields.second);
        a = projection.XCoord();
        b = projection.YCoord();
      } else {
        projection.SetCoordinate(fields.first, fields.second);
        a = projection.Latitude();
        b = projection.Longitude();
      }
      if (!std::isfinite(a) || !std::isfinite(b)) {
        Report(err, number,
               direction == Forward ? "the projection gives no finite x and y"
                                    : "the projection gives no finite latitude and longitude");
        output += "*\t*";
        EndLine(output, fields.rest);
        return false;
      }
      char buffer[32];
      output.append(buffer, static_cast<size_t>(FormatNumber(a, precision, buffer)));
      output += '\t';
      output.append(buffer, static_cast<size_t>(FormatNumber(b, precision, buffer)));
      EndLine(output, fields.rest);
      return true;
    } catch (const Varn::vException &e) {
      // Only this exception type becomes a failed line; others pass through Run to its caller.
      failure = e.what();
    }
  }
  output += "*\t*";
  EndLine(output, fields.rest);
  Report(err, number, failure);
  return false;
}

PointFilter::Result PointFilter::Run(std::FILE *in, std::FILE *out, std::FILE *err) {
  // Room for the longest carried-over piece, kMaxLine bytes, and one full read behind it; held is
  // never above kMaxLine when fread runs.
  std::vector<char> buffer(kChunk + kMaxLine + 1);
  std::string output;
  output.reserve(kFlushAt + kMaxLine + 128);
  size_t held = 0;        // bytes of an unfinished line at the start of the buffer
  bool skipping = false;  // inside a line that is too long, up to its line break
  long number = 0;
  bool failed = false;

  bool readFailed = false;
  for (;;) {
    // fread need not set errno, so it is cleared first, and EIO stands in when an error leaves it
    // 0.
    errno = 0;
    const size_t got = std::fread(buffer.data() + held, 1, kChunk, in);
    if (got < kChunk && std::ferror(in)) {
      readFailed = true;
      ioError = errno != 0 ? errno : EIO;
    }
    // A short read alone does not end the loop; only a read of nothing or an error does.
    const bool atEnd = got == 0 || readFailed;
    const size_t size = held + got;
    const char *p = buffer.data();
    const char *end = p + size;
    for (;;) {
      const char *newline =
          static_cast<const char *>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
      if (newline == nullptr)
        break;
      // This break ends a line already counted and reported, so its tail gets no new number.
      if (skipping) {
        skipping = false;
      } else if (static_cast<size_t>(newline - p) > kMaxLine) {
        ++number;
        TooLong(number, output, err);
        failed = true;
      } else {
        ++number;
        failed |= !Line(p, newline, number, output, err);
      }
      p = newline + 1;
      if (output.size() >= kFlushAt && !Flush(output, out, ioError))
        return WriteFailed;
    }
    // With full reads, a 200000-byte line first leaves 65536 bytes, which are kept, then 131072,
    // which is over kMaxLine: it is reported and dropped. What follows is discarded up to its line
    // break, which clears skipping.
    held = static_cast<size_t>(end - p);
    if (held > kMaxLine) {
      // Too long: written as a failed line once, the rest of it dropped.
      if (!skipping) {
        ++number;
        TooLong(number, output, err);
        failed = true;
        skipping = true;
      }
      held = 0;
    } else if (held > 0) {
      std::memmove(buffer.data(), p, held);
    }
    if (atEnd) {
      // A line that a read error cut off is not known whole: it is dropped.
      if (held > 0 && !skipping && !readFailed) {
        ++number;
        failed |= !Line(buffer.data(), buffer.data() + held, number, output, err);
      }
      break;
    }
  }
  // Everything converted is written, a read error or not.
  if (!Flush(output, out, ioError))
    return WriteFailed;
  // Output may still sit in the stream's own buffer, so a full disk can show only here.
  if (std::fflush(out) != 0) {
    ioError = errno;
    return WriteFailed;
  }
  // Reached only when the writes succeeded, so ioError still holds the read's errno.
  if (readFailed)
    return ReadFailed;
  return failed ? SomeFailed : AllConverted;
}

}  // namespace varnproj
