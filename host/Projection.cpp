/*
 * Implements the settings, the running extent and the batch loops that concrete projections
 * inherit. The constructor keeps both a copy of the label's Mapping group and the values parsed
 * from it: the Mapping methods answer from the copy, equality from the parsed values. SetGround
 * and SetCoordinate, supplied by derived classes, leave their result in the current point, which
 * XYRangeCheck and the batch methods then read. Forward and Inverse differ only in the lambda they
 * hand to EachPoint.
 */
#include "Projection.h"

#include <cfloat>
#include <cmath>
#include <limits>

#include "MappingSettings.h"
#include "vException.h"

namespace Varn {

// The extent starts inverted, so the first finite point replaces all four bounds: x = 5 is both
// below DBL_MAX and above -DBL_MAX. This is why XYRangeCheck tests minimum and maximum
// independently, without else.
Projection::Projection(Pvl &label)
    : minimumX(DBL_MAX), maximumX(-DBL_MAX), minimumY(DBL_MAX), maximumY(-DBL_MAX) {
  const PvlContainer &group = label.FindGroup("Mapping", Pvl::Traverse);
  mappingGroup = group;
  const MappingSettings settings = ReadMappingSettings(group);
  projectionName = settings.projectionName;
  equatorialRadius = settings.equatorialRadius;
  polarRadius = settings.polarRadius;
  radiusUnit = settings.radiusUnit;
  latitudeType = settings.latitudeType;
  longitudeDirection = settings.longitudeDirection;
  longitudeDomain = settings.longitudeDomain;
  minimumLatitude = settings.minimumLatitude;
  maximumLatitude = settings.maximumLatitude;
  minimumLongitude = settings.minimumLongitude;
  maximumLongitude = settings.maximumLongitude;
  // Both radii must be set before this; the eccentricity is then taken from the same ellipsoid
  // that the numeric helpers use, so they agree.
  ellipsoid = Ellipsoid(equatorialRadius, polarRadius);
  eccentricity = ellipsoid.Eccentricity();
}

Projection::~Projection() = default;

double Projection::TrueScaleLatitude() const {
  return 0.0;
}

PvlContainer Projection::Mapping() {
  PvlContainer mapping("Mapping");
  for (const char *key : {"ProjectionName", "EquatorialRadius", "PolarRadius", "LatitudeType",
                          "LongitudeDirection", "LongitudeDomain", "MinimumLatitude",
                          "MaximumLatitude", "MinimumLongitude", "MaximumLongitude"}) {
    // Copied from the group, not rebuilt from the parsed members, so the label's own keywords come
    // back. Others in the group are left out.
    mapping.AddKeyword(mappingGroup.FindKeyword(key), PvlContainer::Append);
  }
  return mapping;
}

PvlContainer Projection::MappingLatitudes() {
  PvlContainer mapping("Mapping");
  mapping.AddKeyword(mappingGroup.FindKeyword("MinimumLatitude"), PvlContainer::Append);
  mapping.AddKeyword(mappingGroup.FindKeyword("MaximumLatitude"), PvlContainer::Append);
  return mapping;
}

PvlContainer Projection::MappingLongitudes() {
  PvlContainer mapping("Mapping");
  mapping.AddKeyword(mappingGroup.FindKeyword("MinimumLongitude"), PvlContainer::Append);
  mapping.AddKeyword(mappingGroup.FindKeyword("MaximumLongitude"), PvlContainer::Append);
  return mapping;
}

// Numbers are compared exactly, without tolerance. Settings that a derived class adds are not seen
// here, so such a class has to extend the comparison.
bool Projection::operator==(const Projection &other) {
  return Name() == other.Name() && Version() == other.Version() &&
         equatorialRadius == other.equatorialRadius && polarRadius == other.polarRadius &&
         latitudeType == other.latitudeType && longitudeDirection == other.longitudeDirection &&
         longitudeDomain == other.longitudeDomain && minimumLatitude == other.minimumLatitude &&
         maximumLatitude == other.maximumLatitude && minimumLongitude == other.minimumLongitude &&
         maximumLongitude == other.maximumLongitude;
}

bool Projection::XYRangeCheck(double lat, double lon) {
  // SetGround runs first because it sets good, x and y; the point checked stays behind as the
  // current point.
  if (!SetGround(lat, lon) || !good)
    return false;
  // A NaN would fail all four comparisons below, leaving the extent alone while the method still
  // returned true.
  if (std::isnan(x) || std::isnan(y))
    return false;
  if (x < minimumX)
    minimumX = x;
  if (x > maximumX)
    maximumX = x;
  if (y < minimumY)
    minimumY = y;
  if (y > maximumY)
    maximumY = y;
  return true;
}

namespace {

// The current point of a projection, saved and put back around the base's
// batch operations.
struct SavedPoint {
  double latitude, longitude, x, y;
  bool good;
};

}  // namespace

template <typename Step>
std::size_t Projection::EachPoint(std::size_t n, const double *a, const double *b, double *outA,
                                  double *outB, Step step) const {
  // Held for the whole batch, and taken before the point is saved, so that no batch saves
  // another's intermediate point as the one to restore.
  const std::lock_guard<std::mutex> lock(batchMutex);
  // The per-point operations write the current point; it is put back below.
  auto &self = const_cast<Projection &>(*this);
  const SavedPoint saved{latitude, longitude, x, y, good};
  const double nan = std::numeric_limits<double>::quiet_NaN();
  std::size_t finite = 0;
  for (std::size_t i = 0; i < n; ++i) {
    // Reset for each point, so a step that refuses without writing yields NaN and not the previous
    // point's result.
    double resultA = nan, resultB = nan;
    try {
      // Both inputs are read before either output is written, which is what lets the output arrays
      // be the input arrays, even crosswise.
      step(self, a[i], b[i], resultA, resultB);
    } catch (const vException &) {
      // Refused: NaN, as documented.
    }
    outA[i] = resultA;
    outB[i] = resultB;
    // An infinite result is stored but not counted: three points giving a finite pair, an infinity
    // and a NaN return 1.
    if (std::isfinite(resultA) && std::isfinite(resultB))
      ++finite;
  }
  self.latitude = saved.latitude;
  self.longitude = saved.longitude;
  self.x = saved.x;
  self.y = saved.y;
  self.good = saved.good;
  return finite;
}

std::size_t Projection::Forward(std::size_t n, const double *lat, const double *lon, double *xs,
                                double *ys) const {
  return EachPoint(n, lat, lon, xs, ys,
                   [](Projection &p, double la, double lo, double &px, double &py) {
                     if (p.SetGround(la, lo) && p.good) {
                       px = p.x;
                       py = p.y;
                     }
                   });
}

std::size_t Projection::Inverse(std::size_t n, const double *xs, const double *ys, double *lat,
                                double *lon) const {
  return EachPoint(n, xs, ys, lat, lon,
                   [](Projection &p, double px, double py, double &plat, double &plon) {
                     if (p.SetCoordinate(px, py) && p.good) {
                       plat = p.latitude;
                       plon = p.longitude;
                     }
                   });
}

double Projection::To360Domain(double lon) {
  if (!std::isfinite(lon))
    return std::numeric_limits<double>::quiet_NaN();
  // The remainder keeps the sign of lon and stays within (-360, 360), so one addition is enough:
  // -450 gives -90, then 270.
  double r = std::fmod(lon, 360.0);
  if (r < 0.0)
    r += 360.0;
  if (r >= 360.0)
    r = 0.0;  // a tiny negative value rounded up to 360
  // Negative zero equals zero, so the assignment replaces it; -360 arrives here as -0.0.
  if (r == 0.0)
    r = 0.0;  // no negative zero
  return r;
}

double Projection::To180Domain(double lon) {
  double r = To360Domain(lon);
  // 270 becomes -90, and 180 becomes -180 because the upper bound is excluded. NaN fails the test
  // and passes through.
  if (r >= 180.0)
    r -= 360.0;
  return r;
}

}  // namespace Varn
