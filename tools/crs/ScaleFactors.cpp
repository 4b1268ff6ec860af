#include "ScaleFactors.h"

#include <algorithm>
#include <cmath>

#include "Angles.h"
#include "GroundPoint.h"

namespace Varn::Crs {

namespace {

constexpr double kStep = 1.0 / 32.0;  // degrees; exact in binary, so the samples' latitudes are too
constexpr double kAgreement = 1e-6;   // of the derivatives with one step and with two
constexpr double kCentral[] = {-2, -1, 1, 2};
constexpr double kCentralWeights[] = {1, -8, 8, -1};

/** A vector of the map plane, in units of the equatorial radius. */
struct Vector {
  double x = 0.0, y = 0.0;
};

/** The projection seen in planetographic latitude and east longitude, degrees. */
class Surface {
 public:
  explicit Surface(Projection &projection)
      : projection(projection),
        centric(projection.LatitudeTypeValue() == Projection::Planetocentric),
        west(projection.LongitudeDirectionValue() == Projection::PositiveWest),
        radius(projection.EquatorialRadius()) {}

  bool At(double graphic, double east, Vector &v) const {
    const double latitude = centric ? projection.ToPlanetocentric(graphic) : graphic;
    if (!projection.SetGround(latitude, west ? -east : east))
      return false;
    v = {projection.XCoord() / radius, projection.YCoord() / radius};
    return std::isfinite(v.x) && std::isfinite(v.y);
  }

  /** Sum of weight times the point at each offset (in steps), over the step in radians. */
  template <size_t N>
  bool Stencil(double graphic, double east, bool alongLatitude, double step,
               const double (&offsets)[N], const double (&weights)[N], Vector &derivative) const {
    Vector sum;
    for (size_t i = 0; i < N; ++i) {
      Vector v;
      const double shift = offsets[i] * step;
      if (!At(alongLatitude ? graphic + shift : graphic, alongLatitude ? east : east + shift, v))
        return false;
      sum.x += weights[i] * v.x;
      sum.y += weights[i] * v.y;
    }
    derivative = {sum.x / (12.0 * step * kDegToRad), sum.y / (12.0 * step * kDegToRad)};
    return true;
  }

  /**
   * The derivative with kStep, checked against the one with twice the step:
   * where the map is smooth at the scale of the steps the two agree to about
   * 1e-11; where they differ by more than kAgreement the map is near a
   * singularity (the opposite pole, say) and no derivative is given.
   */
  template <size_t N>
  bool Checked(double graphic, double east, bool alongLatitude, const double (&offsets)[N],
               const double (&weights)[N], Vector &derivative) const {
    Vector coarse;
    if (!Stencil(graphic, east, alongLatitude, kStep, offsets, weights, derivative) ||
        !Stencil(graphic, east, alongLatitude, 2.0 * kStep, offsets, weights, coarse)) {
      return false;
    }
    const double size = std::hypot(derivative.x, derivative.y);
    const double difference = std::hypot(derivative.x - coarse.x, derivative.y - coarse.y);
    return difference <= kAgreement * size;
  }

  /** d(x, y)/d(latitude), per radian: central, or one-sided away from a pole it would cross. */
  bool AlongMeridian(double graphic, double east, Vector &derivative) const {
    static const double back[] = {0, -1, -2, -3, -4}, backWeights[] = {25, -48, 36, -16, 3};
    static const double ahead[] = {0, 1, 2, 3, 4}, aheadWeights[] = {-25, 48, -36, 16, -3};
    // The coarse stencil reaches twice as far.
    if (graphic + 4 * kStep > 90.0)
      return Checked(graphic, east, true, back, backWeights, derivative);
    if (graphic - 4 * kStep < -90.0)
      return Checked(graphic, east, true, ahead, aheadWeights, derivative);
    return Checked(graphic, east, true, kCentral, kCentralWeights, derivative);
  }

  /** d(x, y)/d(east longitude), per radian. */
  bool AlongParallel(double graphic, double east, Vector &derivative) const {
    return Checked(graphic, east, false, kCentral, kCentralWeights, derivative);
  }

 private:
  Projection &projection;
  bool centric;
  bool west;
  double radius;
};

}  // namespace

bool ComputeScaleFactors(Projection &projection, double latitude, double longitude,
                         ScaleFactors &factors) {
  if (!IsAcceptedGroundPoint(latitude, longitude))
    return false;
  const Surface surface(projection);
  const double graphic = projection.LatitudeTypeValue() == Projection::Planetocentric
                             ? projection.ToPlanetographic(latitude)
                             : latitude;
  const double east =
      projection.LongitudeDirectionValue() == Projection::PositiveWest ? -longitude : longitude;

  // The ellipsoid's radii of curvature, over the equatorial radius.
  const double e = projection.Eccentricity();
  const double sinPhi = std::sin(graphic * kDegToRad);
  const double w = std::sqrt(1.0 - e * e * sinPhi * sinPhi);
  const double meridianRadius = (1.0 - e * e) / (w * w * w);
  const double normalRadius = 1.0 / w;

  // north: the map's change per unit of ground distance northwards; eastward: eastwards.
  Vector north, eastward;
  if (!surface.AlongMeridian(graphic, east, north))
    return false;
  north = {north.x / meridianRadius, north.y / meridianRadius};
  if (std::fabs(graphic) == 90.0) {
    // At a pole east along this meridian is the direction of the meridian 90
    // degrees east: away from the north pole, towards the south pole.
    Vector side;
    if (!surface.AlongMeridian(graphic, east + 90.0, side))
      return false;
    const double sign = graphic > 0 ? -1.0 : 1.0;
    eastward = {sign * side.x / meridianRadius, sign * side.y / meridianRadius};
  } else {
    Vector along;
    if (!surface.AlongParallel(graphic, east, along))
      return false;
    // cos(phi) as the sine of the distance to the pole, exact near the pole.
    const double magnitude = std::fabs(graphic);
    const double cosPhi =
        magnitude > 45.0 ? std::sin((90.0 - magnitude) * kDegToRad) : std::cos(graphic * kDegToRad);
    const double parallelRadius = normalRadius * cosPhi;
    eastward = {along.x / parallelRadius, along.y / parallelRadius};
  }

  ScaleFactors f;
  f.meridianScale = std::hypot(north.x, north.y);
  f.parallelScale = std::hypot(eastward.x, eastward.y);
  f.arealScale = eastward.x * north.y - north.x * eastward.y;
  // With t = h^2 + k^2, sqrt(t - 2s) and sqrt(t + 2s) as sums of squares, so
  // that a conformal map's omega does not drown in the cancellation of t - 2s.
  const double lesser = std::hypot(north.x + eastward.y, north.y - eastward.x);
  const double greater = std::hypot(north.x - eastward.y, north.y + eastward.x);
  f.angularDistortion = 2.0 * std::asin(std::min(1.0, lesser / greater)) / kDegToRad;
  f.meridianConvergence = -std::atan2(north.x, north.y) / kDegToRad;
  for (double *v : {&f.meridianScale, &f.parallelScale, &f.arealScale, &f.angularDistortion,
                    &f.meridianConvergence}) {
    if (!std::isfinite(*v))
      return false;
    *v += 0.0;  // -0 as 0
  }
  factors = f;
  return true;
}

}  // namespace Varn::Crs
