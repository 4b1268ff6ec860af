#include "PvlObject.h"

#include "vException.h"

namespace Varn {

const PvlContainer *PvlObject::Search(const std::string &groupName, FindOptions options) const {
  // Depth first without recursion, so that no nesting can exhaust the stack.
  std::vector<const PvlObject *> pending{this};
  while (!pending.empty()) {
    const PvlObject *object = pending.back();
    pending.pop_back();
    for (const PvlContainer &group : object->groups) {
      if (group.IsNamed(groupName))
        return &group;
    }
    if (options != Traverse)
      break;
    for (auto it = object->objects.rbegin(); it != object->objects.rend(); ++it) {
      pending.push_back(&*it);
    }
  }
  return nullptr;
}

PvlContainer &PvlObject::FindGroup(const std::string &groupName, FindOptions options) {
  const PvlContainer *group = Search(groupName, options);
  if (!group) {
    throw vException::Message(vException::InvalidGroup,
                              "Unable to find group [" + groupName + "] in object [" + Name() + "]",
                              "PvlObject.cpp", __LINE__);
  }
  return const_cast<PvlContainer &>(*group);
}

const PvlContainer &PvlObject::FindGroup(const std::string &groupName, FindOptions options) const {
  return const_cast<PvlObject *>(this)->FindGroup(groupName, options);
}

bool PvlObject::HasGroup(const std::string &groupName, FindOptions options) const {
  return Search(groupName, options) != nullptr;
}

PvlObject &PvlObject::FindObject(const std::string &objectName) {
  for (PvlObject &object : objects) {
    if (object.IsNamed(objectName))
      return object;
  }
  throw vException::Message(vException::InvalidGroup,
                            "Unable to find object [" + objectName + "] in object [" + Name() + "]",
                            "PvlObject.cpp", __LINE__);
}

bool PvlObject::HasObject(const std::string &objectName) const {
  for (const PvlObject &object : objects) {
    if (object.IsNamed(objectName))
      return true;
  }
  return false;
}

bool PvlObject::operator==(const PvlObject &other) const {
  return PvlContainer::operator==(other) && groups == other.groups && objects == other.objects;
}

}  // namespace Varn
