#ifndef VARN_THREADCOUNT_H
#define VARN_THREADCOUNT_H

namespace Varn {

/**
 * The one rule by which the programs (-j N) and the Python package
 * (threads=N) choose how many threads a run takes.
 *
 * A caller may ask for 1 to kMaxThreads threads; asking for 0 means one
 * thread for each core the process may run on (its CPU affinity, which a
 * container, cgroup cpuset or taskset may make smaller than the machine),
 * at most kMaxDefaultThreads. Neither function allocates or fails.
 */
constexpr int kMaxThreads = 1024;        ///< the most threads any run starts
constexpr int kMaxDefaultThreads = 256;  ///< the most threads the default gives

/**
 * The number of cores the calling process may run on (sched_getaffinity; the
 * machine's count where that is unavailable), from 1 to kMaxDefaultThreads.
 */
int AvailableCores();

/**
 * The threads a run takes: `requested` capped at kMaxThreads, or
 * AvailableCores() when `requested` is 0 or less.
 */
int ResolveThreads(long long requested);

}  // namespace Varn

#endif
