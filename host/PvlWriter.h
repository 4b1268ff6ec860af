#ifndef VARN_PVLWRITER_H
#define VARN_PVLWRITER_H

#include <string>

#include "Pvl.h"
#include "PvlContainer.h"

namespace Varn {

/**
 * Writes labels as text that PvlReader reads back to the same Pvl:
 * `Group = Mapping`, one keyword a line indented two spaces more than its
 * group, with its unit, then `End_Group` (objects alike, one level deeper for
 * each), and `End` after a whole Pvl. Values and group and object names are
 * quoted when they need it. What cannot be written raises a vException
 * (category InvalidValue) quoting it: a value or name holding both kinds of
 * quote, a keyword name that is not a bare word, a unit holding '>' or a line
 * break.
 */
class PvlWriter {
 public:
  /** A whole label, ending with `End`. */
  static std::string ToString(const Pvl &label);
  /** One group, `Group = Name ... End_Group`. */
  static std::string ToString(const PvlContainer &group);
  /** One keyword's line without indent or line break: `Name = value <unit>`. */
  static std::string KeywordText(const PvlKeyword &keyword);
};

}  // namespace Varn

#endif
