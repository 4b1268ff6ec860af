/*
 * Turns the text of command-line options into checked values: whole numbers, floating-point
 * numbers, a thread count and a CRS. Each reader returns false for text it refuses, and
 * ReadThreadCount and ReadCrs also fill a one-line message. ReadThreadCount rests on
 * ReadWholeNumber, while ReadCrs first asks InlineCrs whether the text is itself a CRS and only
 * then looks for a file of that name.
 */
#include "OptionValues.h"

#include <sys/stat.h>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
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
    // The bound is tested before the multiplication, so nothing overflows: with max 1024 and value
    // 102, a 4 passes (1020 / 10 = 102) and a 5 fails (1019 / 10 = 101). The separate digit > max
    // test is needed because (5 - 7) / 10 truncates to 0, which would let 7 through a max of 5.
    if (digit > max || value > (max - digit) / 10)
      return false;  // past max (and so never past the range of a long long)
    value = value * 10 + digit;
  }
  return value >= min;
}

bool ReadNumber(std::string_view text, double &value) {
  const char *begin = text.data(), *end = text.data() + text.size();
  double number = 0.0;
  // The scan has to stop exactly at the end, which refuses trailing text; the local keeps `value`
  // untouched when it does not.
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

namespace {

// Whether the text is a CRS in one of the forms PROJ reads inline: an authority's code
// (EPSG:3031, IAU_2015:49932), an URN, a PROJ string, JSON or WKT (a keyword and '[').
bool InlineCrs(const std::string &text) {
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos)
    return true;
  const char c = text[first];
  if (c == '+' || c == '{' || text.find('[') != std::string::npos ||
      text.compare(first, 5, "proj=") == 0 || text.compare(first, 4, "urn:") == 0)
    return true;
  // One colon with only letters, digits and underscores around it counts as a code, so dir/a:b or
  // a name with two colons is still tried as a file.
  const std::size_t colon = text.find(':');
  if (colon == std::string::npos || colon == first || colon + 1 == text.size())
    return false;
  for (std::size_t i = first; i < text.size(); ++i) {
    const unsigned char k = static_cast<unsigned char>(text[i]);
    if (i != colon && std::isalnum(k) == 0 && k != '_')
      return false;
  }
  return true;
}

}  // namespace

bool ReadCrs(const std::string &text, std::string &crs, std::string &error, const char *option) {
  if (text.empty()) {
    error = std::string(option) + " needs a CRS (EPSG:3031, WKT, a PROJ string, ...)";
    return false;
  }
  struct stat info {};
  // InlineCrs comes first so that a file that happens to be called EPSG:3031 does not replace the
  // code. A name stat cannot find, or a directory, is passed on as text.
  if (InlineCrs(text) || ::stat(text.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
    crs = text;
    return true;
  }
  constexpr long long kMaxBytes = 1 << 20;
  if (info.st_size > kMaxBytes) {
    error = std::string(option) + " " + Quoted(text) +
            " is a file of more than 1 MiB, too large for a CRS";
    return false;
  }
  errno = 0;
  std::FILE *file = std::fopen(text.c_str(), "rb");
  std::string content;
  if (file != nullptr) {
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0 &&
           content.size() <= static_cast<std::size_t>(kMaxBytes))
      content.append(buffer, n);
    // ferror has to be asked before fclose ends the stream; clearing the pointer then gives a read
    // error the same message as a failed open.
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed)
      file = nullptr;
  }
  if (file == nullptr) {
    const int code = errno != 0 ? errno : EIO;
    error = std::string(option) + " " + Quoted(text) + ": cannot read the file (" +
            std::strerror(code) + ")";
    return false;
  }
  if (content.find_first_not_of(" \t\r\n") == std::string::npos) {
    error = std::string(option) + " " + Quoted(text) + " is an empty file, not a CRS";
    return false;
  }
  crs = content;
  return true;
}

}  // namespace VarnTools
