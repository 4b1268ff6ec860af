#ifndef VARN_TOOLS_LINECONVERTER_H
#define VARN_TOOLS_LINECONVERTER_H

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "LineBlock.h"
#include "LineFields.h"
#include "LineStyle.h"
#include "Projection.h"
#include "ScaleFactors.h"

namespace varnproj {

/**
 * Converts the lines of a block through one projection (which it uses, so
 * one converter a thread), one output line for each input line: blank lines
 * and comments copied, a point's results (and factors), or the error text for
 * each result of a line that cannot be converted, with its reason kept for
 * the error stream.
 */
class LineConverter {
 public:
  static constexpr int kFactors = 5;  // h, k, s, omega, gamma
  static constexpr int kResults = 2 + kFactors;

  LineConverter(Varn::Projection &projection, const LineStyle &style);

  /**
   * Converts the next piece of `block`, from block.begin: lines until the
   * output reaches `budget` bytes (at least one line), or to the block's end,
   * where an overlong tail is one failed line. Sets the piece's output, lines,
   * failures and pieceBytes, and moves block.begin past it. May throw
   * std::bad_alloc, after which the block's piece is not to be written.
   */
  void Convert(LineBlock &block, size_t budget) const;

 private:
  size_t LineRoom(std::string_view line) const;
  static void Report(long line, std::string message, LineBlock &block);
  void Echo(const LineFields &fields, OutputText &output) const;
  static void EndLine(OutputText &output, std::string_view rest);
  void ErrorFields(OutputText &output) const;
  void PutNumber(double value, OutputText &output) const;
  void Failed(const LineFields &fields, long number, const std::string &why,
              LineBlock &block) const;
  void TooLong(long number, LineBlock &block, size_t budget) const;
  bool RefusedGround(const LineFields &fields, double latitude, double longitude, long number,
                     LineBlock &block) const;
  bool Line(std::string_view line, long number, LineBlock &block) const;

  Varn::Projection &projection;
  const LineStyle &style;
  size_t resultRoom;                                    // one result or factor and its separator
  std::optional<Varn::Crs::MapScaleFactors> factorMap;  // with -S, for a map that has them
  std::string factorError;                              // why it has none
};

}  // namespace varnproj

#endif
