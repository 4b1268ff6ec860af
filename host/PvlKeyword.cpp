/*
 * Keeps a keyword's values and units in two parallel vectors and compares names ignoring ASCII
 * case. AddValue grows both vectors by one entry, so an index means the same value in each, and
 * the indexed accessors rely on that. NamesEqual and FoldedName both fold through Lower and
 * therefore agree on which names match.
 */
#include "PvlKeyword.h"

#include <utility>

#include "Raise.h"
#include "vException.h"

namespace Varn {

namespace {
// Independent of the locale, unlike tolower: 'M' is 12 past 'A' and becomes 'm', while bytes
// outside A to Z pass unchanged.
inline char Lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
}  // namespace

bool NamesEqual(const std::string &a, const std::string &b) {
  if (a.size() != b.size())
    return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i]))
      return false;
  }
  return true;
}

std::string FoldedName(std::string name) {
  for (char &c : name)
    c = Lower(c);
  return name;
}

PvlKeyword::PvlKeyword(const std::string &name) : name(name) {}

PvlKeyword::PvlKeyword(const std::string &name, vString value, std::string unit) : name(name) {
  AddValue(std::move(value), std::move(unit));
}

bool PvlKeyword::IsNamed(const std::string &other) const {
  return NamesEqual(name, other);
}

void PvlKeyword::AddValue(vString value, std::string unit) {
  values.push_back(std::move(value));
  units.push_back(std::move(unit));
}

// Testing against the values covers the units too. Callers cast to size_t afterwards, which would
// turn an unchecked -1 into a huge index.
void PvlKeyword::CheckIndex(int index) const {
  if (index < 0 || index >= Size()) {
    VARN_RAISE(vException::Programmer, "Index [" + std::to_string(index) + "] is outside the " +
                                           std::to_string(values.size()) + " values of keyword [" +
                                           name + "]");
  }
}

const vString &PvlKeyword::operator[](int index) const {
  CheckIndex(index);
  return values[static_cast<size_t>(index)];
}

vString &PvlKeyword::operator[](int index) {
  CheckIndex(index);
  return values[static_cast<size_t>(index)];
}

const std::string &PvlKeyword::Unit(int index) const {
  CheckIndex(index);
  return units[static_cast<size_t>(index)];
}

bool PvlKeyword::operator==(const PvlKeyword &other) const {
  return IsNamed(other.name) && values == other.values && units == other.units;
}

}  // namespace Varn
