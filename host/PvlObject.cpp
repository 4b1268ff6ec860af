/*
 * Finds groups and nested objects by name and refuses a name that matches more than one. Group
 * lookups go through Search, which reports both the first match and the number of matches;
 * FindGroup turns none or several into an exception, while HasGroup needs just the first.
 * References returned point into this object's vectors, so adding a group or object can invalidate
 * them.
 */
#include "PvlObject.h"

#include "Raise.h"
#include "vException.h"

namespace Varn {

const PvlContainer *PvlObject::Search(const std::string &groupName, FindOptions options,
                                      int *count) const {
  // Depth first without recursion, so that no nesting can exhaust the stack.
  const PvlContainer *first = nullptr;
  *count = 0;
  std::vector<const PvlObject *> pending{this};
  while (!pending.empty()) {
    const PvlObject *object = pending.back();
    pending.pop_back();
    for (const PvlContainer &group : object->groups) {
      if (group.IsNamed(groupName)) {
        // Counting goes on after the first match, because FindGroup needs the total to detect an
        // ambiguous name.
        if (++*count == 1)
          first = &group;
      }
    }
    if (options != Traverse)
      break;
    // Pushed last to first, so that they come off the stack in label order: a root holding A (with
    // A1 inside) and B is visited as root, A, A1, B.
    for (auto it = object->objects.rbegin(); it != object->objects.rend(); ++it) {
      pending.push_back(&*it);
    }
  }
  return first;
}

PvlContainer &PvlObject::FindGroup(const std::string &groupName, FindOptions options) {
  int count = 0;
  const PvlContainer *group = Search(groupName, options, &count);
  if (!group) {
    VARN_RAISE(vException::InvalidGroup,
               "Unable to find group [" + groupName + "] in object [" + Name() + "]");
  }
  if (count > 1) {
    VARN_RAISE(vException::InvalidGroup,
               "Group [" + groupName + "] is given " + std::to_string(count) +
                   " times in object [" + Name() + "]" +
                   (options == Traverse ? " and the objects inside it" : "") +
                   ": which one is meant is ambiguous");
  }
  return const_cast<PvlContainer &>(*group);
}

const PvlContainer &PvlObject::FindGroup(const std::string &groupName, FindOptions options) const {
  return const_cast<PvlObject *>(this)->FindGroup(groupName, options);
}

bool PvlObject::HasGroup(const std::string &groupName, FindOptions options) const {
  int count = 0;
  return Search(groupName, options, &count) != nullptr;
}

PvlObject &PvlObject::FindObject(const std::string &objectName) {
  PvlObject *found = nullptr;
  int count = 0;
  for (PvlObject &object : objects) {
    // The count rises just for matching names, since && skips the increment otherwise.
    if (object.IsNamed(objectName) && ++count == 1)
      found = &object;
  }
  if (!found) {
    VARN_RAISE(vException::InvalidGroup,
               "Unable to find object [" + objectName + "] in object [" + Name() + "]");
  }
  if (count > 1) {
    VARN_RAISE(vException::InvalidGroup, "Object [" + objectName + "] is given " +
                                             std::to_string(count) + " times in object [" + Name() +
                                             "]: which one is meant is ambiguous");
  }
  return *found;
}

bool PvlObject::HasObject(const std::string &objectName) const {
  for (const PvlObject &object : objects) {
    if (object.IsNamed(objectName))
      return true;
  }
  return false;
}

bool PvlObject::operator==(const PvlObject &other) const {
  // The base comparison covers the name and keywords and must be qualified, or this operator would
  // call itself. Nested objects are compared by this same operator, level by level.
  return PvlContainer::operator==(other) && groups == other.groups && objects == other.objects;
}

}  // namespace Varn
