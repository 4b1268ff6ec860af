#ifndef VARN_TOOLS_WARP_SIGNALCLEANUP_H
#define VARN_TOOLS_WARP_SIGNALCLEANUP_H

namespace varnwarp {

/**
 * For the program's main only: on a signal that ends the process (SIGINT,
 * SIGTERM, SIGHUP), the files PendingFiles holds are removed before the
 * signal takes its default course. A signal the process was started with
 * ignored stays ignored.
 */
void InstallSignalCleanup();

}  // namespace varnwarp

#endif
