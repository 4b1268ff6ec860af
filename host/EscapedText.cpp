/*
 * Converts arbitrary bytes to printable UTF-8 and back. The escaping pass handles ASCII itself and
 * hands each byte from 0x80 up to the UTF-8 decoder, whose returned length says how far to
 * advance. The reverse pass needs no UTF-8 decoding: literal backslashes are doubled on the way
 * out, so each backslash it meets must start an escape.
 */
#include "EscapedText.h"

#include <utility>

namespace Varn {

namespace {

void AppendHex(std::string &out, unsigned char c) {
  static const char digits[] = "0123456789ABCDEF";
  out += "\\x";
  out += digits[c >> 4];
  out += digits[c & 0xF];
}

// Well-formed, yet shown escaped: a C1 control (a terminal may act on it) or
// a noncharacter that XML refuses.
bool ShownEscaped(char32_t code) {
  return (code >= 0x80 && code <= 0x9F) || code == 0xFFFE || code == 0xFFFF;
}

}  // namespace

std::size_t Utf8Sequence(std::string_view text, std::size_t i, char32_t &code) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[i + k]); };
  const unsigned lead = byte(0);
  // The range of the second byte, by the lead byte, and the number of bytes.
  unsigned lo = 0x80, hi = 0xBF;
  std::size_t length = 0;
  // 0xC0 and 0xC1 are left out because they could only encode values below U+0080, which is
  // overlong.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0)
      lo = 0xA0;  // overlong below U+0800
    if (lead == 0xED)
      hi = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0)
      lo = 0x90;  // overlong below U+10000
    if (lead == 0xF4)
      hi = 0x8F;  // beyond U+10FFFF
  } else {
    return 0;
  }
  // The length test must come first, as byte(1) could otherwise read past the end; i below
  // text.size() keeps the subtraction from wrapping.
  if (text.size() - i < length || byte(1) < lo || byte(1) > hi)
    return 0;
  // The mask keeps the lead's payload bits: 0x1F, 0x0F or 0x07 for length 2, 3 or 4. E2 82 AC
  // gives 0x2, then 0x82, then 0x20AC.
  char32_t value = lead & (0xFFu >> (length + 1));
  for (std::size_t k = 1; k < length; ++k) {
    if (k > 1 && (byte(k) < 0x80 || byte(k) > 0xBF))
      return 0;
    value = (value << 6) | (byte(k) & 0x3Fu);
  }
  code = value;
  return length;
}

std::string EscapedText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\\') {
      out += "\\\\";
      ++i;
    } else if (c < 0x80) {
      if (c < 0x20 || c == 0x7F) {
        AppendHex(out, c);  // a C0 control or DEL
      } else {
        out += static_cast<char>(c);
      }
      ++i;
    } else {
      char32_t code = 0;
      const std::size_t n = Utf8Sequence(text, i, code);
      // Only one byte is consumed, so text after a broken sequence survives: E2 41 becomes \xE2A.
      if (n == 0) {
        AppendHex(out, c);
        ++i;
      } else if (ShownEscaped(code)) {
        // The bytes are escaped, not the code point, so U+0085 becomes \xC2\x85 and reads back
        // exactly.
        for (std::size_t k = 0; k < n; ++k)
          AppendHex(out, static_cast<unsigned char>(text[i + k]));
        i += n;
      } else {
        out.append(text.substr(i, n));
        i += n;
      }
    }
  }
  return out;
}

bool UnescapedText(std::string_view shown, std::string &text) {
  const auto hex = [](char c) {
    return c >= '0' && c <= '9'   ? c - '0'
           : c >= 'A' && c <= 'F' ? c - 'A' + 10
           : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                  : -1;
  };
  // Built apart from `text`, which a failure midway must leave unchanged.
  std::string out;
  out.reserve(shown.size());
  for (std::size_t i = 0; i < shown.size(); ++i) {
    if (shown[i] != '\\') {
      out += shown[i];
    } else if (i + 1 < shown.size() && shown[i + 1] == '\\') {
      out += '\\';
      ++i;
    } else if (i + 3 < shown.size() && shown[i + 1] == 'x' && hex(shown[i + 2]) >= 0 &&
               hex(shown[i + 3]) >= 0) {
      out += static_cast<char>(hex(shown[i + 2]) * 16 + hex(shown[i + 3]));
      // The loop's own increment passes the fourth character.
      i += 3;
    } else {
      return false;
    }
  }
  text = std::move(out);
  return true;
}

}  // namespace Varn
