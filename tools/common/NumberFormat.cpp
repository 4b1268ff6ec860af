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

// All 17 places of v (below 10^17) at `to`, two at a time in short independent chains.
inline void Seventeen(uint64_t v, char *to) {
  to[0] = static_cast<char>('0' + v / 10000000000000000ULL);
  const uint64_t low16 = v % 10000000000000000ULL;
  Eight(static_cast<uint32_t>(low16 / 100000000), to + 1);
  Eight(static_cast<uint32_t>(low16 % 100000000), to + 9);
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
  char places[17];
  Seventeen(digits, places);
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

}  // namespace

namespace {

// The eight places of v (below 10^8) as eight characters in one word, the
// first place in its lowest byte (as they lie in memory): the places are
// split in halves, quarters and pairs within the word, by multiplications
// that stay exact in their lanes, with no division and no store.
inline uint64_t EightInWord(uint32_t v) {
  const uint64_t halves = v / 10000 | static_cast<uint64_t>(v % 10000) << 32;
  const uint64_t hundreds = ((halves * 10486) >> 20) & 0x0000007F0000007FULL;  // lane / 100
  const uint64_t pairs = hundreds | (halves - 100 * hundreds) << 16;
  const uint64_t tens = ((pairs * 103) >> 10) & 0x000F000F000F000FULL;  // lane / 10
  return (tens | (pairs - 10 * tens) << 8) + 0x3030303030303030ULL;
}

inline void PutWord(uint64_t word, char *to) {
  std::memcpy(to, &word, sizeof word);
}

// The n places of `digits` (below 10^n, n from 1 to 17) at `to`, with a
// point after the first w of them when w < n; by whole-word stores that may
// run up to 7 characters past the text's end (to be written over).
inline void PutDigits(uint64_t digits, int n, int w, char *to) {
  // The places as a high word of h places and, past 8 places, a low word of 8.
  uint64_t high = digits;
  uint64_t low = 0;
  int h = n;
  if (n > 8) {
    high = digits / 100000000;
    low = EightInWord(static_cast<uint32_t>(digits % 100000000));
    h = n - 8;
    if (h == 9) {
      *to++ = static_cast<char>('0' + high / 100000000);
      high %= 100000000;
      h = 8;
      --w;
    }
  }
  const uint64_t word = EightInWord(static_cast<uint32_t>(high)) >> (8 * (8 - h));
  PutWord(word, to);
  if (w < h) {
    to[w] = '.';
    PutWord(word >> (8 * w), to + w + 1);
    if (n > 8)
      PutWord(low, to + h + 1);
  } else if (n > 8) {
    PutWord(low, to + h);
    if (w < h + 8) {
      to[w] = '.';
      PutWord(low >> (8 * (w - h)), to + w + 1);
    }
  }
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
  // The shorter of fixed and scientific notation; fixed on a tie. Either is
  // at most 23 characters (24 with the sign); the stores below run at most 7
  // past the end, within the 32 characters.
  const int magnitude = x < 0 ? -x : x;
  const int scientific = n + (n > 1 ? 1 : 0) + 2 + (magnitude >= 100 ? 3 : 2);
  const int fixed = e >= 0 ? n + e : (x >= 0 ? n + 1 : 2 - e);
  if (fixed <= scientific && e > 0 && std::fabs(value) >= 9007199254740992.0)
    return nullptr;  // written with the integer's exact places, not the digits and zeros
  *to = '-';
  to += decimal.is_negative ? 1 : 0;
  if (fixed <= scientific) {
    if (e >= 0) {
      // An integer below 2^53: at most 16 places with its e zeros. The zeros'
      // words are stored only where there are zeros, so that a sign and 16
      // places stay within the 32 characters.
      PutDigits(digits, n, n, to);
      if (e > 0)
        PutWord(0x3030303030303030ULL, to + n);
      if (e > 8)
        PutWord(0x3030303030303030ULL, to + n + 8);
    } else if (x >= 0) {
      PutDigits(digits, n, x + 1, to);  // the whole part's x + 1 places, the point, the rest
    } else {
      // "0.", at most three zeros (x at least -4, else scientific is shorter), the digits.
      to[0] = '0';
      to[1] = '.';
      PutWord(0x3030303030303030ULL, to + 2);
      PutDigits(digits, n, n, to + 1 - x);
    }
    return to + fixed;
  }
  char *p = to;
  if (n > 1) {
    PutDigits(digits, n, 1, p);
    p += n + 1;
  } else {
    *p++ = static_cast<char>('0' + digits);
  }
  *p++ = 'e';
  *p++ = x < 0 ? '-' : '+';
  if (magnitude >= 100)
    *p++ = static_cast<char>('0' + magnitude / 100);
  Pair(static_cast<size_t>(magnitude % 100), p);
  return p + 2;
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
