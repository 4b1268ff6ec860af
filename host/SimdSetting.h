#ifndef VARN_SIMDSETTING_H
#define VARN_SIMDSETTING_H

namespace Varn {

/**
 * Which loops a projection's batch operations (Forward, Inverse) may take:
 * the best vectorised loops the CPU has, at most AVX2, or only the scalar
 * loops, which give the per-point operations' results bit for bit. The host
 * reads the choice from the environment; a projection reads no environment
 * itself and asks the host (ProcessSimdSetting) instead.
 */
enum class SimdSetting { Best, Avx2, Scalar };

/**
 * The meaning of a VARN_SIMD text, in any case: "0", "off", "false" or "no"
 * the scalar loops; "avx2" at most AVX2; nullptr (unset), empty or any other
 * text the default, Best (an unknown value passes without a word: the host
 * library writes no log). Never raises.
 */
SimdSetting ParseSimdSetting(const char *text);

/**
 * This process's setting: the environment's VARN_SIMD, read once, at the
 * first call, and the same for the rest of the process. Safe to call from
 * several threads at once; never raises.
 */
SimdSetting ProcessSimdSetting();

}  // namespace Varn

#endif
