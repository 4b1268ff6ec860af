#include "ThreadCount.h"

#include <sched.h>

#include <algorithm>
#include <thread>

namespace Varn {

int AvailableCores() {
  int cores = 0;
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof(allowed), &allowed) == 0)
    cores = CPU_COUNT(&allowed);
  // More cores than a cpu_set_t holds, or no affinity to be had: the machine's count.
  if (cores <= 0)
    cores = static_cast<int>(std::min<unsigned>(std::thread::hardware_concurrency(), 1u << 20));
  return std::clamp(cores, 1, kMaxDefaultThreads);
}

int ResolveThreads(long long requested) {
  if (requested <= 0)
    return AvailableCores();
  return static_cast<int>(std::min<long long>(requested, kMaxThreads));
}

}  // namespace Varn
