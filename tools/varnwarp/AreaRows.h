#ifndef VARN_TOOLS_WARP_AREAROWS_H
#define VARN_TOOLS_WARP_AREAROWS_H

#include <cstddef>
#include <cstdint>

#include "ModeKernel.h"
#include "SourceGrid.h"
#include "Window.h"

namespace varnwarp {

/** What RowBoxes needs to know of the source and the mapping. */
struct AreaRowRule {
  double width = 0.0;   ///< the source's columns (its period when it wraps)
  double height = 0.0;  ///< the source's rows
  bool wraps = false;   ///< corners are taken the short way round from the centre
  double poleSpan =
      0.0;  ///< on a wrapping source: the box width (columns) from which a pixel may touch the pole
  double wedgeScale = 0.0;    ///< degrees a column where a wide box is a wedge (0: never)
  double wedgeDegrees = 0.0;  ///< the longitude span past which it is one
};

/**
 * One row of n output pixels' area footprints, several pixels at a time,
 * in the common case; pixel k has its centre at (uc[k], vc[k]) and its
 * corners at (topU, topV)[k], [k + 1] above and (bottomU, bottomV)[k],
 * [k + 1] below (continuous source pixel coordinates, NaN off the source).
 *
 * For each pixel it does (easy[k] = 1): its box (the bounds of
 * the centre and corners, corners taken the short way round on a wrapping
 * source) already widened to one pixel where narrower (u0..u1, v0..v1), a
 * box that widening leaves as it is, and the source pixel rectangle it
 * overlaps (c0..c1 unfolded, r0..r1), the same values to the bit as
 * WidenToOnePixel and AreaSupport give. easy[k] = 0 (its other values
 * meaningless) where the pixel is not such a case: a centre or corner off the
 * source, a corner more than half the width from the centre, a box that may
 * touch the pole (wider than poleSpan) or span a wedge, coordinates or a
 * source size beyond 2^28, or a processor without SSE2 (where no pixel is).
 */
void RowBoxes(const AreaRowRule &rule, std::size_t n, const double *uc, const double *vc,
              const double *topU, const double *topV, const double *bottomU, const double *bottomV,
              double *u0, double *u1, double *v0, double *v1, std::int32_t *c0, std::int32_t *c1,
              std::int32_t *r0, std::int32_t *r1, unsigned char *easy);

/**
 * The bounds lo..hi of n values and of lo..hi as given (HUGE_VAL and
 * -HUGE_VAL for none); false if a value is NaN (the bounds then say
 * nothing).
 */
bool PointBounds(std::size_t n, const double *x, double &lo, double &hi);

/**
 * Average or mode of one band over one row of n output pixels in one pass:
 * each pixel's box from its centre and corners (as RowBoxes takes them),
 * widened, its support and, where that is at most 2 x 2 source pixels, its
 * taps and their weights as SmallFootprint forms them, several pixels at a
 * time (AVX2's four where the processor has it and VARN_SIMD does not ask
 * for the scalar loops, else SSE2's two); a larger support goes through
 * SampleArea or `mode` with the box.
 * Writes out[k]: the same values to the bit as the general path, on a
 * source where no pixel's corners cross the seam or come near enough to
 * the pole for the pole's test (the caller sees to it: the row's span of
 * columns below poleSpan and half the width). False, with out[] partly
 * written, at the first pixel whose box is a wedge (its footprint is to be
 * sampled), that is off the source, or whose support is not inside the
 * window, or on a processor without SSE2: the caller then goes the general
 * way.
 */
bool RowAreas(const AreaRowRule &rule, const SourceGrid &grid, const Window &window, bool isMode,
              ModeKernel &mode, std::size_t n, const double *uc, const double *vc,
              const double *topU, const double *topV, const double *bottomU, const double *bottomV,
              double *out);

}  // namespace varnwarp

#endif
