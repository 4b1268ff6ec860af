/*
 * Finds map-changing keywords that a Mapping group sets but the projection does not report back,
 * and words a warning about them. The projection's own Mapping() is the evidence of what it reads;
 * UnreadMapKeywordsWarning only formats the list that UnreadMapKeywords returns.
 */
#include "UnreadKeywords.h"

#include "EscapedText.h"
#include "PvlKeyword.h"
#include "vException.h"

namespace Varn {

namespace {

// Whether the keyword's first value is `neutral`; false for a value that is no number.
bool HoldsNeutral(const PvlKeyword &keyword, double neutral) {
  // A keyword without values has no element 0 to read; it counts as not neutral and so is listed.
  if (keyword.Size() == 0)
    return false;
  try {
    // Comparing numbers rather than text makes "1", "1.0" and "1e0" equally neutral for a scale.
    return keyword[0].ToDouble() == neutral;
  } catch (const vException &) {
    return false;
  }
}

}  // namespace

const std::vector<MapChangingKeyword> &MapChangingKeywords() {
  static const std::vector<MapChangingKeyword> keywords = {
      {"FalseEasting", 0.0}, {"FalseNorthing", 0.0}, {"ScaleFactor", 1.0}};
  return keywords;
}

std::vector<std::string> UnreadMapKeywords(Projection &projection, const PvlContainer &mapping) {
  // Starts without keywords, so when Mapping() raises, each non-neutral keyword given is listed.
  PvlContainer read("Mapping");
  try {
    read = projection.Mapping();
  } catch (const vException &) {
    // Taken to read none of them.
  }
  std::vector<std::string> unread;
  for (const MapChangingKeyword &keyword : MapChangingKeywords()) {
    if (!mapping.HasKeyword(keyword.name) || read.HasKeyword(keyword.name))
      continue;
    const PvlKeyword &given = mapping.FindKeyword(keyword.name);
    if (!HoldsNeutral(given, keyword.neutral))
      unread.push_back(given.Name());
  }
  return unread;
}

std::string UnreadMapKeywordsWarning(Projection &projection, const PvlContainer &mapping) {
  const std::vector<std::string> unread = UnreadMapKeywords(projection, mapping);
  if (unread.empty())
    return "";
  std::string names;
  // `names` is still empty only at the first name, which therefore gets no comma.
  for (const std::string &name : unread)
    names += (names.empty() ? "[" : ", [") + EscapedText(name) + "]";
  const bool one = unread.size() == 1;
  return std::string(one ? "keyword " : "keywords ") + names + " of group [Mapping] " +
         (one ? "is" : "are") + " not read by " + EscapedText(projection.Name()) + " and change" +
         (one ? "s" : "") + " nothing";
}

}  // namespace Varn
