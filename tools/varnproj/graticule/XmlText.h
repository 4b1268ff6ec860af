#ifndef VARN_TOOLS_GRATICULE_XMLTEXT_H
#define VARN_TOOLS_GRATICULE_XMLTEXT_H

#include <string>

namespace varnproj::graticule {

/**
 * Outside text (a label's values and units, a projection's name) made fit for
 * an XML document that declares UTF-8: valid UTF-8 is kept as it is; control
 * bytes, DEL, the noncharacters U+FFFE and U+FFFF and every byte of an invalid
 * sequence come out as the four characters \xHH, a backslash as \\ (so the
 * result reads back unambiguously); & < > " ' become entities. Never fails;
 * the result is valid in element content and in quoted attribute values.
 */
std::string XmlText(const std::string &text);

}  // namespace varnproj::graticule

#endif
