#ifndef VARN_POLARSTEREOGRAPHIC_H
#define VARN_POLARSTEREOGRAPHIC_H

#include <string>

#include "Projection.h"
#include "Pvl.h"
#include "PvlContainer.h"
#include "simd/BatchKernels.h"

namespace Varn {

/**
 * The ellipsoidal polar stereographic projection.
 *
 * Label keywords of the Mapping group, besides the base's (each a decimal
 * number; only its first value is read):
 *   CenterLongitude  the center meridian, degrees in the label's direction, any
 *                    finite number
 *   CenterLatitude   the latitude of true scale, degrees in the label's latitude
 *                    type; its sign picks the north (+) or south (-) polar
 *                    aspect; +-90 gives scale factor 1 at the pole; 0 is refused;
 *                    values beyond +-90 are not refused and project as +-90
 *
 * x and y are in the unit of the equatorial radius, with the pole at the
 * origin; the center meridian runs from the pole along -y (north polar) or +y
 * (south polar), and meridians east of it lie at positive x.
 *
 * Any vException raised while the constructor reads the label or computes
 * the center constants (a missing center keyword, one without a value, not
 * a number, or a CenterLatitude of 0) is replaced by one error, category
 * InvalidGroup, "Invalid label group [Mapping]", carrying the original as
 * its cause. Errors of the base's own construction pass unchanged.
 */
class PolarStereographic : public Projection {
 public:
  /**
   * Reads CenterLongitude and CenterLatitude from the label's Mapping group.
   * With `allowDefaults`, missing ones are first added to the caller's label:
   * CenterLongitude the middle of the longitude range, CenterLatitude +90 when
   * the middle of the latitude range is above 0, else -90.
   */
  PolarStereographic(Pvl &label, bool allowDefaults);
  ~PolarStereographic() override;

  /**
   * Projects a ground point: latitude and longitude in degrees, in the label's
   * conventions (any longitude domain). Validates nothing; always true.
   */
  bool SetGround(double lat, double lon) override;
  /**
   * Inverts x, y (unit of the equatorial radius) to a latitude and longitude
   * in the label's latitude type, direction and domain; true, or NaN in both
   * for a NaN x or y. Raises a vException (category Conversion) for a point
   * whose latitude would lie beyond a pole, a guard that the constants of a
   * constructed object never reach; then `latitude` holds that latitude in
   * radians and IsGood is unchanged.
   */
  bool SetCoordinate(double x, double y) override;
  /**
   * The rectangle covering the label's ground range, from its corners and
   * both latitude bounds on the meridians 0, 90, 180 and 270 degrees from the
   * center meridian. False, outputs untouched, when it has no width or
   * height, or when the longitudes are not finite or would take more than
   * 10,000 steps of 90 degrees.
   */
  bool XYRange(double &minX, double &maxX, double &minY, double &maxY) override;
  /** The latitude of true scale, degrees, planetographic and signed, as the label set it. */
  double TrueScaleLatitude() const override;
  /**
   * The base's group followed by CenterLatitude and CenterLongitude as the
   * label gave them (degrees, the label's conventions). A center keyword that
   * construction defaulted is not in mappingGroup: FindKeyword's vException
   * (category InvalidGroup) passes out.
   */
  PvlContainer Mapping() override;
  /** The base's group followed by CenterLatitude; raises as Mapping. */
  PvlContainer MappingLatitudes() override;
  /** The base's group followed by CenterLongitude; raises as Mapping. */
  PvlContainer MappingLongitudes() override;
  /** The base's verdict, and the same stored center longitude and latitude. */
  bool operator==(const Projection &other) override;
  /** "PolarStereographic". */
  std::string Name() const override;
  /** "1.0". */
  std::string Version() const override;
  /**
   * SetGround for n points, without touching the object: x[i], y[i] are what
   * SetGround gives for lat[i], lon[i], whatever the input (see below for how
   * exactly). Returns how many points gave finite x and y. In place allowed
   * (outputs equal to the inputs); several threads may call it on one object
   * at once. Allocates nothing.
   */
  std::size_t Forward(std::size_t n, const double *lat, const double *lon, double *x,
                      double *y) const override;
  /**
   * SetCoordinate for n points, without touching the object: lat[i], lon[i]
   * are what SetCoordinate gives for x[i], y[i], and NaN in both where
   * SetCoordinate raises; never raises itself. Returns how many points gave
   * finite results. Aliasing and threads as for Forward.
   *
   * Two paths. The scalar loops give SetGround's and SetCoordinate's results
   * bit for bit. The vectorised loops (SLEEF's 1-ulp functions, AVX-512F or
   * AVX2 with FMA, whichever the CPU has) are taken by default where the CPU
   * has one of them and the body is not flatter than e = 0.5. The host's
   * SIMD setting (ProcessSimdSetting: the environment's VARN_SIMD, which the
   * host reads once a process; the plug-in reads no environment) set to 0,
   * off, false or no, or the CMake option VARN_SIMD=OFF, keeps to the scalar
   * loops; VARN_SIMD=avx2 to AVX2 at most; unset, empty or any other value
   * keeps the default (an unknown value passes without a word).
   * Against the per-point results, the vectorised loops give the same NaNs,
   * infinities and count, x and y within 1e-15 of the equatorial radius plus
   * 6 ulp of the larger coordinate, latitudes within 4 ulp of 90 degrees
   * (5.7e-14) and longitudes within 4 ulp of 180 degrees (1.1e-13, also
   * across 0/360); against the exact projection they are no worse than the
   * per-point path plus 4 ulp of rho forward, and within 3e-14 degrees
   * inverse on the Earth and Mars. A planetocentric latitude is converted
   * in the vector loop itself (one square root, no arc tangent), so its
   * forward bits are its own, not the per-point ones. Points they do not
   * take (non-finite or beyond the poles, the origin, next to the opposite
   * pole, planetocentric ones more than 30 degrees beyond the equator) get
   * the per-point bits. On either path a point's
   * result depends on that point alone.
   */
  std::size_t Inverse(std::size_t n, const double *x, const double *y, double *lat,
                      double *lon) const override;

 private:
  // rho = t * RhoScale() / RhoDivisor() and t = rho * RhoDivisor() / RhoScale():
  // a * mc and tc with true scale at the center latitude, 2a and e4 with
  // scale factor 1 at the pole. The one place where the pair is chosen.
  double RhoScale() const {
    return poleFlag != 0.0 ? equatorialRadius * mc : 2.0 * equatorialRadius;
  }
  double RhoDivisor() const { return poleFlag != 0.0 ? tc : e4; }
  // What the one-point formulas read of the object, taken once a call of
  // SetGround or SetCoordinate and once a batch (then kept in registers
  // across the loop).
  struct PointConstants {
    double sign;     // signFactor
    double lon0;     // centerLongitude
    double scale;    // RhoScale()
    double divisor;  // RhoDivisor()
    bool west;       // positive-west longitudes
    bool centric;    // planetocentric latitudes
    bool domain180;  // longitudes in the 180 domain
  };
  PointConstants PointConstantsOf() const {
    return {signFactor,
            centerLongitude,
            RhoScale(),
            RhoDivisor(),
            longitudeDirection == PositiveWest,
            latitudeType == Planetocentric,
            longitudeDomain == 180};
  }
  // The two transformations of one point, which SetGround, SetCoordinate and
  // the scalar loops share (PointFormulas.h).
  void ProjectPoint(const PointConstants &k, double lat, double lon, double &x, double &y) const;
  bool InvertPoint(const PointConstants &k, double x, double y, double &lat, double &lon) const;
  // The scalar loops: those two over arrays.
  std::size_t ForwardScalar(std::size_t n, const double *lat, const double *lon, double *x,
                            double *y) const;
  std::size_t InverseScalar(std::size_t n, const double *x, const double *y, double *lat,
                            double *lon) const;
  // What the vector loops need, derived from the fields for one call.
  BatchKernels::Constants BatchConstants() const;

 protected:
  double centerLongitude;  ///< center meridian, radians, positive east
  double centerLatitude;   ///< latitude of true scale, radians, planetographic, signed
  double tc;               ///< t of |centerLatitude| (only when poleFlag is 1.0)
  double mc;               ///< m of |centerLatitude| (only when poleFlag is 1.0)
  double e4;               ///< the ellipsoid's e4
  double signFactor;       ///< +1.0 north polar, -1.0 south polar
  double poleFlag;         ///< 1.0 true scale at centerLatitude, 0.0 scale 1 at the pole
};

}  // namespace Varn

/** The plug-in's entry point: a new PolarStereographic, owned by the caller. */
extern "C" __attribute__((visibility("default"))) Varn::Projection *PolarStereographicPlugin(
    Varn::Pvl &label, bool allowDefaults);

#endif
