#include "OptionValues.h"

#include <cmath>
#include <limits>

#include "EscapedText.h"
#include "ThreadCount.h"
#include "vString.h"

namespace VarnTools {

std::string Quoted(std::string_view text) {
  return "[" + Varn::EscapedText(text) + "]";
}

bool ReadWholeNumber(std::string_view text, long long min, long long max, long long &value) {
  if (text.empty())
    return false;
  value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9')
      return false;
    const int digit = c - '0';
    if (digit > max || value > (max - digit) / 10)
      return false;  // past max (and so never past the range of a long long)
    value = value * 10 + digit;
  }
  return value >= min;
}

bool ReadNumber(std::string_view text, double &value) {
  const char *begin = text.data(), *end = text.data() + text.size();
  double number = 0.0;
  if (begin != end && Varn::vString::ScanDouble(begin, end, number) == end) {
    value = number;
    return true;
  }
  std::string_view word = text;
  const bool negative = !word.empty() && word[0] == '-';
  if (!word.empty() && (word[0] == '-' || word[0] == '+'))
    word.remove_prefix(1);
  const auto is = [&word](std::string_view name) {
    if (word.size() != name.size())
      return false;
    for (size_t i = 0; i < word.size(); ++i) {
      const char c = word[i] >= 'A' && word[i] <= 'Z' ? static_cast<char>(word[i] + 32) : word[i];
      if (c != name[i])
        return false;
    }
    return true;
  };
  if (is("nan")) {
    value = std::copysign(std::numeric_limits<double>::quiet_NaN(), negative ? -1.0 : 1.0);
    return true;
  }
  if (is("inf") || is("infinity")) {
    value = negative ? -HUGE_VAL : HUGE_VAL;
    return true;
  }
  return false;
}

bool ReadThreadCount(std::string_view text, int &threads, std::string &error) {
  long long n = 0;
  if (!ReadWholeNumber(text, 1, Varn::kMaxThreads, n)) {
    error = "-j takes a whole number from 1 to " + std::to_string(Varn::kMaxThreads) + ", not " +
            Quoted(text);
    return false;
  }
  threads = static_cast<int>(n);
  return true;
}

bool ReadCrs(const std::string &text, std::string &crs, std::string &error) {
  if (text.empty()) {
    error = "--crs needs a CRS (EPSG:3031, WKT, a PROJ string, ...)";
    return false;
  }
  crs = text;
  return true;
}

}  // namespace VarnTools
