// Preloaded into varnwarp by tests/warp/test_formats.py: once a rename (rename or renameat2)
// has given a file the name in VARN_SIGNAL_AFTER_RENAME_TO, the process is sent SIGTERM, as
// if a user's signal came in just between an output's move and its sidecars'.
#include <dlfcn.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

namespace {

void SignalAfter(const char *to) {
  const char *target = getenv("VARN_SIGNAL_AFTER_RENAME_TO");
  if (target != nullptr && to != nullptr && strcmp(to, target) == 0)
    kill(getpid(), SIGTERM);
}

}  // namespace

extern "C" int rename(const char *from, const char *to) {
  using Rename = int (*)(const char *, const char *);
  static const Rename real = reinterpret_cast<Rename>(dlsym(RTLD_NEXT, "rename"));
  const int result = real(from, to);
  if (result == 0)
    SignalAfter(to);
  return result;
}

extern "C" int renameat2(int fromDirectory, const char *from, int toDirectory, const char *to,
                         unsigned int flags) {
  using Rename = int (*)(int, const char *, int, const char *, unsigned int);
  static const Rename real = reinterpret_cast<Rename>(dlsym(RTLD_NEXT, "renameat2"));
  const int result = real(fromDirectory, from, toDirectory, to, flags);
  if (result == 0)
    SignalAfter(to);
  return result;
}
