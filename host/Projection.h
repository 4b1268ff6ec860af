#ifndef VARN_PROJECTION_H
#define VARN_PROJECTION_H

#include <cmath>
#include <cstddef>
#include <mutex>
#include <string>

#include "Angles.h"
#include "Ellipsoid.h"
#include "Pvl.h"
#include "PvlContainer.h"

namespace Varn {

/**
 * Base class of the host's map projections.
 *
 * Built from a label's `Mapping` group (found with FindGroup("Mapping",
 * Traverse)), whose keywords are all required, each with exactly one value:
 *   ProjectionName      the projection's name, not empty
 *   EquatorialRadius    a normal number in (0, 1e100], optionally with a unit (kept,
 *                       not converted); denormals and larger values are refused
 *   PolarRadius         the same, not above EquatorialRadius, at least a tenth of it;
 *                       when both radii give a unit, the same one (ignoring case)
 *   LatitudeType        Planetographic | Planetocentric (ignoring case)
 *   LongitudeDirection  PositiveEast | PositiveWest (ignoring case)
 *   LongitudeDomain     180 | 360
 *   MinimumLatitude, MaximumLatitude    degrees within [-90, 90], minimum <= maximum
 *   MinimumLongitude, MaximumLongitude  degrees, any finite numbers, in either order
 * Numbers are decimal (vString::ToDouble's grammar). Each problem raises a
 * vException naming the keyword and quoting its value, the first in the
 * order above.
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

  /**
   * Reads the settings from the label's Mapping group (above). Raises a
   * vException: category InvalidGroup for a missing or ambiguous group and a
   * missing or repeated keyword, InvalidValue for a bad value.
   */
  explicit Projection(Pvl &label);

  // The virtual interface, in the order of its slots.
  virtual ~Projection();
  /**
   * Projects a ground point: degrees in the label's latitude type and
   * direction, any longitude domain. True when the point is projected; the
   * result is read with XCoord, YCoord. What it checks and raises is the
   * projection's own: the polar stereographic projection checks nothing and
   * returns true for every point, giving a latitude beyond +-90, a NaN and
   * the opposite pole (very large or infinite x, y) what its formulas make
   * of them. CheckedPoints (CheckedPoints.h) applies the programs' rule.
   */
  virtual bool SetGround(double latitude, double longitude) = 0;
  /**
   * Inverts projection coordinates (unit of the equatorial radius); the
   * result is read with Latitude, Longitude, degrees in the label's latitude
   * type, direction and domain. Raises a vException (category Conversion) for
   * coordinates the projection cannot invert. The polar stereographic
   * projection refuses no x, y of a built object: a NaN gives NaN, an
   * infinite x or y a pole, without error. CheckedPoints refuses x, y that
   * are not finite.
   */
  virtual bool SetCoordinate(double x, double y) = 0;
  /**
   * The rectangle of projection coordinates (unit of the equatorial radius)
   * covering the label's ground range; false, the outputs untouched, if there
   * is none.
   */
  virtual bool XYRange(double &minX, double &maxX, double &minY, double &maxY) = 0;
  /** The latitude of true scale, degrees, planetographic. The base answers 0. */
  virtual double TrueScaleLatitude() const;
  /**
   * A new group "Mapping" with the base's keywords, as the label gave them.
   * Raises a vException (category InvalidGroup) for a keyword missing from
   * mappingGroup.
   */
  virtual PvlContainer Mapping();
  /** A new group "Mapping" with MinimumLatitude and MaximumLatitude. */
  virtual PvlContainer MappingLatitudes();
  /** A new group "Mapping" with MinimumLongitude and MaximumLongitude. */
  virtual PvlContainer MappingLongitudes();
  /** Same kind (Name, Version) and same base settings; false for another kind. */
  virtual bool operator==(const Projection &other);
  /** Whether the projection is equatorial cylindrical; the base answers false. */
  virtual bool IsEquatorialCylindrical() { return false; }
  /** The projection's name, as ProjectionName gives it ("PolarStereographic"). */
  virtual std::string Name() const = 0;
  /** The projection's version ("1.0"). */
  virtual std::string Version() const = 0;
  /**
   * Projects n ground points, as SetGround does each: lat[i], lon[i] in
   * degrees in the label's conventions give x[i], y[i]. A point SetGround
   * refuses (false or an error) gives NaN in both outputs; no exception
   * leaves. Returns how many points gave finite x and y. It checks no more
   * than SetGround: for the polar stereographic projection, nothing (every
   * point gets SetGround's numbers, to the bit). CheckedPoints::Forward is
   * the same call with the programs' rule for outside points.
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
   * gave finite results. It checks no more than SetCoordinate (see there);
   * CheckedPoints::Inverse also refuses x, y that are not finite. Aliasing
   * and threads as for Forward.
   */
  virtual std::size_t Inverse(std::size_t n, const double *x, const double *y, double *lat,
                              double *lon) const;

  bool operator!=(const Projection &other) { return !(*this == other); }

  // The current point, set by the last SetGround or SetCoordinate (all 0 and
  // not good before the first): degrees in the label's conventions; x, y in
  // the unit of the equatorial radius. None of these raises.
  double Latitude() const { return latitude; }
  double Longitude() const { return longitude; }
  double XCoord() const { return x; }
  double YCoord() const { return y; }
  /** True once a per-point operation has given a result; one that raises leaves it as it was. */
  bool IsGood() const { return good; }

  // The settings, as read from the label (above).
  /** The radii, in the label's unit (RadiusUnit); 0 < PolarRadius <= EquatorialRadius. */
  double EquatorialRadius() const { return equatorialRadius; }
  double PolarRadius() const { return polarRadius; }
  /** e, in [0, 1): 0 for a sphere, below 0.995 (b >= a/10). */
  double Eccentricity() const { return eccentricity; }
  /** The radii's unit as the label gave it, from either radius; "" when neither gives one. */
  const std::string &RadiusUnit() const { return radiusUnit; }
  LatitudeType LatitudeTypeValue() const { return latitudeType; }
  LongitudeDirection LongitudeDirectionValue() const { return longitudeDirection; }
  /** 180 or 360: the longitudes SetCoordinate gives lie in [-180, 180) or [0, 360). */
  int LongitudeDomain() const { return longitudeDomain; }
  /** Degrees in the label's latitude type, within [-90, 90], minimum <= maximum. */
  double MinimumLatitude() const { return minimumLatitude; }
  double MaximumLatitude() const { return maximumLatitude; }
  /** Degrees in the label's direction, finite, in the order the label gave them. */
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
  double ToPlanetographic(double lat) const { return ellipsoid.ToPlanetographic(lat); }
  /** The inverse of ToPlanetographic, with the same properties. */
  double ToPlanetocentric(double lat) const { return ellipsoid.ToPlanetocentric(lat); }

  // The label's conventions and the geodetic ones (planetographic latitudes,
  // east-positive longitudes) in which projections compute. Each step is the
  // one SetGround and SetCoordinate take, with the same operations in the
  // same order, so a point converted here agrees to the bit with one
  // converted inside them. None raises; NaN and infinities pass through
  // (the domain step turns infinities into NaN, as To360Domain does).

  /** Degrees in the label's latitude type to planetographic degrees. */
  double PlanetographicLatitude(double latitude) const {
    return latitudeType == Planetocentric ? ToPlanetographic(latitude) : latitude;
  }
  /** Planetographic degrees to degrees in the label's latitude type. */
  double LabelLatitude(double planetographic) const {
    return latitudeType == Planetocentric ? ToPlanetocentric(planetographic) : planetographic;
  }
  /** Degrees in the label's direction to east-positive degrees; the domain is kept. */
  double EastLongitude(double longitude) const {
    return longitudeDirection == PositiveWest ? -longitude : longitude;
  }
  /** East-positive degrees to degrees in the label's direction; the domain is kept. */
  double LabelLongitude(double east) const { return EastLongitude(east); }
  /** A longitude in degrees brought into the label's domain: [0, 360), or [-180, 180) for 180. */
  double InLabelDomain(double longitude) const {
    const double lon = To360Domain(longitude);
    return longitudeDomain == 180 ? To180Domain(lon) : lon;
  }

  /**
   * A ground point in the label's conventions (degrees, any longitude domain)
   * to planetographic latitude phi and east-positive longitude lambda in
   * radians: lambda = longitude x pi / 180, negated for a positive-west label;
   * phi = PlanetographicLatitude(latitude) x pi / 180 (pi = kPi, multiplied
   * first, then divided by 180), as SetGround forms them.
   */
  void GroundToRadians(double latitude, double longitude, double &phi, double &lambda) const {
    lambda = longitude * kPi / 180.0;
    if (longitudeDirection == PositiveWest)
      lambda = -lambda;
    phi = PlanetographicLatitude(latitude) * kPi / 180.0;
  }
  /**
   * The way back, as SetCoordinate gives its result: longitude = lambda x
   * kRadToDeg (57.29577951308232), negated for a positive-west label and
   * brought into the label's domain (InLabelDomain); latitude = phi x
   * kRadToDeg, then LabelLatitude.
   */
  void RadiansToGround(double phi, double lambda, double &latitude, double &longitude) const {
    longitude = InLabelDomain(LabelLongitude(lambda * kRadToDeg));
    latitude = LabelLatitude(phi * kRadToDeg);
  }

 protected:
  /** Records the x, y that SetGround computed (unit of the equatorial radius); unchecked. */
  void SetComputedXY(double newX, double newY) {
    x = newX;
    y = newY;
  }
  /** Makes x, y the current projection coordinates (SetCoordinate's first step). */
  void SetXY(double newX, double newY) {
    x = newX;
    y = newY;
  }
  /** The current x, y (unit of the equatorial radius). */
  double GetX() const { return x; }
  double GetY() const { return y; }

  /**
   * Projects the point with the virtual SetGround and, when it comes out good
   * with neither x nor y NaN, widens the running extent to include it.
   * Returns whether it widened.
   */
  bool XYRangeCheck(double latitude, double longitude);

  // The numeric helpers of the ellipsoid, radians, planetographic (Ellipsoid.h
  // gives their formulas, ranges and sources). Inline forwards: the per-point
  // operations call tCompute and phi2Compute once a point.
  /** t(phi) from phi and sin phi; positive for phi in (-pi/2, pi/2]. Never raises. */
  double tCompute(double phi, double sinphi) const { return ellipsoid.T(phi, sinphi); }
  /** m(phi) from sin phi and cos phi; cos phi on a sphere. Never raises. */
  double mCompute(double sinphi, double cosphi) const { return ellipsoid.M(sinphi, cosphi); }
  /** The body's e4, in [1, 2); 1 for a sphere. Never raises. */
  double e4Compute() const { return ellipsoid.E4(); }
  /** The latitude of a t, within 2 ulp; raises as Ellipsoid::Phi does. */
  double phi2Compute(double t) const { return ellipsoid.Phi(t); }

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
  // The body's shape and its numerics, from the radii.
  Ellipsoid ellipsoid;
  // Serialises the base's batch operations, which borrow the current point.
  mutable std::mutex batchMutex;
  // The base's batch loop: for each i, step(object, a[i], b[i], outA[i],
  // outB[i]) runs one per-point operation and reads its results (NaN when it
  // refuses or raises); the current point is put back afterwards.
  template <typename Step>
  std::size_t EachPoint(std::size_t n, const double *a, const double *b, double *outA, double *outB,
                        Step step) const;
};

}  // namespace Varn

#endif
