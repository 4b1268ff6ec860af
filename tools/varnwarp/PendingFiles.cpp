#include "PendingFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <ctime>

namespace varnwarp {

namespace {

// A slot is free (0), being filled or emptied (1), or holds a path (2); a signal handler
// reads only slots that hold a path, and the path is written before the slot says so.
struct Slot {
  std::atomic<int> state{0};
  bool tree = false;  // a directory to remove with what it holds
  char path[PendingFiles::kPathBytes] = {};
};

Slot slots[PendingFiles::kSlots];

// The commits under way (CommitScope), which a signal handler waits for, and whether a
// handler has begun removing the files, after which no commit begins.
std::atomic<int> commits{0};
std::atomic<int> removing{0};

static_assert(std::atomic<int>::is_always_lock_free, "a signal handler reads the slots");

constexpr int kMaxDepth = 64;

int Register(const std::string &path, bool tree) {
  if (path.size() >= static_cast<std::size_t>(PendingFiles::kPathBytes))
    return -1;
  for (int i = 0; i < PendingFiles::kSlots; ++i) {
    int expected = 0;
    if (!slots[i].state.compare_exchange_strong(expected, 1))
      continue;
    std::memcpy(slots[i].path, path.c_str(), path.size() + 1);
    slots[i].tree = tree;
    slots[i].state.store(2);
    return i;
  }
  return -1;
}

// The layout of one record getdents64 returns (the kernel's linux_dirent64).
constexpr std::size_t kRecordLength = 16;  // after d_ino and d_off
constexpr std::size_t kRecordType = 18;
constexpr std::size_t kRecordName = 19;

bool IsDot(const char *name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// Removes what the directory open as `fd` holds; directories below it are opened without
// following a link. Entries are removed while the directory is read, so it is read again from
// its start until a pass finds nothing to remove.
bool RemoveEntries(int fd, int depth) noexcept {
  if (depth > kMaxDepth)
    return false;
  bool ok = true;
  for (bool removed = true; removed;) {
    removed = false;
    if (::lseek(fd, 0, SEEK_SET) != 0)
      return false;
    alignas(8) char buffer[2048];
    long count = 0;
    bool failed = false;
    while ((count = ::syscall(SYS_getdents64, fd, buffer, sizeof buffer)) > 0) {
      for (long offset = 0; offset < count;) {
        unsigned short length = 0;
        std::memcpy(&length, buffer + offset + kRecordLength, sizeof length);
        const unsigned char type = static_cast<unsigned char>(buffer[offset + kRecordType]);
        const char *name = buffer + offset + kRecordName;
        offset += length;
        if (IsDot(name))
          continue;
        bool directory = type == DT_DIR;
        if (type == DT_UNKNOWN) {
          struct stat info {};
          directory = ::fstatat(fd, name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode);
        }
        if (directory) {
          const int child = ::openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
          if (child >= 0) {
            ok = RemoveEntries(child, depth + 1) && ok;
            ::close(child);
          }
        }
        if (::unlinkat(fd, name, directory ? AT_REMOVEDIR : 0) == 0)
          removed = true;
        else
          failed = true;
      }
    }
    if (count < 0)
      return false;
    if (!removed && failed)
      ok = false;
  }
  return ok;
}

}  // namespace

int PendingFiles::Add(const std::string &path) {
  return Register(path, false);
}

int PendingFiles::AddTree(const std::string &path) {
  return Register(path, true);
}

void PendingFiles::Forget(int slot) {
  if (slot < 0 || slot >= kSlots)
    return;
  slots[slot].state.store(1);
  slots[slot].path[0] = '\0';
  slots[slot].state.store(0);
}

bool PendingFiles::RemoveTree(const char *path) noexcept {
  const int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0)
    return false;
  const bool ok = RemoveEntries(fd, 0);
  ::close(fd);
  return ::rmdir(path) == 0 && ok;
}

PendingFiles::CommitScope::CommitScope() {
  sigset_t all;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &saved);
  commits.fetch_add(1);
  if (removing.load() != 0) {
    // A handler found no commit under way and is removing the files: this one must not move
    // an output whose sidecars it removes. The handler ends the process.
    commits.fetch_sub(1);
    for (;;) {
      const timespec millisecond = {0, 1000000};
      ::nanosleep(&millisecond, nullptr);
    }
  }
}

PendingFiles::CommitScope::~CommitScope() {
  // Ended before this thread's own signals come in, so that a handler here does not wait on it.
  commits.fetch_sub(1);
  pthread_sigmask(SIG_SETMASK, &saved, nullptr);
}

void PendingFiles::RemoveAll() noexcept {
  removing.store(1);  // before the count is read: a commit either is counted or sees it
  // A commit on another thread ends in microseconds; the bound only keeps a stuck one from
  // holding the signal back for good.
  for (int waits = 0; commits.load() > 0 && waits < 5000; ++waits) {
    const timespec millisecond = {0, 1000000};
    ::nanosleep(&millisecond, nullptr);
  }
  for (Slot &slot : slots) {
    if (slot.state.load() != 2)
      continue;
    if (slot.tree)
      RemoveTree(slot.path);
    else
      ::unlink(slot.path);
  }
}

}  // namespace varnwarp
