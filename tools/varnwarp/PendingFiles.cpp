#include "PendingFiles.h"

#include <unistd.h>
#include <atomic>
#include <cstring>

namespace varnwarp {

namespace {

// A slot is free (0), being filled or emptied (1), or holds a path (2); a signal handler
// reads only slots that hold a path, and the path is written before the slot says so.
struct Slot {
  std::atomic<int> state{0};
  char path[PendingFiles::kPathBytes] = {};
};

Slot slots[PendingFiles::kSlots];

static_assert(std::atomic<int>::is_always_lock_free, "a signal handler reads the slots");

}  // namespace

int PendingFiles::Add(const std::string &path) {
  if (path.size() >= static_cast<std::size_t>(kPathBytes))
    return -1;
  for (int i = 0; i < kSlots; ++i) {
    int expected = 0;
    if (!slots[i].state.compare_exchange_strong(expected, 1))
      continue;
    std::memcpy(slots[i].path, path.c_str(), path.size() + 1);
    slots[i].state.store(2);
    return i;
  }
  return -1;
}

void PendingFiles::Forget(int slot) {
  if (slot < 0 || slot >= kSlots)
    return;
  slots[slot].state.store(1);
  slots[slot].path[0] = '\0';
  slots[slot].state.store(0);
}

void PendingFiles::RemoveAll() noexcept {
  for (Slot &slot : slots) {
    if (slot.state.load() == 2)
      ::unlink(slot.path);
  }
}

}  // namespace varnwarp
