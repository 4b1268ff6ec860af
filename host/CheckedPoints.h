#ifndef VARN_CHECKEDPOINTS_H
#define VARN_CHECKEDPOINTS_H

#include <cstddef>

#include "GroundPoint.h"
#include "Projection.h"
#include "PvlContainer.h"

namespace Varn {

/**
 * The batch operations with the rule that varnproj, varnwarp and the Python
 * package apply to outside points. Projection::Forward and Inverse check
 * nothing beyond what the projection's own per-point operations refuse (the
 * polar stereographic SetGround refuses no point: latitude 95, NaN and the
 * opposite pole all get numbers); CheckedPoints refuses, with NaN in both
 * outputs:
 *   Forward  a latitude that is not a number within [-90, 90] degrees, a
 *            longitude that is not finite (GroundPoint.h), and the pole
 *            opposite the map's, latitude exactly 90 on a south polar map
 *            or -90 on a north polar one, which has no finite map
 *            coordinates (points near it stay, far out on the map);
 *   Inverse  an x or y that is not finite.
 * Every other point gets the projection's result unchanged, to the bit.
 *
 * It refuses at construction a label whose CenterLongitude is too far out
 * for points (RangeWalk.h's bound, which --range applies too): beside a
 * center beyond it a point's longitude keeps too few digits.
 *
 * The object holds a reference to the projection, which must outlive it. Its
 * operations are const and, like Projection::Forward and Inverse, may be
 * called from several threads at once.
 */
class CheckedPoints {
 public:
  /**
   * The rule for `projection`, built from the label whose Mapping group is
   * `mapping` (its CenterLongitude is read there, in degrees in the label's
   * direction; a group without one has no center to bound). The map's aspect
   * is the sign of projection.TrueScaleLatitude(): negative south polar,
   * anything else north polar. Raises a vException (category InvalidValue)
   * naming CenterLongitude and the bound it breaks, and one from the label
   * (InvalidValue) for a CenterLongitude that is not a number.
   */
  CheckedPoints(const Projection &projection, const PvlContainer &mapping);

  /**
   * Projects n points as Projection::Forward does, then writes NaN to x[i]
   * and y[i] for each point the rule refuses. Returns how many points have
   * finite x and y. Outputs may be the inputs, as for Projection::Forward.
   */
  std::size_t Forward(std::size_t n, const double *lat, const double *lon, double *x,
                      double *y) const;
  /** Inverts n points as Projection::Inverse does, NaN for a non-finite x or y; as Forward. */
  std::size_t Inverse(std::size_t n, const double *x, const double *y, double *lat,
                      double *lon) const;

  /** What the rule refuses in one ground point (GroundPointFault::None: nothing). */
  GroundPointFault ForwardFault(double latitude, double longitude) const {
    return FindGroundPointFault(latitude, longitude, oppositePole);
  }
  /** Whether the rule takes x, y for the inverse: both finite. */
  static bool InverseAccepts(double x, double y) { return std::isfinite(x) && std::isfinite(y); }
  /** The latitude refused as the opposite pole: 90 or -90, in either latitude type. */
  double OppositePole() const { return oppositePole; }

 private:
  const Projection &projection;
  double oppositePole;
};

}  // namespace Varn

#endif
