#include "XmlText.h"

#include <cstddef>
#include <cstdint>

namespace varnproj::graticule {

namespace {

void Hex(std::string &out, unsigned char byte) {
  static const char digits[] = "0123456789ABCDEF";
  out += "\\x";
  out += digits[byte >> 4];
  out += digits[byte & 0xF];
}

// The length of the valid UTF-8 sequence at `s[i]` (2 to 4), or 0 when the
// bytes there are not one (stray continuation, overlong form, surrogate,
// beyond U+10FFFF, cut short). Sets `code` to its code point.
std::size_t Sequence(const std::string &s, std::size_t i, std::uint32_t &code) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0)
      low = 0xA0;  // overlong below U+0800
    if (lead == 0xED)
      high = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0)
      low = 0x90;  // overlong below U+10000
    if (lead == 0xF4)
      high = 0x8F;  // beyond U+10FFFF
  } else {
    return 0;
  }
  if (i + length > s.size())
    return 0;
  if (byte(1) < low || byte(1) > high)
    return 0;
  code = lead & (0xFF >> (length + 1));
  for (std::size_t k = 1; k < length; ++k) {
    if (k > 1 && (byte(k) < 0x80 || byte(k) > 0xBF))
      return 0;
    code = (code << 6) | (byte(k) & 0x3F);
  }
  return length;
}

}  // namespace

std::string XmlText(const std::string &text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      switch (c) {
        case '&':
          out += "&amp;";
          break;
        case '<':
          out += "&lt;";
          break;
        case '>':
          out += "&gt;";
          break;
        case '"':
          out += "&quot;";
          break;
        case '\'':
          out += "&apos;";
          break;
        case '\\':
          out += "\\\\";
          break;
        default:
          if (c < 0x20 || c == 0x7F)
            Hex(out, c);
          else
            out += static_cast<char>(c);
      }
      ++i;
      continue;
    }
    std::uint32_t code = 0;
    const std::size_t length = Sequence(text, i, code);
    if (length == 0 || code == 0xFFFE || code == 0xFFFF || (code >= 0x80 && code < 0xA0)) {
      if (length == 0) {
        Hex(out, c);
        ++i;
      } else {
        for (std::size_t k = 0; k < length; ++k)
          Hex(out, static_cast<unsigned char>(text[i + k]));
        i += length;
      }
      continue;
    }
    out.append(text, i, length);
    i += length;
  }
  return out;
}

}  // namespace varnproj::graticule
