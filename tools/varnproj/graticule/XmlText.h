#ifndef VARN_TOOLS_GRATICULE_XMLTEXT_H
#define VARN_TOOLS_GRATICULE_XMLTEXT_H

#include <string>

namespace varnproj::graticule {

/**
 * Outside text (a label's values and units, a projection's name) made fit for
 * an XML document that declares UTF-8: Varn::EscapedText's one rule (valid
 * UTF-8 kept, \xHH for the rest, \\ for a backslash), then & < > " ' as
 * entities. Never fails; the result is valid in element content and in
 * quoted attribute values.
 */
std::string XmlText(const std::string &text);

}  // namespace varnproj::graticule

#endif
