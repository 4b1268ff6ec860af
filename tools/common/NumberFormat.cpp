#include "NumberFormat.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include <dragonbox/dragonbox.h>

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

namespace {

constexpr uint64_t kPowersOfTen[] = {1ULL,
                                     10ULL,
                                     100ULL,
                                     1000ULL,
                                     10000ULL,
                                     100000ULL,
                                     1000000ULL,
                                     10000000ULL,
                                     100000000ULL,
                                     1000000000ULL,
                                     10000000000ULL,
                                     100000000000ULL,
                                     1000000000000ULL,
                                     10000000000000ULL,
                                     100000000000000ULL,
                                     1000000000000000ULL,
                                     10000000000000000ULL,
                                     100000000000000000ULL};

constexpr uint64_t FivePower(int k) {
  uint64_t p = 1;
  for (int i = 0; i < k; ++i)
    p *= 5;
  return p;
}

// 5^0 to 5^27, the powers that fit in 64 bits.
struct FivePowers {
  uint64_t value[28] = {};
  constexpr FivePowers() {
    for (int k = 0; k < 28; ++k)
      value[k] = FivePower(k);
  }
};
constexpr FivePowers kFivePowers;

// "00" to "99".
struct DigitPairs {
  char text[200] = {};
  constexpr DigitPairs() {
    for (size_t i = 0; i < 100; ++i) {
      text[2 * i] = static_cast<char>('0' + i / 10);
      text[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
  }
};
constexpr DigitPairs kDigitPairs;

// Two places, "00" to "99", at `to`.
inline void Pair(size_t value, char *to) {
  std::memcpy(to, kDigitPairs.text + size_t{2} * value, 2);
}

// The eight places of a value below 10^8 at `to`.
inline void Eight(uint32_t value, char *to) {
  const uint32_t high = value / 10000;
  const uint32_t low = value % 10000;
  Pair(high / 100, to);
  Pair(high % 100, to + 2);
  Pair(low / 100, to + 4);
  Pair(low % 100, to + 6);
}

}  // namespace

char *FixedSignificant(double value, int precision, char *to) {
  if (precision < 1 || precision > 17)
    return nullptr;
  uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  const int biased = static_cast<int>((bits >> 52) & 0x7ff);
  if (biased == 0 || biased == 0x7ff)
    return nullptr;  // zero, subnormal, infinite or NaN
  const uint64_t mantissa = (bits & ((uint64_t{1} << 52) - 1)) | (uint64_t{1} << 52);
  const int e = biased - 1075;  // value = mantissa * 2^e
  // floor(log10(2^(e + 52))): the decimal exponent, or one less than it.
  int exponent = ((e + 52) * 78913) >> 18;
  using Wide = unsigned __int128;
  const uint64_t limit = kPowersOfTen[precision];
  // value * 10^k = mantissa * 5^k * 2^(e + k), k digits after the point;
  // then one digit fewer when the exponent is one more (no branch: the
  // choice is as likely as not on coordinates).
  int k = precision - 1 - exponent;
  int shift = -(e + k);
  if (k < 0 || k > 27 || shift <= 0 || shift >= 127)
    return nullptr;
  const Wide first = static_cast<Wide>(mantissa) * kFivePowers.value[k];
  const int more = (first >> shift) >= limit ? 1 : 0;
  k -= more;
  shift += more;
  exponent += more;
  if (k < 0)
    return nullptr;
  const Wide scaled = static_cast<Wide>(mantissa) * kFivePowers.value[k];
  uint64_t digits = static_cast<uint64_t>(scaled >> shift);
  // Round to nearest, ties to even, on the exact remainder.
  const Wide remainder = scaled & ((static_cast<Wide>(1) << shift) - 1);
  const Wide half = static_cast<Wide>(1) << (shift - 1);
  digits += static_cast<uint64_t>((remainder > half) | ((remainder == half) & (digits & 1)));
  if (digits == limit) {
    digits = kPowersOfTen[precision - 1];
    ++exponent;
  }
  // All 17 places of `digits` (below 10^17), two at a time in short independent chains.
  char places[17];
  places[0] = static_cast<char>('0' + digits / 10000000000000000ULL);
  const uint64_t low16 = digits % 10000000000000000ULL;
  Eight(static_cast<uint32_t>(low16 / 100000000), places + 1);
  Eight(static_cast<uint32_t>(low16 % 100000000), places + 9);
  const char *text = places + 17 - precision;
  *to = '-';
  to += bits >> 63;
  if (exponent < precision && exponent >= -4) {
    int used = precision;  // the digits that stay after trailing zeros go
    const int whole = exponent >= 0 ? exponent + 1 : 0;
    while (used > whole && used > 1 && text[used - 1] == '0')
      --used;
    if (exponent >= 0) {
      to = std::copy(text, text + whole, to);
      if (used > whole) {
        *to++ = '.';
        to = std::copy(text + whole, text + used, to);
      }
    } else {
      *to++ = '0';
      *to++ = '.';
      for (int i = 0; i < -exponent - 1; ++i)
        *to++ = '0';
      to = std::copy(text, text + used, to);
    }
    return to;
  }
  int used = precision;
  while (used > 1 && text[used - 1] == '0')
    --used;
  *to++ = text[0];
  if (used > 1) {
    *to++ = '.';
    to = std::copy(text + 1, text + used, to);
  }
  *to++ = 'e';
  *to++ = exponent < 0 ? '-' : '+';
  const int magnitude = exponent < 0 ? -exponent : exponent;
  if (magnitude >= 100)
    *to++ = static_cast<char>('0' + magnitude / 100);
  *to++ = static_cast<char>('0' + magnitude / 10 % 10);
  *to++ = static_cast<char>('0' + magnitude % 10);
  return to;
}

namespace {

// The count of decimal places of v (0 < v < 10^17): from its bit length, then one comparison.
inline int Places(uint64_t v) {
  const int guess = ((64 - __builtin_clzll(v)) * 1233) >> 12;  // floor(log10(2^bits))
  return guess + (v >= kPowersOfTen[guess] ? 1 : 0);
}

// The n places of v (below 10^n, n at most 17) at `to`, two at a time from the last.
inline void PutPlaces(uint64_t v, int n, char *to) {
  char *p = to + n;
  while (v >= 100) {
    p -= 2;
    Pair(static_cast<size_t>(v % 100), p);
    v /= 100;
  }
  if (v >= 10) {
    p -= 2;
    Pair(static_cast<size_t>(v), p);
  } else {
    *--p = static_cast<char>('0' + v);
  }
  while (p > to)
    *--p = '0';
}

}  // namespace

char *ShortestText(double value, char *to) {
  if (value == 0.0 || !std::isfinite(value))
    return nullptr;
  // The shortest digits that read back as the value, the nearest of them (ties to even).
  const auto decimal = jkj::dragonbox::to_decimal(value);
  const uint64_t digits = decimal.significand;
  const int n = Places(digits);
  const int e = decimal.exponent;  // value = digits * 10^e
  const int x = n - 1 + e;         // the scientific exponent
  // The shorter of fixed and scientific notation; fixed on a tie.
  const int magnitude = x < 0 ? -x : x;
  const int scientific = n + (n > 1 ? 1 : 0) + 2 + (magnitude >= 100 ? 3 : 2);
  const int fixed = e >= 0 ? n + e : (x >= 0 ? n + 1 : 2 - e);
  *to = '-';
  to += decimal.is_negative ? 1 : 0;
  if (fixed <= scientific) {
    if (e > 0 && std::fabs(value) >= 9007199254740992.0)
      return nullptr;  // written with the integer's exact places, not the digits and zeros
    if (e >= 0) {
      PutPlaces(digits, n, to);
      std::memset(to + n, '0', static_cast<size_t>(e));
      return to + n + e;
    }
    if (x >= 0) {
      // The whole part's x + 1 places, the point, the rest.
      PutPlaces(digits, n, to + 1);
      std::memmove(to, to + 1, static_cast<size_t>(x + 1));
      to[x + 1] = '.';
      return to + n + 1;
    }
    to[0] = '0';
    to[1] = '.';
    std::memset(to + 2, '0', static_cast<size_t>(-x - 1));
    PutPlaces(digits, n, to + 1 - x);
    return to + 2 - e;
  }
  PutPlaces(digits, n, to + 1);
  to[0] = to[1];
  if (n > 1) {
    to[1] = '.';
    to += n + 1;
  } else {
    to += 1;
  }
  *to++ = 'e';
  *to++ = x < 0 ? '-' : '+';
  if (magnitude >= 100)
    *to++ = static_cast<char>('0' + magnitude / 100);
  Pair(static_cast<size_t>(magnitude % 100), to);
  return to + 2;
}

int FormatNumber(double value, int precision, char *buffer) {
  constexpr int kSize = 32;
  if (precision <= 0 && value == 0.0) {
    buffer[0] = '0';
    return 1;
  }
  if (char *end =
          precision > 0 ? FixedSignificant(value, precision, buffer) : ShortestText(value, buffer))
    return static_cast<int>(end - buffer);
  const std::to_chars_result r =
      precision > 0
          ? std::to_chars(buffer, buffer + kSize, value, std::chars_format::general, precision)
          : std::to_chars(buffer, buffer + kSize, value);
  if (r.ec != std::errc())
    return std::snprintf(buffer, kSize, "%.17g", value);
  return static_cast<int>(r.ptr - buffer);
}

}  // namespace varnproj
