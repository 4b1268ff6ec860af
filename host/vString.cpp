#include "vString.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "Raise.h"
#include "vException.h"

namespace Varn {

vString::vString(const double &value, int precision) {
  if (precision < 1)
    precision = 1;
  if (precision > 17)
    precision = 17;
  char buffer[64];
  const int n = std::snprintf(buffer, sizeof buffer, "%.*g", precision, value);
  assign(buffer, n > 0 ? static_cast<size_t>(n) : 0);
}

namespace {

inline bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}
inline bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

}  // namespace

const char *vString::ScanDouble(const char *begin, const char *end, double &value) {
  const char *p = begin;
  bool negative = false;
  // The sign is taken here because std::from_chars accepts a '-' but no '+'.
  if (p < end && (*p == '+' || *p == '-')) {
    negative = *p == '-';
    ++p;
  }
  // A digit or a point first: no second sign, no "inf" or "nan".
  if (p == end || !(IsDigit(*p) || *p == '.'))
    return nullptr;
  double result = 0.0;
  const std::from_chars_result r = std::from_chars(p, end, result, std::chars_format::general);
  // A point without digits gets this far but is no number.
  if (r.ptr == p)
    return nullptr;
  if (r.ec == std::errc::result_out_of_range) {
    // Either overflow or underflow; strtod on a copy tells them apart and
    // gives the nearest denormal for an underflow.
    const std::string copy(p, r.ptr);
    result = std::strtod(copy.c_str(), nullptr);
    // "1e999" becomes infinite and is refused, whereas "1e-400" becomes 0 and is kept.
    if (std::isinf(result))
      return nullptr;
  } else if (r.ec != std::errc()) {
    return nullptr;
  }
  // Negating afterwards keeps the sign of zero: "-0" gives -0.0.
  value = negative ? -result : result;
  return r.ptr;
}

bool vString::ParseDouble(const char *begin, const char *end, double &value) {
  while (begin < end && IsBlank(*begin))
    ++begin;
  while (end > begin && IsBlank(end[-1]))
    --end;
  double result = 0.0;
  // "12abc" stops at 'a', short of `end`, and fails. The second test is needed for an empty span
  // of null pointers, where ScanDouble's nullptr would equal `end`.
  if (ScanDouble(begin, end, result) != end || begin == end)
    return false;
  value = result;
  return true;
}

double vString::ToDouble() const {
  double value = 0.0;
  if (!ParseDouble(data(), data() + size(), value)) {
    VARN_RAISE(vException::InvalidValue, "Text [" + *this + "] is not a number");
  }
  return value;
}

std::string Joined(const std::vector<std::string> &items, const std::string &separator) {
  std::string out;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0)
      out += separator;
    out += items[i];
  }
  return out;
}

}  // namespace Varn
