/*
 * Carries points from input to output as a loop of read, convert and write, and boils the outcome
 * down to one result. A block filled by the reader goes to a converter, which makes a piece of
 * output from it, and the piece goes to PieceWriter; a block left unfinished goes round again for
 * its next piece. With one projection that loop runs here, with several OrderedWorkers drives it.
 * Either way the writer runs on the calling thread, so its line count and failure flags need no
 * lock. The writer also steers the reader, shrinking later chunks when output outgrows input.
 */
#include "PointFilter.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <utility>

#include "BlockReader.h"
#include "LineConverter.h"
#include "OrderedWorkers.h"
#include "RegularFile.h"

namespace varnproj {

namespace {

// Writes converted pieces in order: their output, then their messages, keeping the line count.
class PieceWriter {
 public:
  PieceWriter(std::FILE *out, std::FILE *err, const std::string &source, bool streaming,
              BlockReader &reader)
      : out(out), err(err), source(source), streaming(streaming), reader(reader) {}

  /** Writes the piece; false once the output has failed. */
  bool Write(LineBlock &block) {
    failed |= block.failed;
    messages.clear();
    // Failure entries count lines within their piece, so firstLine turns them into input lines:
    // after a first piece of 100 lines, an entry of 4 is reported as 105.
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
    // Advances after a write failure too, since pieces still in flight are handed over and their
    // messages need the right numbers.
    firstLine += block.lines;
    if (!writeFailed) {
      // Cleared so that a failure that sets no errno is not reported with a stale one.
      errno = 0;
      if (std::fwrite(block.output.Data(), 1, block.output.Size(), out) != block.output.Size() ||
          (streaming && std::fflush(out) != 0)) {
        writeFailed = true;
        ioError = errno;
      }
    }
    std::fwrite(messages.data(), 1, messages.size(), err);
    FitChunk(block);
    return !writeFailed;
  }

  bool Failed() const { return failed; }
  bool WriteFailed() const { return writeFailed; }
  int IoError() const { return ioError; }

 private:
  // Output that runs longer than its input: later blocks read less, so that a
  // block's output stays within half the budget and is converted in one piece.
  void FitChunk(const LineBlock &block) {
    // Either count at zero would give no ratio or a division by zero below.
    if (block.pieceBytes == 0 || block.output.Size() == 0)
      return;
    const double perByte =
        static_cast<double>(block.output.Size()) / static_cast<double>(block.pieceBytes);
    // Half the budget is 1 MiB: at 100 output bytes per input byte the chunk becomes 10485 bytes,
    // while any ratio up to 32 keeps the full 32768.
    reader.SetChunk(static_cast<size_t>(
        std::min(static_cast<double>(PointFilter::kThreadBlock),
                 static_cast<double>(PointFilter::kOutputBudget) / 2 / perByte)));
  }

  std::FILE *out;
  std::FILE *err;
  const std::string &source;
  bool streaming;
  BlockReader &reader;
  long firstLine = 1;  // of the next piece to write
  std::string messages;
  bool failed = false;
  bool writeFailed = false;
  int ioError = 0;
};

}  // namespace

PointFilter::PointFilter(std::vector<Varn::Projection *> projections, LineStyle style)
    : projections(std::move(projections)), style(std::move(style)) {}

PointFilter::Result PointFilter::Run(std::FILE *in, std::FILE *out, std::FILE *err,
                                     const std::string &source) {
  const size_t threads = std::max<size_t>(1, projections.size());
  const bool streaming = !VarnTools::IsRegularFile(in);
  const size_t small = size_t{1} << 16;
  BlockReader reader(in, threads > 1 ? kThreadBlock : small, small);
  PieceWriter writer(out, err, source, streaming, reader);
  std::vector<std::unique_ptr<LineConverter>> converters;
  converters.reserve(threads);
  for (size_t i = 0; i < threads; ++i)
    converters.push_back(std::make_unique<LineConverter>(*projections[i], style));

  if (threads == 1) {
    LineBlock block(reader.Capacity());
    while (!writer.WriteFailed() && reader.Next(block)) {
      do {
        converters.front()->Convert(block, kOutputBudget);
      } while (writer.Write(block) && block.Unfinished());
    }
  } else {
    std::vector<const LineConverter *> each;
    each.reserve(converters.size());
    for (const auto &c : converters)
      each.push_back(c.get());
    OrderedWorkers::Run(reader, each, kOutputBudget, streaming,
                        [&](LineBlock &block) { return writer.Write(block); });
  }

  // A write failure outranks a read failure, which outranks lines that did not convert.
  if (writer.WriteFailed()) {
    ioError = writer.IoError();
    return WriteFailed;
  }
  errno = 0;
  // Buffered output may first meet an error here, so success is not reported before this flush.
  if (std::fflush(out) != 0) {
    ioError = errno;
    return WriteFailed;
  }
  if (reader.Error() != 0) {
    ioError = reader.Error();
    return ReadFailed;
  }
  return writer.Failed() ? SomeFailed : AllConverted;
}

}  // namespace varnproj
