#ifndef VARN_PLUGIN_BATCHDISPATCH_H
#define VARN_PLUGIN_BATCHDISPATCH_H

// Which loops a batch call takes: the host's SIMD setting (SimdSetting.h)
// and the CPU choose among the vector kernels of simd/ and the scalar loops.

#include "SimdSetting.h"
#include "simd/BatchKernels.h"

namespace Varn {
namespace BatchKernels {

/**
 * The widest vector kernel that both the setting and this CPU allow, or
 * nullptr for the scalar loops (always so in a build without the vector
 * loops). Reads no state but the CPU's; never raises.
 */
const Kernel *KernelFor(SimdSetting setting);

/** The loops this process's batch calls take: "avx512", "avx2" or "scalar". */
const char *ActivePath();

}  // namespace BatchKernels
}  // namespace Varn

#endif
