#ifndef VARN_PROJECTION_H
#define VARN_PROJECTION_H

#include <cmath>
#include <cstddef>
#include <mutex>
#include <string>

#include "Pvl.h"
#include "PvlContainer.h"

namespace Varn {

/**
 * Base class of the host's map projections.
 *
 * Built from a label's `Mapping` group (found with FindGroup("Mapping",
 * Traverse)), whose keywords are all required:
 *   ProjectionName      the projection's name
 *   EquatorialRadius    a normal number in (0, 1e100], optionally with a unit (kept,
 *                       not converted); denormals and larger values are refused
 *   PolarRadius         the same, not above EquatorialRadius, at least a tenth of it
 *   LatitudeType        Planetographic | Planetocentric
 *   LongitudeDirection  PositiveEast | PositiveWest
 *   LongitudeDomain     180 | 360
 *   MinimumLatitude, MaximumLatitude    degrees within [-90, 90], minimum <= maximum
 *   MinimumLongitude, MaximumLongitude  degrees, any numbers
 * Each problem raises a vException naming the keyword and quoting its value.
 * A keyword given twice in the group, whichever it is, is refused; other
 * keywords are kept (in mappingGroup) and otherwise ignored.
 *
 * Angles at the interface are degrees in the label's conventions; x and y are
 * in the unit of EquatorialRadius. The radian helpers (tCompute, mCompute,
 * e4Compute, phi2Compute) work on planetographic latitudes.
 *
 * One object serves one thread at a time for its per-point operations;
 * separate objects share nothing. The batch operations Forward and Inverse
 * are the exception: several threads may call them at once on one object.
 */
class Projection {
 public:
  enum LatitudeType { Planetographic = 0, Planetocentric = 1 };
  enum LongitudeDirection { PositiveEast = 0, PositiveWest = 1 };

  explicit Projection(Pvl &label);

  // The virtual interface, in the order of its slots.
  virtual ~Projection();
  /** Projects a ground point (degrees); the result is read with XCoord, YCoord. */
  virtual bool SetGround(double latitude, double longitude) = 0;
  /** Inverts projection coordinates; the result is read with Latitude, Longitude. */
  virtual bool SetCoordinate(double x, double y) = 0;
  /** The rectangle of projection coordinates covering the ground range; false if none. */
  virtual bool XYRange(double &minX, double &maxX, double &minY, double &maxY) = 0;
  /** The latitude of true scale, degrees. The base answers 0. */
  virtual double TrueScaleLatitude() const;
  /** A new group "Mapping" with the base's keywords, as the label gave them. */
  virtual PvlContainer Mapping();
  /** A new group "Mapping" with MinimumLatitude and MaximumLatitude. */
  virtual PvlContainer MappingLatitudes();
  /** A new group "Mapping" with MinimumLongitude and MaximumLongitude. */
  virtual PvlContainer MappingLongitudes();
  /** Same kind (Name, Version) and same base settings; false for another kind. */
  virtual bool operator==(const Projection &other);
  virtual bool IsEquatorialCylindrical() { return false; }
  virtual std::string Name() const = 0;
  virtual std::string Version() const = 0;
  /**
   * Projects n ground points, as SetGround does each: lat[i], lon[i] in
   * degrees in the label's conventions give x[i], y[i]. A point SetGround
   * refuses (false or an error) gives NaN in both outputs; no exception
   * leaves. Returns how many points gave finite x and y.
   *
   * The outputs may be the inputs (x == lat and y == lon, or crosswise);
   * other overlaps are not allowed. The current point is neither read nor
   * changed, and several threads may call Forward and Inverse on one object
   * at once. This base version gets there by running the per-point
   * operations under a lock of the object's own and putting the current
   * point back afterwards, so a thread reading the current point (Latitude,
   * XCoord, ...) or calling a per-point operation at the same time is not
   * safe; projections override it with loops that touch no member at all.
   */
  virtual std::size_t Forward(std::size_t n, const double *lat, const double *lon, double *x,
                              double *y) const;
  /**
   * Inverts n points, as SetCoordinate does each: x[i], y[i] in the unit of
   * the equatorial radius give lat[i], lon[i] in the label's latitude type,
   * direction and domain. A point SetCoordinate refuses (false or an error)
   * gives NaN in both outputs; no exception leaves. Returns how many points
   * gave finite results. Aliasing and threads as for Forward.
   */
  virtual std::size_t Inverse(std::size_t n, const double *x, const double *y, double *lat,
                              double *lon) const;

  bool operator!=(const Projection &other) { return !(*this == other); }

  // The current point and the settings, for the host's own callers.
  double Latitude() const { return latitude; }
  double Longitude() const { return longitude; }
  double XCoord() const { return x; }
  double YCoord() const { return y; }
  bool IsGood() const { return good; }
  double EquatorialRadius() const { return equatorialRadius; }
  double PolarRadius() const { return polarRadius; }
  double Eccentricity() const { return eccentricity; }
  const std::string &RadiusUnit() const { return radiusUnit; }
  LatitudeType LatitudeTypeValue() const { return latitudeType; }
  LongitudeDirection LongitudeDirectionValue() const { return longitudeDirection; }
  int LongitudeDomain() const { return longitudeDomain; }
  double MinimumLatitude() const { return minimumLatitude; }
  double MaximumLatitude() const { return maximumLatitude; }
  double MinimumLongitude() const { return minimumLongitude; }
  double MaximumLongitude() const { return maximumLongitude; }

  /** A longitude in degrees brought into [0, 360); NaN and infinities give NaN. */
  static double To360Domain(double lon);
  /** A longitude in degrees brought into [-180, 180); NaN and infinities give NaN. */
  static double To180Domain(double lon);

  /**
   * Planetocentric to planetographic latitude, degrees: tan(og) = (a/b)^2
   * tan(oc). Exactly +-90 at the poles, NaN for NaN; beyond the poles defined
   * by reflection across the pole (f(lat) = 180 - f(180 - lat) above 90), so
   * total, odd and continuous.
   */
  double ToPlanetographic(double lat) const;
  /** The inverse of ToPlanetographic, with the same properties. */
  double ToPlanetocentric(double lat) const;

 protected:
  /** Records the x, y that SetGround computed. */
  void SetComputedXY(double newX, double newY) {
    x = newX;
    y = newY;
  }
  /** Makes x, y the current projection coordinates (SetCoordinate's first step). */
  void SetXY(double newX, double newY) {
    x = newX;
    y = newY;
  }
  double GetX() const { return x; }
  double GetY() const { return y; }

  /**
   * Projects the point with the virtual SetGround and, when it comes out good
   * with neither x nor y NaN, widens the running extent to include it.
   * Returns whether it widened.
   */
  bool XYRangeCheck(double latitude, double longitude);

  /** t(phi) = tan(pi/4 - phi/2) / ((1 - e sin phi)/(1 + e sin phi))^(e/2); radians. */
  double tCompute(double phi, double sinphi) const {
    // 1/q = ((1 + es)/(1 - es))^(e/2) = exp(e atanh(es)).
    const double es = eccentricity * sinphi;
    return std::tan(0.78539816339744828 - 0.5 * phi) * std::exp(eccentricity * Atanh(es));
  }
  /**
   * atanh(x): for |x| <= 1/8 (e sin phi on bodies up to an eccentricity of
   * 1/8, the Earth and Mars among them) its series through x^19, summed by
   * Estrin's scheme, which is exact to rounding there; else the library's.
   */
  static double Atanh(double x) {
    if (!(std::fabs(x) <= 0.125))
      return std::atanh(x);
    // x + x^3 (1/3 + z/5 + ... + z^8/19), z = x^2: the small tail added last.
    const double z = x * x, z2 = z * z, z4 = z2 * z2, z8 = z4 * z4;
    const double r01 = 1.0 / 3 + z * (1.0 / 5), r23 = 1.0 / 7 + z * (1.0 / 9);
    const double r45 = 1.0 / 11 + z * (1.0 / 13), r67 = 1.0 / 15 + z * (1.0 / 17);
    const double r03 = r01 + z2 * r23, r47 = r45 + z2 * r67;
    const double r = (r03 + z4 * r47) + z8 * (1.0 / 19);
    return x + (x * z) * r;
  }

  /**
   * sinh(x): for |x| <= 1/64 (e atanh(e sin phi) for e up to 1/8) its series
   * through x^9, exact to rounding there; else the library's.
   */
  static double Sinh(double x) {
    if (!(std::fabs(x) <= 0.015625))
      return std::sinh(x);
    const double z = x * x;
    return x + (x * z) * (1.0 / 6 + z * (1.0 / 120 + z * (1.0 / 5040 + z * (1.0 / 362880))));
  }

  /** m(phi) = cos phi / sqrt(1 - e^2 sin^2 phi). */
  double mCompute(double sinphi, double cosphi) const;
  /** e4 = sqrt((1 + e)^(1 + e) (1 - e)^(1 - e)). */
  double e4Compute() const;
  /**
   * The latitude phi (radians) whose t(phi) is t: Newton's method on the
   * same equation written for tan phi in terms of the conformal latitude chi
   * = pi/2 - 2 atan t, which keeps its relative precision near the equator
   * and the poles; phi is within 2 ulp of the true value on every accepted
   * body. The start is the conformal latitude corrected by a sine series in
   * it, fitted to the body at construction (e up to 0.5), so that one step
   * suffices on bodies like the Earth and Mars. NaN gives NaN, t = 0 gives
   * pi/2, an infinite t gives -pi/2; a negative t gives pi - phi2Compute(-t),
   * the latitude beyond the pole (t(pi - phi) = -t(phi)). Raises a vException
   * (category Math) if it does not converge, which no accepted body does.
   */
  double phi2Compute(double t) const;

  // The current point, degrees in the label's conventions.
  double latitude = 0.0;
  double longitude = 0.0;
  bool good = false;

  // Settings from the label.
  LatitudeType latitudeType = Planetographic;
  LongitudeDirection longitudeDirection = PositiveEast;
  int longitudeDomain = 360;
  double equatorialRadius = 0.0;
  double polarRadius = 0.0;
  double eccentricity = 0.0;
  double minimumLatitude = 0.0;
  double maximumLatitude = 0.0;
  double minimumLongitude = 0.0;
  double maximumLongitude = 0.0;

  // The running extent, empty (minimum above maximum) until XYRangeCheck widens it.
  double minimumX;
  double maximumX;
  double minimumY;
  double maximumY;

  /** The base's own copy of the label's Mapping group, taken at construction. */
  PvlContainer mappingGroup;

 private:
  double x = 0.0;
  double y = 0.0;
  std::string radiusUnit;
  std::string projectionName;
  // e^2 and (a/b)^2, derived once from the radii.
  double eccentricitySquared = 0.0;
  double axisRatioSquared = 1.0;
  long double oneMinusE2L = 1.0L;  // (b/a)^2 = 1 - e^2
  long double eccentricityL = 0.0L;
  // phi - chi as a sine series in twice the conformal latitude chi, fitted at
  // construction; not fitted (unused) for a sphere and for very flat bodies.
  static constexpr int kSeriesTerms = 8;
  double phi2Series[kSeriesTerms] = {};
  bool phi2SeriesFitted = false;
  void FitPhi2Series();
  // phi2Compute's start for tan phi from tan chi without the series, and its
  // Newton iteration from a start.
  long double PlainStart(long double tanChi) const;
  long double TanFromConformal(long double tanChi, long double tau) const;
  // The series start for tan phi, and the whole of phi2Compute in doubles
  // for bodies up to e = 1/8 (the Earth, Mars).
  double SeriesStart(double t, double tanChi) const;
  double SmallEccentricityPhi(double t, long double tanChi) const;
  // Serialises the base's batch operations, which borrow the current point.
  mutable std::mutex batchMutex;
};

}  // namespace Varn

#endif
