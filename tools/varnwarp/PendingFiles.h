#ifndef VARN_TOOLS_WARP_PENDINGFILES_H
#define VARN_TOOLS_WARP_PENDINGFILES_H

#include <csignal>
#include <string>

namespace varnwarp {

/**
 * The temporary files and directories that writers of this process are
 * making, so that a program's signal handler can remove them: the library
 * registers and forgets them but installs no handler. At most kSlots at a
 * time; Add and AddTree return -1 beyond that or for a path of kPathBytes
 * or more (it is then only removed by its writer). Add, AddTree and Forget
 * are thread-safe; RemoveAll and RemoveTree are async-signal-safe (system
 * calls only: unlink, openat, getdents64, unlinkat).
 */
class PendingFiles {
 public:
  static constexpr int kSlots = 16;
  static constexpr int kPathBytes = 4096;
  /** Registers the file `path`; the slot for Forget, or -1. */
  static int Add(const std::string &path);
  /** Registers the directory `path`, which RemoveAll removes with all it holds. */
  static int AddTree(const std::string &path);
  /** Forgets the slot Add or AddTree gave (nothing for -1). */
  static void Forget(int slot);
  /** Unlinks every registered file and removes every registered tree; for a signal handler. */
  static void RemoveAll() noexcept;
  /**
   * Removes the directory `path` and everything in it, depth first,
   * following no symbolic link (a link is removed, never what it points
   * to), at most 64 levels deep; false when something could not be
   * removed. Also for a path that is not a directory: false, nothing done.
   */
  static bool RemoveTree(const char *path) noexcept;

  /**
   * Held while an output and its sidecars are moved to their names: the
   * calling thread's signals are blocked, and RemoveAll, on whatever thread
   * a signal runs it, first waits (at most about 5 s) for every scope to
   * end, so that a signal never removes a sidecar after its output was
   * moved into place; a scope begun after RemoveAll has started never
   * returns (the signal ends the process). Make one, then move and Forget;
   * nothing in the scope may wait on another thread.
   */
  class CommitScope {
   public:
    CommitScope();
    ~CommitScope();
    CommitScope(const CommitScope &) = delete;
    CommitScope &operator=(const CommitScope &) = delete;

   private:
    sigset_t saved{};  // the thread's signal mask before
  };
};

}  // namespace varnwarp

#endif
