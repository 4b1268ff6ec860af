#ifndef VARN_PVLSYNTAX_H
#define VARN_PVLSYNTAX_H

// The label language's lexical rules, shared by the reader and the writer so
// that what one writes bare the other reads as one word. Internal to the
// host library; not installed.

namespace Varn {
namespace PvlSyntax {

/** True for a byte that may stand in a bare word: printable ASCII, no blank, no delimiter. */
inline bool IsWordChar(unsigned char c) {
  if (c <= 0x20 || c >= 0x7f)
    return false;
  switch (c) {
    case '=':
    case '(':
    case ')':
    case ',':
    case '<':
    case '>':
    case '"':
    case '\'':
    case '#':
    case '{':
    case '}':
      return false;
    default:
      return true;
  }
}

/** True where a comment starts: the two characters slash and star. */
inline bool IsCommentStart(const char *p, const char *end) {
  return p + 1 < end && p[0] == '/' && p[1] == '*';
}

}  // namespace PvlSyntax
}  // namespace Varn

#endif
