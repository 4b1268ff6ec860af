#ifndef VARN_PVLOBJECT_H
#define VARN_PVLOBJECT_H

#include <string>
#include <vector>

#include "PvlContainer.h"

namespace Varn {

/**
 * A label object (`Object = Name ... End_Object`): its own keywords, then
 * groups and nested objects, each kept in order. A value type. Names are
 * matched case-insensitively. Only FindGroup and FindObject raise.
 */
class PvlObject : public PvlContainer {
 public:
  /** How far FindGroup searches. */
  enum FindOptions {
    None = 0,     ///< this object's own groups only
    Traverse = 1  ///< this object's groups, then each nested object's, depth first, in order
  };

  /** An empty object, without a name or with `name`. */
  PvlObject() = default;
  explicit PvlObject(const std::string &name) : PvlContainer(name) {}

  /**
   * The group of that name inside this object (or, with Traverse, a nested
   * one); the caller may change it. A missing group raises a vException
   * (category InvalidGroup) naming it; so does a name given to more than one
   * group within the search, since no order of search makes one of them the
   * group the label means.
   */
  PvlContainer &FindGroup(const std::string &groupName, FindOptions options = None);
  const PvlContainer &FindGroup(const std::string &groupName, FindOptions options = None) const;
  /** True when the search finds at least one group of that name (also when several). */
  bool HasGroup(const std::string &groupName, FindOptions options = None) const;

  /**
   * The nested object of that name, among this object's own (not searched
   * deeper). A missing object or a name given to more than one raises a
   * vException (category InvalidGroup), as FindGroup does.
   */
  PvlObject &FindObject(const std::string &objectName);
  /** True when this object holds at least one nested object of that name. */
  bool HasObject(const std::string &objectName) const;

  /** Appends a copy, after the groups (objects) present, even if the name is there already. */
  void AddGroup(const PvlContainer &group) { groups.push_back(group); }
  void AddObject(const PvlObject &object) { objects.push_back(object); }

  /** This object's own groups and nested objects, in order. */
  const std::vector<PvlContainer> &Groups() const { return groups; }
  const std::vector<PvlObject> &Objects() const { return objects; }

  /** Same keywords, groups and objects, in order. */
  bool operator==(const PvlObject &other) const;
  bool operator!=(const PvlObject &other) const { return !(*this == other); }

 private:
  // The first group of that name in search order, and in *count how many there are.
  const PvlContainer *Search(const std::string &groupName, FindOptions options, int *count) const;

  std::vector<PvlContainer> groups;
  std::vector<PvlObject> objects;
};

}  // namespace Varn

#endif
