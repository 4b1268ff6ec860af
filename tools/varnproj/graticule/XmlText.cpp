#include "XmlText.h"

#include "EscapedText.h"

namespace varnproj::graticule {

std::string XmlText(const std::string &text) {
  // EscapedText leaves only well-formed UTF-8 without controls, which XML
  // takes; what remains is XML's own markup.
  const std::string escaped = Varn::EscapedText(text);
  std::string out;
  out.reserve(escaped.size());
  for (const char c : escaped) {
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
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace varnproj::graticule
