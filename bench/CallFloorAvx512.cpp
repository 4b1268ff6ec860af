// The call floor with AVX-512F (compiled with -mavx512f).
#include <immintrin.h>
#include <sleef.h>

#include "CallFloor.h"

// Binds the same loop source to eight-lane AVX-512F intrinsics and SLEEF functions, and gathers
// the loops into their own table.
#define V __m512d
#define LANES 8
#define LOAD _mm512_loadu_pd
#define STORE _mm512_storeu_pd
#define SET _mm512_set1_pd
#define MUL _mm512_mul_pd
#define FMA _mm512_fmadd_pd
// The mask 0xFF selects all eight lanes, so none is zeroed.
#define SQRT(a) _mm512_maskz_sqrt_pd(static_cast<__mmask8>(0xFF), a)
#define SINCOS_T Sleef___m512d_2
#define SINCOS Sleef_sincosd8_u10avx512f
#define TAN Sleef_tand8_u10avx512f
#define ATAN Sleef_atand8_u10avx512f
#define ATAN2 Sleef_atan2d8_u10avx512f
#define HYPOT Sleef_hypotd8_u05avx512f
#include "CallFloorLoops.inl"

namespace VarnBench {
const FloorLoops kFloorAvx512 = {"avx512", Forward, CentricForward, Inverse, CentricInverse};
}
