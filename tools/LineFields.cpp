#include "LineFields.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

namespace varnproj {

namespace {

inline bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r';
}

// The next field from position i: up to a blank, a tab or a comma.
std::string_view Field(std::string_view line, size_t &i) {
  const size_t start = i;
  while (i < line.size() && !IsBlank(line[i]) && line[i] != ',')
    ++i;
  return line.substr(start, i - start);
}

// Skips one separator: blanks, then at most one comma, then blanks.
void Separator(std::string_view line, size_t &i) {
  while (i < line.size() && IsBlank(line[i]))
    ++i;
  if (i < line.size() && line[i] == ',') {
    ++i;
    while (i < line.size() && IsBlank(line[i]))
      ++i;
  }
}

}  // namespace

bool ParseField(std::string_view field, double &value) {
  const char *p = field.data();
  const char *end = p + field.size();
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) {
    negative = *p == '-';
    ++p;
  }
  // A digit or a point first: no sign again, no "inf" or "nan".
  if (p == end || !((*p >= '0' && *p <= '9') || *p == '.'))
    return false;
  double result = 0.0;
  const std::from_chars_result r = std::from_chars(p, end, result, std::chars_format::general);
  if (r.ptr != end)
    return false;
  if (r.ec == std::errc::result_out_of_range) {
    // Overflow or underflow; strtod tells them apart and gives the nearest
    // denormal for an underflow.
    const std::string copy(p, end);
    result = std::strtod(copy.c_str(), nullptr);
    if (std::isinf(result))
      return false;
  } else if (r.ec != std::errc()) {
    return false;
  }
  value = negative ? -result : result;
  return true;
}

LineFields SplitLine(std::string_view line, char comment) {
  LineFields out;
  size_t i = 0;
  while (i < line.size() && IsBlank(line[i]))
    ++i;
  if (i == line.size() || line[i] == comment)
    return out;

  const std::string_view a = Field(line, i);
  Separator(line, i);
  const std::string_view b = Field(line, i);
  Separator(line, i);
  // The rest without the blanks that may end the line.
  size_t end = line.size();
  while (end > i && IsBlank(line[end - 1]))
    --end;
  out.rest = line.substr(i, end - i);
  out.firstText = a;
  out.secondText = b;

  if (a.empty() || b.empty()) {
    out.kind = LineFields::Invalid;
    out.message = "expected two numbers";
    return out;
  }
  for (const auto &[field, value] : {std::pair{a, &out.first}, std::pair{b, &out.second}}) {
    if (!ParseField(field, *value)) {
      out.kind = LineFields::Invalid;
      out.bad = field;
      out.message = "is not a number";
      return out;
    }
  }
  out.kind = LineFields::Point;
  return out;
}

int FormatNumber(double value, int precision, char *buffer) {
  constexpr int kSize = 32;
  if (precision <= 0 && value == 0.0) {
    buffer[0] = '0';
    return 1;
  }
  const std::to_chars_result r =
      precision > 0
          ? std::to_chars(buffer, buffer + kSize, value, std::chars_format::general, precision)
          : std::to_chars(buffer, buffer + kSize, value);
  if (r.ec != std::errc())
    return std::snprintf(buffer, kSize, "%.17g", value);
  return static_cast<int>(r.ptr - buffer);
}

}  // namespace varnproj
