#ifndef VARN_TOOLS_WARP_LANCZOS_WEIGHTS_H
#define VARN_TOOLS_WARP_LANCZOS_WEIGHTS_H

#include <cstddef>

namespace varnwarp {

/**
 * The 3-lobe Lanczos weights L(x) = sinc(x) sinc(x / 3) of the six taps around each of
 * n points, divided by their sum: for t[i] in [0, 1), the point's offset past tap 2 of
 * taps 0..5 (tap k lies x = t + 2 - k from it), w[6 i + k] is tap k's weight. The
 * weights sum to 1 (to rounding); at t < 1e-100 (on a tap) they are 0 0 1 0 0 0.
 *
 * sin(pi x) is +-sin(pi t) at every tap and cancels in the division by the sum; of
 * sin(pi x / 3) there are three magnitudes, A = sin(pi t / 3), C = sin(pi (1 - t) / 3)
 * and B = A + C = sin(pi (1 + t) / 3), so that the weights are C, -B, A, C, -B, A over
 * x^2, each from two sines without cancellation (C and A are taken directly where they
 * are small, near t = 1 and t = 0). The sines are SLEEF's 1-ulp vector sines on AVX-512 or
 * AVX2 where the processor has them, at most AVX2 with VARN_SIMD=avx2, else (and with
 * VARN_SIMD=0) the C library's sine; chosen once a process, the same result for a point
 * whatever n or its place among the n. Allocates nothing; t must not be NaN.
 */
void LanczosWeightsOf(const double *t, std::size_t n, double *w);

/** The instruction set LanczosWeightsOf runs on: "avx512", "avx2" or "scalar". */
const char *LanczosWeightsPath();

}  // namespace varnwarp

#endif
