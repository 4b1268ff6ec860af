#include "EscapedText.h"

namespace Varn {

namespace {

// The length of the well-formed UTF-8 sequence at s[i] (of at least two
// bytes), or 0 when there is none.
size_t SequenceLength(std::string_view s, size_t i) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const auto within = [&](size_t k, unsigned lo, unsigned hi) {
    return k < s.size() && byte(k) >= lo && byte(k) <= hi;
  };
  const unsigned lead = byte(i);
  // The range of the second byte, by the lead byte (the Unicode standard's
  // table of well-formed sequences), and the number of bytes.
  unsigned lo = 0x80, hi = 0xBF;
  size_t length = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead == 0xE0) {
    lo = 0xA0, length = 3;
  } else if (lead == 0xED) {
    hi = 0x9F, length = 3;
  } else if (lead >= 0xE1 && lead <= 0xEF) {
    length = 3;
  } else if (lead == 0xF0) {
    lo = 0x90, length = 4;
  } else if (lead == 0xF4) {
    hi = 0x8F, length = 4;
  } else if (lead >= 0xF1 && lead <= 0xF3) {
    length = 4;
  } else {
    return 0;
  }
  if (!within(i + 1, lo, hi))
    return 0;
  for (size_t k = 2; k < length; ++k) {
    if (!within(i + k, 0x80, 0xBF))
      return 0;
  }
  return length;
}

void AppendHex(std::string &out, unsigned char c) {
  static const char digits[] = "0123456789ABCDEF";
  out += "\\x";
  out += digits[c >> 4];
  out += digits[c & 0xF];
}

}  // namespace

std::string EscapedText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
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
    } else if (const size_t n = SequenceLength(text, i); n == 0) {
      AppendHex(out, c);
      ++i;
    } else if (c == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0) {
      // A C1 control: well-formed, but a terminal may act on it.
      AppendHex(out, c);
      AppendHex(out, static_cast<unsigned char>(text[i + 1]));
      i += 2;
    } else {
      out.append(text.substr(i, n));
      i += n;
    }
  }
  return out;
}

}  // namespace Varn
