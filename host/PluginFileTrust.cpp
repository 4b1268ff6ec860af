#include "PluginFileTrust.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <optional>
#include <vector>

namespace Varn {

namespace {

struct Account {
  std::string name;
  gid_t group = 0;
};

struct Group {
  std::string name;
  std::vector<std::string> members;  // the supplementary members
};

// getpwuid_r and getgrgid_r with a buffer that grows until the entry fits.
template <typename Entry, typename Id, typename Lookup>
bool LookUp(Id id, Lookup lookup, Entry &entry, std::vector<char> &buffer) {
  buffer.resize(1024);
  for (;;) {
    Entry *result = nullptr;
    const int error = lookup(id, &entry, buffer.data(), buffer.size(), &result);
    if (error == ERANGE && buffer.size() < (1u << 24)) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    return error == 0 && result != nullptr;
  }
}

std::optional<Account> AccountOf(uid_t uid) {
  struct passwd pw {};
  std::vector<char> buffer;
  if (!LookUp(uid, getpwuid_r, pw, buffer))
    return std::nullopt;
  return Account{pw.pw_name != nullptr ? pw.pw_name : "", pw.pw_gid};
}

std::optional<Group> GroupOf(gid_t gid) {
  struct group gr {};
  std::vector<char> buffer;
  if (!LookUp(gid, getgrgid_r, gr, buffer))
    return std::nullopt;
  Group group{gr.gr_name != nullptr ? gr.gr_name : "", {}};
  for (char **member = gr.gr_mem; member != nullptr && *member != nullptr; ++member)
    group.members.emplace_back(*member);
  return group;
}

// Whether an account other than `owner` has `gid` as its own group. The
// account database is walked with the process-wide getpwent state, so one
// walk at a time.
bool AnotherAccountHasGroup(gid_t gid, uid_t owner) {
  static std::mutex mutex;
  std::lock_guard<std::mutex> lock(mutex);
  bool found = false;
  setpwent();
  std::vector<char> buffer(4096);
  for (;;) {
    struct passwd pw {};
    struct passwd *result = nullptr;
    const int error = getpwent_r(&pw, buffer.data(), buffer.size(), &result);
    if (error == ERANGE && buffer.size() < (1u << 24)) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    if (error != 0 || result == nullptr)
      break;
    if (pw.pw_gid == gid && pw.pw_uid != owner) {
      found = true;
      break;
    }
  }
  endpwent();
  return found;
}

// The owner's private group: the group of the owner's account, with no
// member but the owner, supplementary or by account.
bool IsOwnersPrivateGroup(const struct stat &st) {
  const std::optional<Account> owner = AccountOf(st.st_uid);
  if (!owner || owner->group != st.st_gid)
    return false;
  const std::optional<Group> group = GroupOf(st.st_gid);
  if (!group)
    return false;
  for (const std::string &member : group->members) {
    if (member != owner->name)
      return false;
  }
  return !AnotherAccountHasGroup(st.st_gid, st.st_uid);
}

std::string Mode(const struct stat &st) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(st.st_mode & 07777));
  return text;
}

std::string UserText(uid_t uid) {
  const std::optional<Account> account = AccountOf(uid);
  const std::string id = "uid " + std::to_string(uid);
  return account && !account->name.empty() ? "[" + account->name + "] (" + id + ")" : id;
}

}  // namespace

std::string DistrustReason(const struct stat &st, uid_t user, const std::string &what) {
  if (st.st_uid != 0 && st.st_uid != user) {
    return what + " is owned by user " + UserText(st.st_uid) +
           ", neither root nor the user running this program (uid " + std::to_string(user) + ")";
  }
  if ((st.st_mode & S_IWOTH) != 0)
    return what + " may be written by any user (mode " + Mode(st) + ")";
  if ((st.st_mode & S_IWGRP) != 0 && !IsOwnersPrivateGroup(st)) {
    const std::optional<Group> group = GroupOf(st.st_gid);
    const std::string name = group && !group->name.empty()
                                 ? "[" + group->name + "] (gid " + std::to_string(st.st_gid) + ")"
                                 : "gid " + std::to_string(st.st_gid);
    return what + " may be written by the members of group " + name + " (mode " + Mode(st) +
           "), which is not its owner's private group";
  }
  return "";
}

}  // namespace Varn
