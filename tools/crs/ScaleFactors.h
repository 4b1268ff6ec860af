#ifndef VARN_TOOLS_CRS_SCALEFACTORS_H
#define VARN_TOOLS_CRS_SCALEFACTORS_H

#include "Ellipsoid.h"
#include "PvlContainer.h"

namespace Varn::Crs {

/** A map's distortion at one ground point, as PROJ's proj -S and proj_factors give it. */
struct ScaleFactors {
  double meridianScale = 0.0;        ///< h: scale along the meridian
  double parallelScale = 0.0;        ///< k: scale along the parallel
  double arealScale = 0.0;           ///< s: areal scale, h k sin(theta')
  double angularDistortion = 0.0;    ///< omega: the largest change of an angle, degrees
  double meridianConvergence = 0.0;  ///< gamma: grid north to true north, degrees, as PROJ signs it
  /** The partial derivatives of x and y (units of the equatorial radius) by east longitude and
   * planetographic latitude (radians), as proj_factors gives them. */
  double dxDLongitude = 0.0, dxDLatitude = 0.0, dyDLongitude = 0.0, dyDLatitude = 0.0;
};

/**
 * The scale factors of a label's polar stereographic map, in closed form
 * from the label's own values (the constants the plug-in derives from them,
 * once): the map is conformal, so h = k, s = k^2, omega = 0, and
 *   k = C t(phi) / m(phi)
 *     = C exp(e atanh(e sin phi)) sqrt(1 - e^2 sin^2 phi) / (1 + sin phi),
 * phi the planetographic latitude taken in the map's own hemisphere, C =
 * mc/tc (true scale along a parallel) or 2/e4 (scale 1 at the pole): Snyder,
 * Map Projections: A Working Manual, eqs. (21-32) to (21-35). The second form
 * holds its relative precision at every latitude, the pole included (where it
 * is the limit C e4/2), with 1 + sin phi = 2 sin^2((90 + phi)/2) taken from
 * the distance to the opposite pole. The meridian convergence is the
 * longitude's offset from the center meridian, in (-180, 180], negated on a
 * south polar map.
 */
class MapScaleFactors {
 public:
  /** From a Mapping group; raises as the CRS texts do (CrsText.h) for what is not such a map. */
  explicit MapScaleFactors(const PvlContainer &mapping);

  /**
   * The factors at a ground point, degrees in the label's latitude type and
   * longitude direction. False, leaving `factors` unchanged, for a point
   * that is not finite or beyond [-90, 90], and for the opposite pole, where
   * the map has no value. Allocates nothing; thread-safe.
   */
  bool At(double latitude, double longitude, ScaleFactors &factors) const;

 private:
  Ellipsoid ellipsoid;
  bool planetocentric = false;
  bool positiveWest = false;
  double sign = 1.0;        // +1 north polar, -1 south polar
  double scale = 1.0;       // C
  double centerEast = 0.0;  // degrees
};

}  // namespace Varn::Crs

#endif
