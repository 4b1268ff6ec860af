#ifndef VARN_PVLCONTAINER_H
#define VARN_PVLCONTAINER_H

#include <QList>
#include <string>

#include "PvlKeyword.h"

namespace Varn {

/**
 * A named group of keywords, in order (a label's `Group = Name ... End_Group`).
 * A value type: copied and returned by value. Keyword names are matched
 * case-insensitively. Raises only where a member says so.
 */
class PvlContainer {
 public:
  /** How AddKeyword treats a keyword whose name the group already holds. */
  enum InsertMode {
    Append = 0,  ///< add after the keywords present, even if the name is there already
    Replace = 1  ///< replace the first keyword of that name, or append when there is none
  };

  /** An empty group, without a name or with `name`. */
  PvlContainer() = default;
  explicit PvlContainer(const std::string &name) : name(name) {}

  /** The name as given. */
  const std::string &Name() const { return name; }
  void SetName(const std::string &newName) { name = newName; }
  /** True when `other` is the group's name, ignoring case. */
  bool IsNamed(const std::string &other) const { return NamesEqual(name, other); }

  /** True when the group holds at least one keyword of that name. */
  bool HasKeyword(const std::string &keywordName) const;
  /** The number of keywords of that name (a well-formed group has at most one). */
  int KeywordCount(const std::string &keywordName) const;

  /**
   * The first keyword of that name, inside this group. A missing keyword
   * raises a vException (category InvalidGroup) naming it and the group.
   */
  PvlKeyword &FindKeyword(const std::string &keywordName);
  const PvlKeyword &FindKeyword(const std::string &keywordName) const;

  /** Stores a copy of `keyword` as `mode` says; FindKeyword finds it at once. */
  void AddKeyword(const PvlKeyword &keyword, InsertMode mode = Append);

  /** The number of keywords. */
  int Keywords() const { return static_cast<int>(keywords.size()); }
  /** The keywords, in order. */
  const QList<PvlKeyword> &KeywordList() const { return keywords; }
  /**
   * The keyword at `index`, counted from 0 up to Keywords() - 1. An index
   * outside raises a vException (category Programmer) naming the group.
   */
  const PvlKeyword &operator[](int index) const;

  /** Same name (ignoring case) and the same keywords in the same order. */
  bool operator==(const PvlContainer &other) const;
  bool operator!=(const PvlContainer &other) const { return !(*this == other); }

 private:
  qsizetype IndexOf(const std::string &keywordName) const;

  std::string name;
  QList<PvlKeyword> keywords;
};

}  // namespace Varn

#endif
