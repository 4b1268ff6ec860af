#ifndef VARN_PVLKEYWORD_H
#define VARN_PVLKEYWORD_H

#include <string>
#include <vector>

#include "vString.h"

namespace Varn {

/**
 * A label keyword: a name, zero or more values, and a unit for each value
 * (empty when none was written). A value type. Names compare
 * case-insensitively (ASCII letters only); the name keeps the case it was
 * given. Names, values and units are kept as given, unchecked: PvlWriter
 * refuses what it cannot write. Only the indexed access raises.
 */
class PvlKeyword {
 public:
  /** A keyword without a name or values. */
  PvlKeyword() = default;
  /** A keyword with that name and no values. */
  explicit PvlKeyword(const std::string &name);
  /** A keyword with one value and that value's unit ("" for none). */
  PvlKeyword(const std::string &name, vString value, std::string unit);

  /** The name as given. */
  const std::string &Name() const { return name; }
  /** Renames the keyword; values and units stay. */
  void SetName(const std::string &newName) { name = newName; }
  /** True when `other` is this keyword's name, ignoring case. */
  bool IsNamed(const std::string &other) const;

  /** Appends a value with its unit. */
  void AddValue(vString value, std::string unit = std::string());
  /** The number of values. */
  int Size() const { return static_cast<int>(values.size()); }

  /**
   * The value at `index`, counted from 0 up to Size() - 1. An index outside
   * the values raises a vException (category Programmer) naming the keyword.
   */
  const vString &operator[](int index) const;
  vString &operator[](int index);

  /** The unit of the value at `index`; raises as operator[] does. */
  const std::string &Unit(int index = 0) const;

  /** Same name (ignoring case), values and units (exactly). */
  bool operator==(const PvlKeyword &other) const;
  bool operator!=(const PvlKeyword &other) const { return !(*this == other); }

 private:
  void CheckIndex(int index) const;

  std::string name;
  std::vector<vString> values;
  std::vector<std::string> units;
};

/** True when the two names are equal ignoring ASCII case. */
bool NamesEqual(const std::string &a, const std::string &b);

/** The name with ASCII letters in lower case: equal for names that NamesEqual matches. */
std::string FoldedName(std::string name);

}  // namespace Varn

#endif
