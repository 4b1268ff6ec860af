// Preloaded into varnwarp by test_hostile.py: the first file or directory removed on a thread
// that has SIGTERM blocked (its SIGTERM handler, cleaning up) first sends the process a second
// SIGTERM, as timeout(1) does (it signals the process and its group), and gives it time to
// land on another thread before the removal goes on.
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>
#include <atomic>
#include <csignal>
#include <ctime>

namespace {

std::atomic<bool> sent{false};

void SecondSignalInCleanup() {
  sigset_t blocked;
  if (pthread_sigmask(SIG_BLOCK, nullptr, &blocked) != 0 || sigismember(&blocked, SIGTERM) != 1)
    return;
  if (sent.exchange(true))
    return;
  ::kill(::getpid(), SIGTERM);
  const timespec wait = {0, 300000000};
  ::nanosleep(&wait, nullptr);
}

template <class F>
F Next(const char *name) {
  return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int unlink(const char *path) {
  SecondSignalInCleanup();
  static const auto next = Next<int (*)(const char *)>("unlink");
  return next(path);
}

extern "C" int unlinkat(int fd, const char *path, int flags) {
  SecondSignalInCleanup();
  static const auto next = Next<int (*)(int, const char *, int)>("unlinkat");
  return next(fd, path, flags);
}

extern "C" int rmdir(const char *path) {
  SecondSignalInCleanup();
  static const auto next = Next<int (*)(const char *)>("rmdir");
  return next(path);
}
