#include "MappingFromCrs.h"

#include <cfloat>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Angles.h"
#include "CrsText.h"
#include "Ellipsoid.h"
#include "MapDefinition.h"
#include "MappingSettings.h"
#include "ProjObjects.h"
#include "PvlObject.h"
#include "Raise.h"
#include "vString.h"

namespace Varn::Crs {

namespace {

std::string Text(const char *text) {
  return text != nullptr ? std::string(text) : std::string();
}

[[noreturn]] void Refuse(const std::string &why) {
  VARN_RAISE(vException::InvalidValue, "The CRS cannot be a polar stereographic label: " + why);
}

bool EndsWith(const std::string &text, const std::string &end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

bool StartsWith(const std::string &text, const char *start) {
  return text.rfind(start, 0) == 0;
}

/** The projected CRS the text names: a bound CRS's source, a compound CRS's horizontal part. */
Pj ReadCrs(PJ_CONTEXT *context, const std::string &text) {
  // PROJ reads a C string: a NUL byte would end the text there, and what follows go unread.
  const std::size_t nul = text.find('\0');
  if (nul != std::string::npos)
    Refuse("its text holds a NUL byte at offset " + std::to_string(nul) +
           ", after which PROJ would read nothing");
  std::string input = text;
  // A PROJ string after blanks (a line read from a file) is one as well.
  const std::size_t first = input.find_first_not_of(" \t\r\n\f\v");
  const std::string start = first == std::string::npos ? std::string() : input.substr(first);
  const bool projString = StartsWith(start, "+proj=") || StartsWith(start, "proj=");
  if (projString && input.find("type=crs") == std::string::npos)
    input += " +type=crs";
  Pj crs(proj_create(context, input.c_str()));
  if (!crs) {
    const int code = proj_context_errno(context);
    std::string why = code != 0 ? Text(proj_context_errno_string(context, code)) : "";
    Refuse("PROJ cannot read it" + (why.empty() ? std::string() : " (" + why + ")"));
  }
  for (int depth = 0; depth < 4; ++depth) {
    const PJ_TYPE type = proj_get_type(crs.get());
    if (type == PJ_TYPE_BOUND_CRS)
      crs.reset(proj_get_source_crs(context, crs.get()));
    else if (type == PJ_TYPE_COMPOUND_CRS)
      crs.reset(proj_crs_get_sub_crs(context, crs.get(), 0));
    else
      break;
    if (!crs)
      Refuse("its parts cannot be read");
  }
  switch (proj_get_type(crs.get())) {
    case PJ_TYPE_PROJECTED_CRS:
      return crs;
    case PJ_TYPE_GEOGRAPHIC_2D_CRS:
    case PJ_TYPE_GEOGRAPHIC_3D_CRS:
    case PJ_TYPE_GEODETIC_CRS:
    case PJ_TYPE_GEOCENTRIC_CRS:
      Refuse("[" + Text(proj_get_name(crs.get())) +
             "] is a geographic (or geocentric) CRS, not a map projection");
    default:
      Refuse("[" + Text(proj_get_name(crs.get())) + "] is not a projected CRS");
  }
}

/** The text's blank-separated words. */
std::vector<std::string> Words(const std::string &text) {
  std::vector<std::string> words;
  size_t start = text.find_first_not_of(" \t\r\n\f\v");
  while (start != std::string::npos) {
    const size_t end = text.find_first_of(" \t\r\n\f\v", start);
    words.push_back(text.substr(start, end == std::string::npos ? end : end - start));
    start = end == std::string::npos ? end : text.find_first_not_of(" \t\r\n\f\v", end);
  }
  return words;
}

/**
 * A PROJ pipeline is no CRS, but the one that ProjString writes for a
 * positive-west label (an axisswap step that negates the longitude, then the
 * map's stere step) is read back: true, with that step in `step`, for that
 * form; false for text that is no pipeline; Refuse for another pipeline.
 */
bool ReadWestPipeline(const std::string &text, std::string &step) {
  const std::vector<std::string> words = Words(text);
  if (words.empty() || (words[0] != "+proj=pipeline" && words[0] != "proj=pipeline"))
    return false;
  static const char *const kForm[] = {"+proj=pipeline", "+step", "+proj=axisswap",
                                      "+order=-1,2",    "+step", "+proj=stere"};
  bool same = words.size() >= 6;
  for (size_t i = 0; same && i < 6; ++i)
    same = words[i] == kForm[i];
  for (size_t i = 6; same && i < words.size(); ++i)
    same = words[i] != "+step" && words[i] != "+inv" && words[i].rfind("+proj=", 0) != 0;
  if (!same) {
    Refuse(
        "a PROJ pipeline is read only in the form varnproj --proj-string writes for a "
        "positive-west label, \"+proj=pipeline +step +proj=axisswap +order=-1,2 +step "
        "+proj=stere ...\"");
  }
  step.clear();
  for (size_t i = 5; i < words.size(); ++i)
    step += (i == 5 ? "" : " ") + words[i];
  return true;
}

/** Whether the text is a PROJ string, after blanks. */
bool IsProjString(const std::string &text) {
  const std::vector<std::string> words = Words(text);
  return !words.empty() && (StartsWith(words[0], "+proj=") || StartsWith(words[0], "proj="));
}

/**
 * PROJ rounds the angles of a PROJ string as it reads them (+lat_ts=60.000000001 becomes 60;
 * others move by a unit in the last place): the string's own decimal of lat_ts, lat_0, lon_0
 * or k_0, where it names the value PROJ read to within 1e-8, is the map's.
 */
void KeepTheStringsDecimals(const std::string &text, ProjectedTerms &t) {
  for (const std::string &word : Words(text)) {
    const size_t start = word[0] == '+' ? 1 : 0;
    const size_t equals = word.find('=');
    if (equals == std::string::npos || equals <= start)
      continue;
    const std::string key = word.substr(start, equals - start);
    double value = 0.0;
    if (!vString::ParseDouble(word.data() + equals + 1, word.data() + word.size(), value))
      continue;
    double *term = key == "lat_ts"              ? &t.standardParallel
                   : key == "lat_0"             ? &t.latitudeOfOrigin
                   : key == "lon_0"             ? &t.centerLongitude
                   : key == "k_0" || key == "k" ? &t.scale
                                                : nullptr;
    if (term != nullptr && std::fabs(*term - value) <= 1e-8)
      *term = value;
  }
}

/**
 * PROJ writes a database CRS's WKT and PROJJSON with 15 significant digits
 * (EPSG:3286's -80.23861111111111 as -80.2386111111111): where the text names
 * a CRS of the database by its ID and agrees with it within 1e-12 (relative),
 * the database's own values of the angles and scale are the map's.
 */
void KeepTheDatabasesDigits(PJ_CONTEXT *context, ProjectedTerms &t) {
  if (t.authority.empty() || t.code.empty())
    return;
  Pj stored(proj_create_from_database(context, t.authority.c_str(), t.code.c_str(), PJ_CATEGORY_CRS,
                                      0, nullptr));
  ProjectedTerms d;
  std::string why;
  if (!stored || !ReadProjectedTerms(context, stored.get(), d, why))
    return;
  const auto near = [](double x, double y) {
    return std::fabs(x - y) <= 1e-12 * std::fmax(1.0, std::fabs(y));
  };
  if (d.methodCode != t.methodCode || !near(t.latitudeOfOrigin, d.latitudeOfOrigin) ||
      !near(t.standardParallel, d.standardParallel) ||
      !near(t.centerLongitude, d.centerLongitude) || !near(t.scale, d.scale)) {
    return;
  }
  t.latitudeOfOrigin = d.latitudeOfOrigin;
  t.standardParallel = d.standardParallel;
  t.centerLongitude = d.centerLongitude;
  t.scale = d.scale;
}

/** The latitude (degrees) whose planetographic value is `graphic`, to the bit where one is. */
double CentricFor(const Ellipsoid &ellipsoid, double graphic) {
  const double start = ellipsoid.ToPlanetocentric(graphic);
  double down = start, up = start;
  for (int i = 0; i < 16; ++i) {
    if (ellipsoid.ToPlanetographic(down) == graphic)
      return down;
    if (ellipsoid.ToPlanetographic(up) == graphic)
      return up;
    down = std::nextafter(down, -HUGE_VAL);
    up = std::nextafter(up, HUGE_VAL);
  }
  return start;
}

/** The pole's scale of a map true to scale along `latitude` (degrees, positive), as the
 * plug-in's constants give it: mc e4 / (2 tc). */
double PoleScale(const Ellipsoid &ellipsoid, double latitude) {
  const double phi = latitude * kDegToRad;
  const double s = std::sin(phi);
  return ellipsoid.M(s, std::cos(phi)) * ellipsoid.E4() / (2.0 * ellipsoid.T(phi, s));
}

/** The parallel (degrees, positive) whose pole scale is k0, in (0, 1): bisection on doubles. */
double TrueScaleFor(const Ellipsoid &ellipsoid, double k0) {
  double lo = 0.0, hi = 90.0;  // the pole scale rises from 0 at the equator to 1 at the pole
  for (int i = 0; i < 2000; ++i) {
    const double mid = 0.5 * (lo + hi);
    if (mid <= lo || mid >= hi)
      break;
    (PoleScale(ellipsoid, mid) < k0 ? lo : hi) = mid;
  }
  return std::fabs(PoleScale(ellipsoid, lo) - k0) <= std::fabs(PoleScale(ellipsoid, hi) - k0) ? lo
                                                                                              : hi;
}

/** The polar radius whose a / (a - b) is rf to the bit, near PROJ's own (which is kept
 * when none is, or when the ellipsoid is the database's). */
double PolarRadiusFor(const ProjectedTerms &t) {
  if (t.rf == 0.0 || !t.bComputed || t.ellipsoidFromAuthority || t.a / (t.a - t.b) == t.rf)
    return t.b;
  double down = t.b, up = t.b;
  for (int i = 0; i < 16; ++i) {
    down = std::nextafter(down, -HUGE_VAL);
    up = std::nextafter(up, HUGE_VAL);
    if (t.a / (t.a - down) == t.rf)
      return down;
    if (t.a / (t.a - up) == t.rf)
      return up;
  }
  return t.b;
}

std::string BodyOf(const ProjectedTerms &t) {
  for (const char *aspect : {" / North Polar Stereographic", " / South Polar Stereographic"}) {
    if (EndsWith(t.name, aspect)) {
      const std::string body = t.name.substr(0, t.name.size() - std::string(aspect).size());
      return body == "Unnamed body" ? std::string() : body;
    }
  }
  if (t.ellipsoidFromAuthority && t.bodyName != "Non-Earth body")
    return t.bodyName;
  return "";
}

PvlKeyword Value(const char *name, double value, const std::string &unit = "") {
  return PvlKeyword(name, vString(ShortestDecimal(value)), unit);
}

// Refuses (naming the CRS) a map that is no polar stereographic one a label
// gives: another method, a false origin, another parameter, a prime meridian
// off the reference one, axes other than easting and northing.
void RefuseOtherMaps(const ProjectedTerms &t, const std::string &name) {
  if (t.methodCode != 9810 && t.methodCode != 9829)
    Refuse(name + "uses the method [" + t.methodName +
           "], not EPSG's polar stereographic "
           "(variant A) or (variant B)");
  if (t.falseEasting != 0.0)
    Refuse(name + "has a false easting of [" + ShortestDecimal(t.falseEasting / t.unitMetres) +
           " " + t.unitName + "]: the map has its pole at x = y = 0 and no false origin");
  if (t.falseNorthing != 0.0)
    Refuse(name + "has a false northing of [" + ShortestDecimal(t.falseNorthing / t.unitMetres) +
           " " + t.unitName + "]: the map has its pole at x = y = 0 and no false origin");
  if (!t.otherParameter.empty())
    Refuse(name + "has a parameter [" + t.otherParameter + "] that the map does not have");
  if (t.primeMeridian != 0.0)
    Refuse(name + "has its prime meridian at [" + ShortestDecimal(t.primeMeridian) +
           "] degrees from the reference meridian");
  if (!t.axesEastNorth)
    Refuse(name + "cannot be written as a label: " + t.axisProblem);
}

// The length unit of the CRS's axes, one a label can name, else Refuse.
const LengthUnit &UnitOf(const ProjectedTerms &t, const std::string &name) {
  // A unit a label names, by its length in metres: exactly, or within a few units in the last
  // place, since PROJ reads a WKT's "US survey foot" as its own 0.30480060960121924 m where a
  // PROJ string's us-ft (and this library's) is the double nearest 1200 / 3937.
  const LengthUnit *unit = nullptr;
  for (const char *symbol : {"m", "km", "dm", "cm", "mm", "Mm", "ft", "us-ft", "mi", "kmi"}) {
    const LengthUnit *u = FindLengthUnit(symbol);
    if (u != nullptr && std::fabs(u->metres - t.unitMetres) <=
                            4.0 * std::numeric_limits<double>::epsilon() * u->metres)
      unit = u;
  }
  if (unit == nullptr)
    Refuse(name + "is in the unit [" + t.unitName + "], which a label cannot name");
  return *unit;
}

// The map's hemisphere (north) and its planetographic center latitude in
// degrees, 0 to 90: the pole, or the parallel of true scale; else Refuse.
double CenterLatitudeOf(const ProjectedTerms &t, const Ellipsoid &ellipsoid,
                        const std::string &name, bool &north) {
  north = true;
  double centerLatitude = 90.0;  // planetographic
  if (t.variantA) {
    if (!t.hasLatitudeOfOrigin || std::fabs(t.latitudeOfOrigin) != 90.0)
      Refuse(name + "has its natural origin at latitude [" + ShortestDecimal(t.latitudeOfOrigin) +
             "], not at a pole");
    north = t.latitudeOfOrigin > 0.0;
    if (!(t.scale > 0.0) || t.scale > 1.0)
      Refuse(name + "has the scale factor [" + ShortestDecimal(t.scale) +
             "] at the pole: above 1 (or not positive), no parallel is true to scale");
    centerLatitude = t.scale == 1.0 ? 90.0 : TrueScaleFor(ellipsoid, t.scale);
  } else {
    if (!t.hasStandardParallel || t.standardParallel == 0.0 ||
        !(std::fabs(t.standardParallel) <= 90.0))
      Refuse(name + "has the parallel of true scale [" + ShortestDecimal(t.standardParallel) +
             "], not one of a hemisphere");
    north = t.standardParallel > 0.0;
    centerLatitude = std::fabs(t.standardParallel);
  }
  return centerLatitude;
}

// The ground range in the label's latitudes: the area of use where it lies in
// the map's hemisphere, else the hemisphere.
void GroundRange(PJ_CONTEXT *context, PJ *crs, bool north, bool centric, const Ellipsoid &ellipsoid,
                 double &minimum, double &maximum) {
  minimum = north ? 0.0 : -90.0;
  maximum = north ? 90.0 : 0.0;
  double west0 = 0.0, south = 0.0, east0 = 0.0, northBound = 0.0;
  if (proj_get_area_of_use(context, crs, &west0, &south, &east0, &northBound, nullptr) &&
      south > -1000.0 &&
      (north ? south >= 0.0 && northBound == 90.0 : south == -90.0 && northBound <= 0.0)) {
    minimum = south;
    maximum = northBound;
  }
  if (centric) {
    minimum = std::fabs(minimum) == 90.0 ? minimum : CentricFor(ellipsoid, minimum);
    maximum = std::fabs(maximum) == 90.0 ? maximum : CentricFor(ellipsoid, maximum);
  }
}

}  // namespace

PvlContainer MappingFromCrs(const std::string &text) {
  ProjContext context;
  std::string step;
  const bool westPipeline = text.find('\0') == std::string::npos && ReadWestPipeline(text, step);
  Pj crs = ReadCrs(context.get(), westPipeline ? step : text);
  ProjectedTerms t;
  std::string why;
  if (!ReadProjectedTerms(context.get(), crs.get(), t, why))
    Refuse(why);
  if (westPipeline || IsProjString(text))
    KeepTheStringsDecimals(westPipeline ? step : text, t);
  else
    KeepTheDatabasesDigits(context.get(), t);
  const std::string name = "[" + t.name + "] ";
  RefuseOtherMaps(t, name);
  const LengthUnit *const unit = &UnitOf(t, name);
  if (!(t.a > 0.0) || !(t.b > 0.0) || t.b > t.a)
    Refuse(name + "has no ellipsoid a label can give");

  // The radii in the unit as PROJ converted them to metres, so that they come back as written.
  const double a = t.a / t.unitMetres;
  const double b = PolarRadiusFor(t) / t.unitMetres;
  const Ellipsoid ellipsoid(a, b);
  const std::string remarks = Text(proj_get_remarks(crs.get()));
  const bool centric = t.baseCentric || remarks.find("The label's latitudes are planetocentric") !=
                                            std::string::npos;
  const bool west = westPipeline || t.baseWest ||
                    remarks.find("The label's longitudes are positive west") != std::string::npos;

  bool north = true;
  const double centerLatitude = CenterLatitudeOf(t, ellipsoid, name, north);
  const double sign = north ? 1.0 : -1.0;
  double labelLatitude = sign * centerLatitude;
  if (centric && std::fabs(labelLatitude) != 90.0)
    labelLatitude = CentricFor(ellipsoid, labelLatitude);

  double minimum = 0.0, maximum = 0.0;
  GroundRange(context.get(), crs.get(), north, centric, ellipsoid, minimum, maximum);

  const std::string radiusUnit =
      unit->metres == 1.0 ? "meters" : std::string(unit->projName ? unit->projName : "Mm");
  PvlContainer group("Mapping");
  group.AddKeyword(PvlKeyword("ProjectionName", vString("PolarStereographic"), ""));
  const std::string body = BodyOf(t);
  if (!body.empty())
    group.AddKeyword(PvlKeyword("Target", vString(body), ""));
  group.AddKeyword(Value("EquatorialRadius", a, radiusUnit));
  group.AddKeyword(Value("PolarRadius", b, radiusUnit));
  group.AddKeyword(
      PvlKeyword("LatitudeType", vString(centric ? "Planetocentric" : "Planetographic"), ""));
  group.AddKeyword(
      PvlKeyword("LongitudeDirection", vString(west ? "PositiveWest" : "PositiveEast"), ""));
  group.AddKeyword(PvlKeyword("LongitudeDomain", vString(west ? "360" : "180"), ""));
  group.AddKeyword(Value("MinimumLatitude", minimum));
  group.AddKeyword(Value("MaximumLatitude", maximum));
  group.AddKeyword(Value("MinimumLongitude", west ? 0.0 : -180.0));
  group.AddKeyword(Value("MaximumLongitude", west ? 360.0 : 180.0));
  group.AddKeyword(Value("CenterLongitude", west ? -t.centerLongitude : t.centerLongitude));
  group.AddKeyword(Value("CenterLatitude", labelLatitude));
  // What the label's own rules refuse (a polar radius below a tenth of the equatorial one, a
  // denormal radius), refused here with their reason.
  try {
    ReadMappingSettings(group);
  } catch (const vException &e) {
    Refuse(name + "makes no label: " + e.what());
  }
  return group;
}

Pvl LabelFromCrs(const std::string &crs) {
  Pvl label;
  PvlObject cube("DataCube");
  cube.AddGroup(MappingFromCrs(crs));
  label.AddObject(cube);
  return label;
}

}  // namespace Varn::Crs
