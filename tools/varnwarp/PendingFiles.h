#ifndef VARN_TOOLS_WARP_PENDINGFILES_H
#define VARN_TOOLS_WARP_PENDINGFILES_H

#include <string>

namespace varnwarp {

/**
 * The temporary files that writers of this process are making, so that a
 * program's signal handler can remove them: the library registers and
 * forgets them but installs no handler. At most kSlots at a time; Add
 * returns -1 beyond that or for a path of kPathBytes or more (the file then
 * is only removed by its writer). Add and Forget are thread-safe; RemoveAll
 * is async-signal-safe (it only reads the slots and calls unlink).
 */
class PendingFiles {
 public:
  static constexpr int kSlots = 16;
  static constexpr int kPathBytes = 4096;
  /** Registers `path`; the slot for Forget, or -1. */
  static int Add(const std::string &path);
  /** Forgets the slot Add gave (nothing for -1). */
  static void Forget(int slot);
  /** Unlinks every registered file; for a signal handler. */
  static void RemoveAll() noexcept;
};

}  // namespace varnwarp

#endif
