/*
 * Looks keywords up by name, ignoring case, in one ordered list, and adds to that list. IndexOf is
 * the search behind finding, testing and replacing, so these agree on the first match, while
 * KeywordCount scans on to the end and so reveals duplicates. References handed out point into the
 * list, and a later AddKeyword can invalidate them.
 */
#include "PvlContainer.h"

#include "Raise.h"
#include "vException.h"

namespace Varn {

qsizetype PvlContainer::IndexOf(const std::string &keywordName) const {
  for (qsizetype i = 0; i < keywords.size(); ++i) {
    if (keywords[i].IsNamed(keywordName))
      return i;
  }
  return -1;
}

bool PvlContainer::HasKeyword(const std::string &keywordName) const {
  return IndexOf(keywordName) >= 0;
}

int PvlContainer::KeywordCount(const std::string &keywordName) const {
  int count = 0;
  for (const PvlKeyword &keyword : keywords) {
    if (keyword.IsNamed(keywordName))
      ++count;
  }
  return count;
}

PvlKeyword &PvlContainer::FindKeyword(const std::string &keywordName) {
  const qsizetype i = IndexOf(keywordName);
  if (i < 0) {
    VARN_RAISE(vException::InvalidGroup,
               "Unable to find keyword [" + keywordName + "] in group [" + name + "]");
  }
  return keywords[i];
}

const PvlKeyword &PvlContainer::FindKeyword(const std::string &keywordName) const {
  return const_cast<PvlContainer *>(this)->FindKeyword(keywordName);
}

void PvlContainer::AddKeyword(const PvlKeyword &keyword, InsertMode mode) {
  if (mode == Replace) {
    const qsizetype i = IndexOf(keyword.Name());
    if (i >= 0) {
      // The new keyword takes the old one's position, and later duplicates stay: replacing A in A,
      // B, A changes just the first.
      keywords[i] = keyword;
      return;
    }
  }
  keywords.append(keyword);
}

const PvlKeyword &PvlContainer::operator[](int index) const {
  if (index < 0 || index >= Keywords()) {
    VARN_RAISE(vException::Programmer,
               "Index [" + std::to_string(index) + "] is outside the keywords of [" + name + "]");
  }
  return keywords[index];
}

bool PvlContainer::operator==(const PvlContainer &other) const {
  return IsNamed(other.name) && keywords == other.keywords;
}

}  // namespace Varn
