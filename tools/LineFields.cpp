#include "LineFields.h"

#include <charconv>
#include <cstdio>
#include <utility>

#include "vString.h"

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

LineFields SplitLine(std::string_view line) {
  LineFields out;
  size_t i = 0;
  while (i < line.size() && IsBlank(line[i]))
    ++i;
  if (i == line.size() || line[i] == '#')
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

  if (a.empty() || b.empty()) {
    out.kind = LineFields::Invalid;
    out.message = "expected two numbers";
    return out;
  }
  for (const auto &[field, value] : {std::pair{a, &out.first}, std::pair{b, &out.second}}) {
    if (!Varn::vString::ParseDouble(field.data(), field.data() + field.size(), *value)) {
      out.kind = LineFields::Invalid;
      out.bad = field;
      out.message = "is not a number";
      return out;
    }
  }
  out.kind = LineFields::Point;
  out.firstText = a;
  out.secondText = b;
  return out;
}

int FormatNumber(double value, int precision, char *buffer) {
  constexpr int kSize = 32;
  const std::to_chars_result r =
      precision > 0
          ? std::to_chars(buffer, buffer + kSize, value, std::chars_format::general, precision)
          : std::to_chars(buffer, buffer + kSize, value);
  if (r.ec != std::errc())
    return std::snprintf(buffer, kSize, "%.17g", value);
  return static_cast<int>(r.ptr - buffer);
}

}  // namespace varnproj
