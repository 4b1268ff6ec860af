/*
 * Reads the center latitude and longitude from the label once and keeps them as a few constants,
 * which every projected or inverted point then uses. The constructor settles the polar aspect
 * (signFactor) and the scale pair (mc and tc, or the pole form with e4). SetGround and
 * SetCoordinate gather these through PointConstantsOf, run the shared one-point formulas and leave
 * the result in the object's current point. XYRange instead probes selected ground points and
 * reads the extremes from minimumX to maximumY.
 */
#include "PolarStereographic.h"

#include <cfloat>
#include <cmath>

#include "PointFormulas.h"
#include "PvlKeyword.h"
#include "RangeWalk.h"
#include "vException.h"
#include "vString.h"

namespace Varn {

namespace {

const char *const kSourceFile = "PolarStereographic.cpp";

}  // namespace

PolarStereographic::PolarStereographic(Pvl &label, bool allowDefaults) : Projection(label) {
  try {
    PvlContainer &mapGroup = label.FindGroup("Mapping", Pvl::Traverse);

    // The default is written in the label's own direction and degrees, so it takes the same
    // conversion below as a value the user gave.
    if (allowDefaults && !mapGroup.HasKeyword("CenterLongitude")) {
      const double lon = (maximumLongitude + minimumLongitude) * 0.5;
      mapGroup.AddKeyword(PvlKeyword("CenterLongitude", vString(lon, 14), ""),
                          PvlContainer::Append);
    }
    if (allowDefaults && !mapGroup.HasKeyword("CenterLatitude")) {
      // A range of 60 to 90 has its middle at 75 and gives 90; a range symmetric about the equator
      // has its middle at 0 and gives -90.
      const double lat = (maximumLatitude + minimumLatitude) * 0.5;
      const double value = lat > 0.0 ? 90.0 : -90.0;
      mapGroup.AddKeyword(PvlKeyword("CenterLatitude", vString(value, 14), ""),
                          PvlContainer::Append);
    }

    centerLongitude = mapGroup.FindKeyword("CenterLongitude")[0].ToDouble();
    centerLongitude = centerLongitude * kDegToRad;
    // Stored positive east, as ProjectPoint also negates west longitudes before subtracting: a
    // center of 90 in a positive-west label becomes -pi/2.
    if (longitudeDirection == PositiveWest)
      centerLongitude = -centerLongitude;

    double lat = mapGroup.FindKeyword("CenterLatitude")[0].ToDouble();
    // Only an exact zero is refused. The throw sits inside the try, so callers see it as the cause
    // of the InvalidGroup error.
    if (lat == 0.0) {
      throw vException::Message(vException::InvalidValue,
                                std::string("Invalid value for keyword [CenterLatitude] in map "
                                            "file.") +
                                    "  CenterLatitude cannot equal 0.0",
                                kSourceFile, __LINE__);
    }
    if (latitudeType == Planetocentric)
      lat = ToPlanetographic(lat);
    centerLatitude = lat * kDegToRad;

    // Needed even when true scale is off the pole, because the tc test below can still fall back
    // to the pole form.
    e4 = e4Compute();

    // Both aspects are computed as north polar: inputs are multiplied by this sign and results
    // multiplied back, so -70 is handled as 70.
    signFactor = centerLatitude < 0.0 ? -1.0 : 1.0;

    // At the pole mc and tc both tend to 0 and their quotient is undefined, so the pole form takes
    // over. Latitudes beyond 90 make the difference negative and land there too.
    if ((kHalfPi - std::fabs(centerLatitude)) > DBL_EPSILON) {
      poleFlag = 1.0;
      const double phi = centerLatitude * signFactor;
      const double s = std::sin(phi);
      const double c = std::cos(phi);
      mc = mCompute(s, c);
      tc = tCompute(phi, s);
      // tc is the divisor of the radius formula, so a vanishing one also selects the pole form.
      if (std::fabs(tc) < DBL_EPSILON)
        poleFlag = 0.0;
    } else {
      poleFlag = 0.0;
      mc = 0.0;
      tc = 0.0;
    }
  } catch (vException &) {
    throw vException::Message(vException::InvalidGroup, "Invalid label group [Mapping]",
                              kSourceFile, __LINE__);
  }
}

PolarStereographic::~PolarStereographic() = default;

bool PolarStereographic::SetGround(const double lat, const double lon) {
  // Stored before projecting: if ProjectPoint raises, these hold the new point while good keeps
  // its earlier value.
  longitude = lon;
  latitude = lat;

  double x = 0.0, y = 0.0;
  ProjectPoint(PointConstantsOf(), lat, lon, x, y);
  SetComputedXY(x, y);

  good = true;
  return true;
}

bool PolarStereographic::SetCoordinate(const double x, const double y) {
  SetXY(x, y);
  // The formulas write latitude (radians first) and longitude step by step.
  if (!InvertPoint(PointConstantsOf(), GetX(), GetY(), latitude, longitude)) {
    throw vException::Message(vException::Conversion,
                              "X,Y causes latitude to be outside [-90,90] in PolarStereographic "
                              "Class",
                              kSourceFile, __LINE__);
  }

  good = true;
  return true;
}

bool PolarStereographic::XYRange(double &minX, double &maxX, double &minY, double &maxY) {
  // Back to degrees in the label's direction, to be comparable with the longitude bounds.
  double lon = centerLongitude * 180.0 / kPi;
  if (longitudeDirection == PositiveWest)
    lon = -lon;

  // The loops below step by 90 degrees on the double; count their steps first
  // and refuse a range they would not finish.
  if (!RangeWalkFits(lon, minimumLongitude, maximumLongitude))
    return false;

  // A parallel is a circle about the pole, so x and y peak either at the range's ends or where a
  // meridian a multiple of 90 degrees from the center crosses an axis. The corners cover the
  // former, the walk below the latter.
  XYRangeCheck(minimumLatitude, minimumLongitude);
  XYRangeCheck(maximumLatitude, minimumLongitude);
  XYRangeCheck(minimumLatitude, maximumLongitude);
  XYRangeCheck(maximumLatitude, maximumLongitude);

  // Moves to the first such meridian inside the range: for a center of 100 and a range of 0 to
  // 360, it goes down to -80, then up to 10, and the loop below checks 10, 100, 190 and 280.
  while (lon > minimumLongitude)
    lon = lon - 90.0;
  while (lon < minimumLongitude)
    lon = lon + 90.0;

  while (lon <= maximumLongitude) {
    XYRangeCheck(minimumLatitude, lon);
    XYRangeCheck(maximumLatitude, lon);
    lon = lon + 90.0;
  }

  if (minimumX >= maximumX)
    return false;
  if (minimumY >= maximumY)
    return false;
  minX = minimumX;
  maxX = maximumX;
  minY = minimumY;
  maxY = maximumY;
  return true;
}

double PolarStereographic::TrueScaleLatitude() const {
  return 180.0 * centerLatitude / kPi;
}

PvlContainer PolarStereographic::Mapping() {
  PvlContainer mapping = Projection::Mapping();
  mapping.AddKeyword(mappingGroup.FindKeyword("CenterLatitude"), PvlContainer::Append);
  mapping.AddKeyword(mappingGroup.FindKeyword("CenterLongitude"), PvlContainer::Append);
  return mapping;
}

PvlContainer PolarStereographic::MappingLatitudes() {
  PvlContainer mapping = Projection::MappingLatitudes();
  mapping.AddKeyword(mappingGroup.FindKeyword("CenterLatitude"), PvlContainer::Append);
  return mapping;
}

PvlContainer PolarStereographic::MappingLongitudes() {
  PvlContainer mapping = Projection::MappingLongitudes();
  mapping.AddKeyword(mappingGroup.FindKeyword("CenterLongitude"), PvlContainer::Append);
  return mapping;
}

bool PolarStereographic::operator==(const Projection &other) {
  if (!Projection::operator==(other))
    return false;
  const auto *that = dynamic_cast<const PolarStereographic *>(&other);
  if (that == nullptr)
    return false;
  // An exact comparison of radians: centers of 0 and 360 degrees count as different.
  if (that->centerLongitude != centerLongitude)
    return false;
  return that->centerLatitude == centerLatitude;
}

std::string PolarStereographic::Name() const {
  return "PolarStereographic";
}

std::string PolarStereographic::Version() const {
  return "1.0";
}

}  // namespace Varn

// C linkage keeps the symbol name unmangled, so it can be looked up by name. An exception from the
// constructor passes through, and the allocated memory is released by the new expression.
extern "C" Varn::Projection *PolarStereographicPlugin(Varn::Pvl &label, bool allowDefaults) {
  return new Varn::PolarStereographic(label, allowDefaults);
}
