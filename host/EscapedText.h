#ifndef VARN_ESCAPEDTEXT_H
#define VARN_ESCAPEDTEXT_H

#include <cstddef>
#include <string>
#include <string_view>

namespace Varn {

/**
 * The length, 2 to 4, of the well-formed UTF-8 sequence of several bytes that
 * starts at text[i] (the Unicode standard's table: no overlong form, no
 * surrogate, nothing beyond U+10FFFF, nothing cut short), with its code point
 * in `code`; 0, `code` untouched, where the bytes there are not one (an ASCII
 * byte included). `i` must be below text.size().
 */
std::size_t Utf8Sequence(std::string_view text, std::size_t i, char32_t &code);

/**
 * Outside text (label values, file names, input fields) made safe to show in a
 * message for a terminal or a log, or in a file that declares UTF-8: label
 * text is kept byte for byte wherever it is stored and shown through this
 * one rule. Well-formed UTF-8 is kept as it is; each control byte (0x00 to
 * 0x1F), DEL (0x7F), each byte of a C1 control (U+0080 to U+009F) or of the
 * noncharacters U+FFFE and U+FFFF (which XML refuses), and each byte that
 * does not start a well-formed sequence comes out as \xHH (upper-case
 * hexadecimal); a backslash comes out as \\, so the result reads back
 * unambiguously. Nothing is dropped or cut, a NUL byte included. The result
 * is well-formed UTF-8 with no control character. Allocates the result.
 */
std::string EscapedText(std::string_view text);

/**
 * The text that EscapedText shows as `shown`, for a reader of a file written
 * in that form: each \\ back to a backslash and each \xHH (hexadecimal digits
 * in either case) back to its byte, everything else kept as it is, line
 * breaks included. False, `text` untouched, where a backslash starts neither
 * (a lone one at the end included). Allocates the result.
 */
bool UnescapedText(std::string_view shown, std::string &text);

}  // namespace Varn

#endif
