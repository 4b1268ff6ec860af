#ifndef VARN_ESCAPEDTEXT_H
#define VARN_ESCAPEDTEXT_H

#include <string>
#include <string_view>

namespace Varn {

/**
 * Outside text (label values, file names, input fields) made safe to put in a
 * message for a terminal or a log: well-formed UTF-8 is kept as it is; each
 * control byte (0x00 to 0x1F), DEL (0x7F), each byte of a C1 control
 * (U+0080 to U+009F) and each byte that does not start a well-formed UTF-8
 * sequence comes out as \xHH (upper-case hexadecimal); a backslash comes out as
 * \\. Nothing is dropped or cut, a NUL byte included. Allocates the result.
 */
std::string EscapedText(std::string_view text);

}  // namespace Varn

#endif
