#ifndef VARN_VSTRING_H
#define VARN_VSTRING_H

#include <string>
#include <utility>
#include <vector>

namespace Varn {

/**
 * The host's text type: a std::string with conversions from and to numbers.
 * Only ToDouble raises.
 */
class vString : public std::string {
 public:
  /** Empty, or a copy of the text; a null `text` gives empty text. */
  vString() = default;
  vString(const std::string &text) : std::string(text) {}        // NOLINT: implicit by design
  vString(std::string &&text) : std::string(std::move(text)) {}  // NOLINT
  vString(const char *text) : std::string(text ? text : "") {}   // NOLINT

  /**
   * The number's text as `%.<precision>g` writes it (90 gives "90", 4.5e7 with
   * precision 14 gives "45000000"). A precision below 1 is taken as 1, one
   * above 17 as 17; NaN and infinities come out as %g writes them ("nan", "-inf").
   */
  vString(const double &value, int precision);

  /**
   * The whole text as one decimal number: blanks around it, an optional sign,
   * digits with an optional fraction, an optional exponent ("-12.5", "1e-5",
   * "4.5E+07"). Empty text, other characters, "nan", "inf", hexadecimal and
   * values beyond the range of a double raise a vException (category
   * InvalidValue) that quotes the text. Values too small for a double become
   * the nearest denormal or zero.
   */
  double ToDouble() const;

  /**
   * The same grammar on a span of characters, without an error: true and the
   * value in `value` when the span is one number, false (and `value`
   * untouched) otherwise.
   */
  static bool ParseDouble(const char *begin, const char *end, double &value);

  /**
   * The grammar's one scanner, which ParseDouble and the programs' field
   * splitter share: the number that starts at `begin` (a sign, then a digit or
   * a point; no blanks), read up to `end` at most. Returns the end of its
   * text and sets `value`; nullptr, `value` untouched, when no number starts
   * there or it lies beyond the range of a double. What follows the number is
   * not looked at ("12abc" gives 12, ending at 'a').
   */
  static const char *ScanDouble(const char *begin, const char *end, double &value);
};

/** The items with `separator` between each two ("a, b, c"); "" for none. */
std::string Joined(const std::vector<std::string> &items, const std::string &separator);

}  // namespace Varn

#endif
