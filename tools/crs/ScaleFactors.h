#ifndef VARN_TOOLS_CRS_SCALEFACTORS_H
#define VARN_TOOLS_CRS_SCALEFACTORS_H

#include "Projection.h"

namespace Varn::Crs {

/** A projection's distortion at one ground point, as PROJ's proj -S and proj_factors give it. */
struct ScaleFactors {
  double meridianScale = 0.0;        ///< h: scale along the meridian
  double parallelScale = 0.0;        ///< k: scale along the parallel
  double arealScale = 0.0;           ///< s: areal scale, h k sin(theta')
  double angularDistortion = 0.0;    ///< omega: the largest change of an angle, degrees
  double meridianConvergence = 0.0;  ///< gamma: grid north to true north, degrees, as PROJ signs it
};

/**
 * The scale factors of any projection at a ground point (degrees, in the
 * label's latitude type and longitude direction), from the ellipsoid of its
 * radii and numerical derivatives of SetGround alone: fourth-order central
 * differences over a step of 1/32 degree (their truncation error, of the step
 * to the fourth power, and their rounding error, of the machine epsilon over
 * the step, are then both near 1e-12), and one-sided ones where the step
 * would cross a pole. Each derivative is checked against the one of twice the
 * step: where they differ by more than 1e-6 of their size the map is not smooth
 * at that scale (near the opposite pole, say) and no factors are given. At a
 * pole the parallel degenerates; its scale is then
 * the limit, the scale along the meridian 90 degrees east. The derivatives
 * are taken with respect to planetographic latitude and east longitude, so
 * the factors do not depend on the label's conventions.
 *
 * SetGround changes the projection's current point. Returns false, leaving
 * `factors` unchanged, for a point outside [-90, 90] or not finite, where the
 * projection gives no finite x and y at the point or around it, and where
 * the check above fails.
 */
bool ComputeScaleFactors(Projection &projection, double latitude, double longitude,
                         ScaleFactors &factors);

}  // namespace Varn::Crs

#endif
