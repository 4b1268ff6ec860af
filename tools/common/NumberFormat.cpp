#include "NumberFormat.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "EscapedText.h"

namespace varnproj {

namespace {

// Reads a decimal of at most kMaxDigits's value at text[i]; -1 when none.
int Digits(std::string_view text, size_t &i) {
  if (i >= text.size() || text[i] < '0' || text[i] > '9')
    return -1;
  int value = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    value = value * 10 + (text[i] - '0');
    if (value > NumberFormat::kMaxDigits)
      return NumberFormat::kMaxDigits + 1;
    ++i;
  }
  return value;
}

// Literal text with "%%" read as "%"; false at a lone '%'.
bool Literal(std::string_view text, std::string &out) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%') {
      if (i + 1 >= text.size() || text[i + 1] != '%')
        return false;
      ++i;
    }
    out += text[i];
  }
  return true;
}

}  // namespace

NumberFormat NumberFormat::Significant(int digits) {
  NumberFormat format;
  format.kind = SignificantDigits;
  format.digits = digits;
  return format;
}

NumberFormat NumberFormat::Decimals(int decimals) {
  NumberFormat format;
  format.kind = Printf;
  std::snprintf(format.conversion, sizeof format.conversion, "%%.%df", decimals);
  return format;
}

bool NumberFormat::Parse(std::string_view text, NumberFormat &format, std::string &error) {
  const std::string quoted = "-f [" + Varn::EscapedText(text) + "]";
  // The conversion: the first '%' not followed by another.
  size_t start = 0;
  while (start < text.size()) {
    if (text[start] == '%') {
      if (start + 1 < text.size() && text[start + 1] == '%') {
        start += 2;
        continue;
      }
      break;
    }
    ++start;
  }
  if (start >= text.size()) {
    error = quoted + " has no %f, %e or %g conversion";
    return false;
  }
  size_t i = start + 1;
  std::string flags;
  while (i < text.size() && std::string_view("-+ #0").find(text[i]) != std::string_view::npos) {
    if (flags.find(text[i]) == std::string::npos)
      flags += text[i];
    ++i;
  }
  const int width = Digits(text, i);
  int precision = -1;
  if (i < text.size() && text[i] == '.') {
    ++i;
    precision = Digits(text, i);
    if (precision < 0)
      precision = 0;  // "%.f", as printf reads it
  }
  if (width > kMaxDigits || precision > kMaxDigits) {
    error = quoted + ": width and precision are at most " + std::to_string(kMaxDigits);
    return false;
  }
  if (i >= text.size() || (text[i] != 'f' && text[i] != 'e' && text[i] != 'g')) {
    error = quoted + ": the conversion must be %[flags][width][.precision] then f, e or g";
    return false;
  }
  const char letter = text[i];
  NumberFormat parsed;
  parsed.kind = Printf;
  if (!Literal(text.substr(0, start), parsed.prefix) ||
      !Literal(text.substr(i + 1), parsed.suffix)) {
    error = quoted + " has more than one conversion (write %% for a percent sign)";
    return false;
  }
  std::string printfText = "%" + flags;
  if (width >= 0)
    printfText += std::to_string(width);
  if (precision >= 0)
    printfText += "." + std::to_string(precision);
  printfText += letter;
  printfText.copy(parsed.conversion, sizeof parsed.conversion - 1);
  format = parsed;
  return true;
}

namespace {

// FormatNumber's buffer, and printf's: at most kMaxDigits of width or
// precision beside the 309 digits of the largest double.
constexpr size_t kNumberRoom = 32;
constexpr size_t kPrintfRoom = 512;

}  // namespace

size_t NumberFormat::Room() const {
  return kind == Printf ? prefix.size() + kPrintfRoom + suffix.size() : kNumberRoom;
}

char *NumberFormat::Write(double value, char *to) const {
  if (kind != Printf)
    return to + FormatNumber(value, kind == Shortest ? 0 : digits, to);
  to = std::copy(prefix.begin(), prefix.end(), to);
  const int n = std::snprintf(to, kPrintfRoom, conversion, value);
  if (n > 0)
    to += static_cast<size_t>(n) < kPrintfRoom ? static_cast<size_t>(n) : kPrintfRoom - 1;
  return std::copy(suffix.begin(), suffix.end(), to);
}

void NumberFormat::Append(double value, std::string &out) const {
  const size_t at = out.size();
  out.resize(at + Room());
  out.resize(static_cast<size_t>(Write(value, &out[at]) - out.data()));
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
