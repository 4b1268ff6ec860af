#ifndef VARN_PVLREADER_H
#define VARN_PVLREADER_H

#include <string>

#include "Pvl.h"

namespace Varn {

/**
 * Reads label text into a Pvl.
 *
 * The language: `Name = value` assignments, one a line, a value optionally
 * followed by a unit (`6378137.0 <meters>`); lists `(a, b <u>, c)` and quoted
 * strings ("..." or '...'), both of which may run over several lines;
 * comments `/ * ... * /` (without the blanks, over lines too) and `#` to the
 * end of a line; `Group = X ... End_Group` and `Object = X ... End_Object`
 * (objects nest and hold groups; groups hold keywords only; a name after
 * End_Group = or End_Object = must be the one it closes); and a closing
 * `End`, after which only blanks and comments may follow. Names and the words
 * Group, End_Group, Object, End_Object and End match case-insensitively.
 *
 * Every error raises a vException (category Parse, or Io for files) that names
 * the source and the physical line (counted from 1) and says what was expected.
 * Nesting is bounded (kMaxDepth); reading never recurses, so no input can
 * exhaust the stack.
 */
class PvlReader {
 public:
  /** The deepest nesting of objects and groups read; one level more raises (category Parse). */
  static constexpr int kMaxDepth = 64;

  /**
   * Parses `text`, any bytes (NUL included); `sourceName` names it in error
   * messages. Errors raise as above (category Parse).
   */
  static Pvl FromString(const std::string &text, const std::string &sourceName = "label");
  /**
   * Reads and parses a file; its path names it in error messages. A missing
   * file, a directory, a file that cannot be opened or read, and one larger
   * than 64 MiB raise (category Io); its text raises as FromString's.
   */
  static Pvl FromFile(const std::string &path);
};

}  // namespace Varn

#endif
