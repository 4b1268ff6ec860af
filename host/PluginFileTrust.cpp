#include "PluginFileTrust.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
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

int OpenTrustedFile(const std::string &directory, const std::string &file, std::string &why) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path real = fs::canonical(file, ec);
  if (ec) {
    why = ec.message();
    return -1;
  }
  // The directories to trust by their names: the search directory, then that of each further
  // link on the way to the file (a link to a link), since whoever may write there may point it
  // elsewhere. The file's own directory is checked on the descriptor it is opened through.
  std::vector<std::string> directories{directory};
  fs::path hop = file;
  for (int hops = 0; hops < 40 && fs::is_symlink(hop, ec); ++hops) {
    const fs::path target = fs::read_symlink(hop, ec);
    if (ec)
      break;
    hop = target.is_absolute() ? target : hop.parent_path() / target;
    if (!fs::is_symlink(hop, ec))
      break;
    const fs::path parent = fs::canonical(hop.parent_path(), ec);
    if (!ec)
      directories.push_back(parent.string());
  }
  // The file's directory is named as the search directory where it is that one.
  const fs::path home = real.parent_path();
  size_t homeIndex = 0;
  if (home != fs::canonical(directory, ec) || ec) {
    homeIndex = directories.size();
    directories.push_back(home.string());
  }

  // O_PATH: a directory one may search but not list is opened all the same.
  const int dirFd = ::open(home.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  struct stat homeStatus {};
  if (dirFd < 0 || ::fstat(dirFd, &homeStatus) != 0) {
    why = "cannot read the directory [" + directories[homeIndex] + "]: " + std::strerror(errno);
    if (dirFd >= 0)
      ::close(dirFd);
    return -1;
  }
  // Opened without waiting for a writer, so that a FIFO cannot hang the check.
  const int fd =
      ::openat(dirFd, real.filename().c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
  const int openError = errno;
  ::close(dirFd);
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    why = fd < 0 ? std::string(std::strerror(openError)) : std::string("not a regular file");
    if (fd >= 0)
      ::close(fd);
    return -1;
  }
  const uid_t user = ::geteuid();
  why = DistrustReason(st, user, "the file");
  for (size_t i = 0; why.empty() && i < directories.size(); ++i) {
    struct stat dirStatus = homeStatus;
    if (i != homeIndex && ::stat(directories[i].c_str(), &dirStatus) != 0) {
      why = "cannot read the directory [" + directories[i] + "]: " + std::strerror(errno);
    } else {
      why = DistrustReason(dirStatus, user, "the directory [" + directories[i] + "]");
    }
  }
  if (!why.empty()) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace Varn
