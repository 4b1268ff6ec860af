#ifndef VARN_TOOLS_WARP_SIGNALCLEANUP_H
#define VARN_TOOLS_WARP_SIGNALCLEANUP_H

namespace varnwarp {

/**
 * For the program's main only: on a signal whose default action ends the
 * process and that can be caught (SIGINT, SIGTERM, SIGHUP, SIGQUIT,
 * SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2, SIGXFSZ, SIGXCPU, SIGVTALRM, SIGPROF
 * and the real-time signals), the files PendingFiles holds are removed
 * before the signal takes its default course. A signal the process was
 * started with ignored stays ignored. SIGKILL cannot be caught: after it the
 * temporary files stay, under names that say what they are.
 */
void InstallSignalCleanup();

}  // namespace varnwarp

#endif
