// The call floor with AVX2 and FMA (compiled with -mavx2 -mfma).
#include <immintrin.h>
#include <sleef.h>

#include "CallFloor.h"

// Binds the names used by CallFloorLoops.inl to four-lane AVX2 intrinsics and SLEEF functions,
// then gathers the resulting loops into a table. The macros must come before the include, which
// needs them defined.
#define V __m256d
#define LANES 4
#define LOAD _mm256_loadu_pd
#define STORE _mm256_storeu_pd
#define SET _mm256_set1_pd
#define MUL _mm256_mul_pd
#define FMA _mm256_fmadd_pd
#define SQRT _mm256_sqrt_pd
#define SINCOS_T Sleef___m256d_2
#define SINCOS Sleef_sincosd4_u10avx2
#define TAN Sleef_tand4_u10avx2
#define ATAN Sleef_atand4_u10avx2
#define ATAN2 Sleef_atan2d4_u10avx2
#define HYPOT Sleef_hypotd4_u05avx2
#include "CallFloorLoops.inl"

namespace VarnBench {
const FloorLoops kFloorAvx2 = {"avx2", Forward, CentricForward, Inverse, CentricInverse};
}
