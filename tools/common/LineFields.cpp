#include "LineFields.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "vString.h"

namespace varnproj {

namespace {

inline bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r';
}

// The bytes that end a field: blanks, tabs, carriage returns and the comma.
struct FieldEnds {
  bool table[256] = {};
  constexpr FieldEnds() {
    for (unsigned char c : {' ', '\t', '\r', ','})
      table[c] = true;
  }
};
constexpr FieldEnds kFieldEnds;

// The next field from position i: up to a blank, a tab or a comma.
std::string_view Field(std::string_view line, size_t &i) {
  const size_t start = i;
  const char *p = line.data();
  const size_t n = line.size();
  while (i < n && !kFieldEnds.table[static_cast<unsigned char>(p[i])])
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
  const char *end = field.data() + field.size();
  double result = 0.0;
  const char *stop = Varn::vString::ScanDouble(field.data(), end, result);
  if (stop == nullptr || stop != end)
    return false;
  value = result;
  return true;
}

namespace {

// A numeric field read in one pass from position i: the number's text must
// end at a field end (or the line's end). On success i is past the field.
bool NumberField(std::string_view line, size_t &i, double &value) {
  const char *end = line.data() + line.size();
  double result = 0.0;
  const char *stop = Varn::vString::ScanDouble(line.data() + i, end, result);
  if (stop == nullptr || (stop != end && !kFieldEnds.table[static_cast<unsigned char>(*stop)]))
    return false;
  value = result;
  i = static_cast<size_t>(stop - line.data());
  return true;
}

}  // namespace

LineFields SplitLine(std::string_view line, char comment) {
  LineFields out;
  size_t i = 0;
  while (i < line.size() && IsBlank(line[i]))
    ++i;
  if (i == line.size() || line[i] == comment)
    return out;

  // Each field is read as a number where it starts; only a field that is not
  // one is scanned for its end.
  const size_t aStart = i;
  const bool aNumber = NumberField(line, i, out.first);
  const std::string_view a = aNumber ? line.substr(aStart, i - aStart) : Field(line, i);
  Separator(line, i);
  const size_t bStart = i;
  const bool bNumber = i < line.size() && NumberField(line, i, out.second);
  const std::string_view b = bNumber ? line.substr(bStart, i - bStart) : Field(line, i);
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
  if (!aNumber || !bNumber) {
    out.kind = LineFields::Invalid;
    out.bad = aNumber ? b : a;
    out.message = "is not a number";
    return out;
  }
  out.kind = LineFields::Point;
  return out;
}

}  // namespace varnproj
