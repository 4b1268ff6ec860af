#ifndef VARN_TOOLS_WARP_KERNELS_H
#define VARN_TOOLS_WARP_KERNELS_H

#include <cmath>
#include <cstddef>

#include "Footprint.h"
#include "Method.h"
#include "SourceGrid.h"
#include "Window.h"

namespace varnwarp {

/**
 * Point kernels: the source interpolated at continuous pixel coordinates
 * (u, v) (see SourceGrid), one value per band into out[]. Nearest takes the
 * pixel containing the point; bilinear the 2 x 2 pixels around it; cubic the
 * 4 x 4 around it with Keys' cubic convolution, a = -1/2; lanczos the 6 x 6
 * around it with the 3-lobe Lanczos kernel sinc(x) sinc(x / 3), its weights
 * on each axis divided by their sum so that a constant stays constant. The
 * kernel is the same however finely the source samples the output: no
 * widening.
 *
 * Nodata (NaN in the window): the weights of the taps that have data are
 * renormalised to sum to 1; with none left the result is NaN (nodata). A
 * cubic or lanczos whose support touches nodata falls back to bilinear on
 * its inner 2 x 2, since renormalising weights with negative lobes can run
 * away.
 *
 * Error bound for f twice (bilinear) or three times (cubic) continuously
 * differentiable in (u, v), with pixel spacing h_u, h_v and sup norms of the
 * partial derivatives (kBilinearBound, kCubicBound below):
 *   bilinear |f - p| <= (h_u^2 |f_uu| + h_v^2 |f_vv|) / 8
 *   cubic    |f - p| <= K (h_u^3 |f_uuu| + L h_v^3 |f_vvv|), K = kCubicBound, L = kCubicLebesgue.
 * For lanczos, with the error along one axis E(h, g) = A1 h |g'| + A3 h^3 |g'''| / 6
 * (A1 = kLanczosFirstMoment, A3 = kLanczosThirdMoment; the second moment of
 * the normalised weights is zero at every offset, so there is no h^2 term)
 * and the Lebesgue constant L = kLanczosLebesgue:
 *   lanczos  |f - p| <= L E(h_u, f along u) + E(h_v, f along v).
 * (Normalised Lanczos keeps constants but not slopes exactly, hence the
 * first-order term: on smooth data cubic is the more accurate kernel.)
 */
void SamplePoint(Method method, const SourceGrid &grid, const Window &window, double u, double v,
                 double *out);

/**
 * Bilinear, cubic or lanczos SamplePoint on n points whose taps all lie inside the
 * raster and inside `window` without crossing its seam (as when the window
 * is the bounds of the points' supports); a NaN point is skipped. Band b of
 * point k goes to out[b * bandStride + k]. The same values as SamplePoint.
 */
void SamplePointsInside(Method method, const SourceGrid &grid, const Window &window,
                        const double *u, const double *v, std::size_t n, double *out,
                        std::size_t bandStride);

/** The unfolded tap rectangle of a point kernel at (u, v), for Coverage::Add. */
inline void PointSupport(Method method, double u, double v, long long &c0, long long &c1,
                         long long &r0, long long &r1) {
  if (method == Method::Nearest || IsAreaMethod(method)) {
    c0 = c1 = Floor(u + 0.5);
    r0 = r1 = Floor(v + 0.5);
    return;
  }
  const long long extra = method == Method::Cubic ? 1 : method == Method::Lanczos ? 2 : 0;
  c0 = Floor(u) - extra;
  r0 = Floor(v) - extra;
  c1 = c0 + 1 + 2 * extra;
  r1 = r0 + 1 + 2 * extra;
}

/**
 * The area-weighted mean of the source pixels overlapping the box u0..u1,
 * v0..v1 (continuous pixel coordinates, unfolded columns), each weighed as
 * VisitFootprint says. Nodata pixels are left out; NaN when no pixel with
 * data overlaps.
 */
void SampleArea(const SourceGrid &grid, const Window &window, double u0, double u1, double v0,
                double v1, double *out);

/** K: max over the tap offset t of sum_k |w_k(t)| |d_k|^3 / 6 for the Keys kernel. */
extern const double kCubicBound;
/** L: max over t of sum_k |w_k(t)|, the Keys kernel's Lebesgue constant. */
extern const double kCubicLebesgue;
/**
 * For the normalised Lanczos weights w_k(t) at tap offsets d_k from the
 * point: A1 = max over t of |sum_k w_k d_k|, A3 = max of sum_k |w_k| |d_k|^3,
 * L = max of sum_k |w_k| (each rounded up).
 */
extern const double kLanczosFirstMoment;
extern const double kLanczosThirdMoment;
extern const double kLanczosLebesgue;

}  // namespace varnwarp

#endif
