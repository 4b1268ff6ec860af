#ifndef VARN_TOOLS_NUMBERFORMAT_H
#define VARN_TOOLS_NUMBERFORMAT_H

#include <string>
#include <string_view>

namespace varnproj {

/**
 * How varnproj writes an output number: the shortest text that reads back as
 * the same double (the default; a zero of either sign as "0"), N significant
 * digits (--precision, `%.Ng`), N decimals (-d, `%.Nf`), or a user's format
 * (-f) restricted to literal text around one conversion
 * `%[flags][width][.precision](f|e|g)` (flags from "-+ #0", width and
 * precision at most kMaxDigits), with "%%" for a percent sign. The user's text
 * never reaches printf: the conversion is rebuilt from its checked parts.
 */
class NumberFormat {
 public:
  static constexpr int kMaxDigits = 100;

  NumberFormat() = default;
  static NumberFormat Significant(int digits);  ///< 1 to 17
  static NumberFormat Decimals(int decimals);   ///< 0 to kMaxDigits

  /** Reads a -f format; false with a one-line reason in `error` when it is not one. */
  static bool Parse(std::string_view text, NumberFormat &format, std::string &error);

  /** Appends the value's text to `out`. */
  void Append(double value, std::string &out) const;

  /** The most characters Write may put down, its terminating NUL included. */
  size_t Room() const;

  /** Writes the value's text (Append's) at `to`, which has Room() characters; returns its end. */
  char *Write(double value, char *to) const;

 private:
  enum Kind { Shortest, SignificantDigits, Printf } kind = Shortest;
  int digits = 0;
  std::string prefix, suffix;
  char conversion[16] = {};  // "%" flags width "." precision letter, built here
};

/**
 * Writes `value` into `buffer` (at least 32 characters): the shortest text
 * that reads back as the same double when precision is 0 (a zero of either
 * sign as "0"), else `%.<N>g`'s text. Returns the number of characters written.
 */
int FormatNumber(double value, int precision, char *buffer);

/**
 * `%.<precision>g`'s text of `value` (precision 1 to 17) at `to`, by exact
 * integer arithmetic for the values whose scaled digits fit in 128 bits
 * (normal doubles of magnitude below 10^precision and not too small);
 * returns the text's end, or nullptr (nothing written) for the others.
 * std::to_chars(general, precision) gives the same text, more slowly.
 */
char *FixedSignificant(double value, int precision, char *to);

/**
 * The shortest text that reads back as `value` (the nearest such digits,
 * ties to even) at `to`, which has 32 characters, in fixed or scientific
 * notation, whichever is shorter (fixed on a tie): std::to_chars(value)'s
 * text. Returns its end, or nullptr (nothing written) for zero, infinities,
 * NaN and integers from 2^53 whose fixed text is shorter (which to_chars
 * writes with every place of the exact value).
 */
char *ShortestText(double value, char *to);

}  // namespace varnproj

#endif
