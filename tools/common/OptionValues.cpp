#include "OptionValues.h"

#include "EscapedText.h"
#include "ThreadCount.h"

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
