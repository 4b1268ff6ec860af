#include "SignalCleanup.h"

#include <csignal>

#include "PendingFiles.h"

namespace varnwarp {

namespace {

// SA_RESETHAND has restored the default action: the signal, blocked while this runs, is
// delivered again as the handler returns, and ends the process as it would have.
void RemovePendingAndResignal(int signal) {
  PendingFiles::RemoveAll();
  ::raise(signal);
}

void Catch(int signal) {
  struct sigaction old {};
  if (::sigaction(signal, nullptr, &old) != 0 || old.sa_handler == SIG_IGN)
    return;
  struct sigaction action {};
  action.sa_handler = RemovePendingAndResignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESETHAND;
  ::sigaction(signal, &action, nullptr);
}

}  // namespace

void InstallSignalCleanup() {
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2, SIGXFSZ,
                     SIGXCPU, SIGVTALRM, SIGPROF})
    Catch(signal);
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal)
    Catch(signal);
}

}  // namespace varnwarp
