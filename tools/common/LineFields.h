#ifndef VARN_TOOLS_LINEFIELDS_H
#define VARN_TOOLS_LINEFIELDS_H

#include <string_view>

namespace varnproj {

/** What one input line holds. */
struct LineFields {
  enum Kind {
    Copy,    ///< blank, or a comment (first non-blank character the comment one): copied
    Point,   ///< two numbers, in first and second; rest is what follows them
    Invalid  ///< not two numbers; message says why, rest is what follows the first two fields
  } kind = Copy;
  double first = 0.0;
  double second = 0.0;
  std::string_view firstText, secondText;  ///< the first two fields as written (may be empty)
  std::string_view rest;                   ///< the further fields, as written (may be empty)
  std::string_view bad;      ///< for Invalid: the field that is not a number (may be empty)
  const char *message = "";  ///< for Invalid: a static description
};

/**
 * Splits a line (without its line break) into two numeric fields and the
 * rest. Fields are separated by runs of blanks and tabs, or by one comma with
 * optional blanks around it. Numbers are read by vString::ScanDouble, the
 * scanner of vString::ParseDouble's grammar (sign, digits, fraction,
 * exponent; no nan, inf or hexadecimal), and each field is read once. A line whose first non-blank
 * character is `comment` is a Copy line. Never reads outside the line.
 */
LineFields SplitLine(std::string_view line, char comment = '#');

/**
 * Reads one field as a number by vString::ParseDouble's grammar, in one pass;
 * false when it is not one (or beyond the range of a double).
 */
bool ParseField(std::string_view field, double &value);

}  // namespace varnproj

#endif
