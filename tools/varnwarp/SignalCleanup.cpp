#include "SignalCleanup.h"

#include <atomic>
#include <csignal>
#include <vector>

#include "PendingFiles.h"

namespace varnwarp {

namespace {

// Set by the first caught signal: the one whose handler removes the files (lock-free, as a
// handler needs).
std::atomic_flag cleaning = ATOMIC_FLAG_INIT;

// Every caught signal, blocked on the thread that runs the handler.
sigset_t caught;

// The first signal removes the files, restores its default action and raises itself again: it is
// blocked while this runs, so it is delivered as the handler returns and ends the process as it
// would have. A signal that comes in meanwhile (kill(1) hands it to any thread not blocking it,
// and timeout(1) sends two) returns at once: with the default action it would have ended the
// process half-way through the removal.
void RemovePendingAndResignal(int signal) {
  if (cleaning.test_and_set())
    return;
  PendingFiles::RemoveAll();
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  ::sigaction(signal, &action, nullptr);
  ::raise(signal);
}

bool Catches(int signal) {
  struct sigaction old {};
  return ::sigaction(signal, nullptr, &old) == 0 && old.sa_handler != SIG_IGN;
}

void Catch(int signal) {
  struct sigaction action {};
  action.sa_handler = RemovePendingAndResignal;
  action.sa_mask = caught;
  action.sa_flags = SA_RESTART;  // the other threads' calls go on while the first one cleans
  ::sigaction(signal, &action, nullptr);
}

}  // namespace

void InstallSignalCleanup() {
  sigemptyset(&caught);
  std::vector<int> signals;
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2, SIGXFSZ,
                     SIGXCPU, SIGVTALRM, SIGPROF})
    signals.push_back(signal);
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal)
    signals.push_back(signal);
  std::vector<int> chosen;
  for (int signal : signals) {
    if (Catches(signal)) {  // one the process was started with ignored stays ignored
      sigaddset(&caught, signal);
      chosen.push_back(signal);
    }
  }
  for (int signal : chosen)
    Catch(signal);
}

}  // namespace varnwarp
