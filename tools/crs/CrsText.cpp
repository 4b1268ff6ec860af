#include "CrsText.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <initializer_list>

#include "Angles.h"
#include "EscapedText.h"
#include "vException.h"

namespace Varn::Crs {

namespace {

constexpr const char *kSource = "CrsText";

/** A length unit as PROJ and WKT name it; projName null: PROJ knows it only by +to_meter. */
struct LengthUnit {
  const char *projName = nullptr;
  const char *wktName = nullptr;
  double metres = 0.0;
  std::initializer_list<const char *> symbols;  // matched exactly ("Mm" is not "mm")
  std::initializer_list<const char *> words;    // matched ignoring case
};

const LengthUnit kUnits[] = {
    {"m", "metre", 1.0, {"m"}, {"meter", "meters", "metre", "metres"}},
    {"km", "kilometre", 1000.0, {"km"}, {"kilometer", "kilometers", "kilometre", "kilometres"}},
    {"dm", "decimetre", 0.1, {"dm"}, {"decimeter", "decimeters", "decimetre", "decimetres"}},
    {"cm", "centimetre", 0.01, {"cm"}, {"centimeter", "centimeters", "centimetre", "centimetres"}},
    {"mm", "millimetre", 0.001, {"mm"}, {"millimeter", "millimeters", "millimetre", "millimetres"}},
    {nullptr, "megametre", 1e6, {"Mm"}, {"megameter", "megameters", "megametre", "megametres"}},
    {"ft", "foot", 0.3048, {"ft"}, {"foot", "feet"}},
    {"us-ft", "US survey foot", 1200.0 / 3937.0, {"us-ft"}, {"US survey foot", "US survey feet"}},
    {"mi", "Statute mile", 1609.344, {"mi"}, {"mile", "miles"}},
    {"kmi", "nautical mile", 1852.0, {"kmi", "nmi"}, {"nautical mile", "nautical miles"}},
};

bool SameIgnoringCase(const std::string &a, const char *b) {
  size_t i = 0;
  for (; i < a.size() && b[i] != '\0'; ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i]))
      return false;
  }
  return i == a.size() && b[i] == '\0';
}

/**
 * The shortest text that reads back as the same double, without an exponent
 * for magnitudes from 1e-5 to 1e17; -0 is written as 0.
 */
std::string Number(double value) {
  if (value == 0.0)
    value = 0.0;
  char buffer[64];
  const double magnitude = std::fabs(value);
  const std::to_chars_result result =
      magnitude >= 1e-5 && magnitude < 1e17
          ? std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed)
          : std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

/**
 * Label text inside a WKT quoted name: shown as everywhere (EscapedText: the
 * label's bytes that are not well-formed UTF-8, and controls, as \xHH), with
 * WKT's own quote doubled, so the result is UTF-8 that cannot leave its quotes.
 */
std::string WktQuoted(const std::string &shown) {
  std::string out;
  for (char c : shown) {
    if (c == '"')
      out += "\"\"";
    else
      out += c;
  }
  return out;
}

/** Everything the two texts say, derived once. */
struct Definition {
  std::string body;  // the label's Target, shown (EscapedText)
  bool north = true;
  bool variantA = false;     // scale factor 1 at the pole; else true scale at trueScale
  double trueScale = 0.0;    // planetographic degrees, signed (variant B)
  double labelCenter = 0.0;  // "CenterLongitude" as the label gives it
  double centerEast = 0.0;   // the same meridian, positive east, in [-180, 180)
  double a = 0.0, b = 0.0;   // the radii, in the label's unit
  const LengthUnit *unit = nullptr;
  bool unitAssumed = false;  // the label gives no unit: meters
  std::string unitText;      // the unit as the label writes it
  bool planetocentric = false;
  bool positiveWest = false;
  int domain = 360;
};

const LengthUnit *FindUnit(const std::string &text) {
  for (const LengthUnit &unit : kUnits) {
    for (const char *symbol : unit.symbols) {
      if (text == symbol)
        return &unit;
    }
    for (const char *word : unit.words) {
      if (SameIgnoringCase(text, word))
        return &unit;
    }
  }
  return nullptr;
}

std::string BodyName(const PvlContainer &mapping) {
  for (const char *keyword : {"Target", "TargetName"}) {
    if (mapping.HasKeyword(keyword)) {
      const PvlKeyword &k = mapping.FindKeyword(keyword);
      if (k.Size() > 0 && !k[0].empty())
        return EscapedText(k[0]);
    }
  }
  return "Unnamed body";
}

Definition Describe(const Projection &projection, const PvlContainer &mapping) {
  if (projection.Name() != "PolarStereographic") {
    throw vException::Message(vException::InvalidGroup,
                              "The projection [" + projection.Name() +
                                  "] has no PROJ or WKT form here; only [PolarStereographic] has",
                              kSource, __LINE__);
  }
  Definition d;
  d.body = BodyName(mapping);
  d.a = projection.EquatorialRadius();
  d.b = projection.PolarRadius();
  d.planetocentric = projection.LatitudeTypeValue() == Projection::Planetocentric;
  d.positiveWest = projection.LongitudeDirectionValue() == Projection::PositiveWest;
  d.domain = projection.LongitudeDomain();

  d.unitText = projection.RadiusUnit();
  d.unitAssumed = d.unitText.empty();
  d.unit = d.unitAssumed ? &kUnits[0] : FindUnit(d.unitText);
  if (d.unit == nullptr) {
    throw vException::Message(vException::InvalidValue,
                              "The unit [" + d.unitText +
                                  "] of keyword [EquatorialRadius] is no length unit that PROJ "
                                  "and WKT can name (meters, kilometers, feet, ...)",
                              kSource, __LINE__);
  }

  d.labelCenter = mapping.FindKeyword("CenterLongitude")[0].ToDouble();
  d.centerEast = Projection::To180Domain(d.positiveWest ? -d.labelCenter : d.labelCenter);

  // The plug-in's own test: true scale along the parallel unless it lies
  // within a rounding of a pole, or beyond one.
  d.trueScale = projection.TrueScaleLatitude();
  if (!std::isfinite(d.trueScale)) {
    throw vException::Message(vException::InvalidValue,
                              "The latitude of true scale [" + Number(d.trueScale) +
                                  "] (keyword [CenterLatitude]) cannot be written",
                              kSource, __LINE__);
  }
  d.north = !(d.trueScale < 0.0);
  d.variantA = !(kHalfPi - std::fabs(d.trueScale * kDegToRad) > DBL_EPSILON);
  return d;
}

/** The projection's step: +proj=stere with its parameters, the ellipsoid and the unit. */
std::string StereStep(const Definition &d) {
  std::string s = "+proj=stere +lat_0=" + std::string(d.north ? "90" : "-90");
  if (d.variantA)
    s += " +k_0=1";
  else
    s += " +lat_ts=" + Number(d.trueScale);
  s += " +lon_0=" + Number(d.centerEast);
  s += " +a=" + Number(d.a * d.unit->metres) + " +b=" + Number(d.b * d.unit->metres);
  if (d.planetocentric)
    s += " +geoc";
  if (d.unit->projName != nullptr)
    s += " +units=" + std::string(d.unit->projName);
  else
    s += " +to_meter=" + Number(d.unit->metres);
  return s;
}

std::string ProjStringOf(const Definition &d) {
  if (!d.positiveWest)
    return StereStep(d);
  return "+proj=pipeline +step +proj=axisswap +order=-1,2 +step " + StereStep(d);
}

std::string Wkt2(const Definition &d) {
  const std::string degree = "ANGLEUNIT[\"degree\",0.0174532925199433]";
  const std::string length =
      "LENGTHUNIT[\"" + std::string(d.unit->wktName) + "\"," + Number(d.unit->metres) + "]";
  const std::string aspect = d.north ? "North" : "South";
  const double inverseFlattening = d.a == d.b ? 0.0 : d.a / (d.a - d.b);
  auto parameter = [](const char *name, const std::string &value, const std::string &unit,
                      int code) {
    return "        PARAMETER[\"" + std::string(name) + "\"," + value + ",\n            " + unit +
           ",\n            ID[\"EPSG\"," + std::to_string(code) + "]]";
  };
  auto axis = [&](const char *name, double meridian, int order) {
    return "        AXIS[\"" + std::string(name) + "\"," + (d.north ? "south" : "north") +
           ",\n            MERIDIAN[" + Number(Projection::To180Domain(meridian)) +
           ",\n                " + degree + "],\n            ORDER[" + std::to_string(order) +
           "],\n            " + length + "]";
  };

  std::string w = "PROJCRS[\"" + WktQuoted(d.body) + " / " + aspect + " Polar Stereographic\",\n";
  w += "    BASEGEOGCRS[\"" + WktQuoted(d.body) + "\",\n";
  w += "        DATUM[\"" + WktQuoted(d.body) + "\",\n";
  w += "            ELLIPSOID[\"" + WktQuoted(d.body) + "\"," + Number(d.a) + "," +
       Number(inverseFlattening) + ",\n                " + length + "]],\n";
  w += "        PRIMEM[\"Reference meridian\",0,\n            " + degree + "]],\n";
  const char *method =
      d.variantA ? "Polar Stereographic (variant A)" : "Polar Stereographic (variant B)";
  w += "    CONVERSION[\"" + std::string(method) + "\",\n";
  w += "        METHOD[\"" + std::string(method) + "\",\n            ID[\"EPSG\"," +
       (d.variantA ? "9810" : "9829") + "]],\n";
  if (d.variantA) {
    w += parameter("Latitude of natural origin", d.north ? "90" : "-90", degree, 8801) + ",\n";
    w += parameter("Longitude of natural origin", Number(d.centerEast), degree, 8802) + ",\n";
    w += parameter("Scale factor at natural origin", "1", "SCALEUNIT[\"unity\",1]", 8805) + ",\n";
  } else {
    w += parameter("Latitude of standard parallel", Number(d.trueScale), degree, 8832) + ",\n";
    w += parameter("Longitude of origin", Number(d.centerEast), degree, 8833) + ",\n";
  }
  w += parameter("False easting", "0", length, 8806) + ",\n";
  w += parameter("False northing", "0", length, 8807) + "],\n";
  w += "    CS[Cartesian,2],\n";
  w += axis("easting (X)", d.centerEast + 90.0, 1) + ",\n";
  w += axis("northing (Y)", d.north ? d.centerEast + 180.0 : d.centerEast, 2);

  std::string remark;
  if (d.planetocentric)
    remark += "The label's latitudes are planetocentric; the base CRS's are planetographic. ";
  if (d.positiveWest)
    remark += "The label's longitudes are positive west; the base CRS's are positive east. ";
  if (d.unitAssumed)
    remark += "The label gives its radii without a unit; meters are assumed. ";
  if (!remark.empty()) {
    remark.pop_back();
    w += ",\n    REMARK[\"" + remark + "\"]";
  }
  return w + "]\n";
}

}  // namespace

std::string ProjString(const Projection &projection, const PvlContainer &mapping) {
  return ProjStringOf(Describe(projection, mapping));
}

std::string ProjStringWithNotes(const Projection &projection, const PvlContainer &mapping) {
  const Definition d = Describe(projection, mapping);
  std::string notes =
      "# " + d.body + ", " + (d.north ? "north" : "south") + " polar stereographic, ";
  if (d.variantA) {
    notes += "scale factor 1 at the pole: EPSG's variant A, +k_0=1.\n";
  } else {
    notes += "true scale at latitude " + Number(d.trueScale);
    if (d.planetocentric)
      notes += "\n#   (planetographic; the label's CenterLatitude is planetocentric)";
    notes += ": EPSG's variant B, +lat_ts.\n";
  }
  notes += "# In:  longitude, latitude (degrees) as the label gives them: ";
  notes += d.planetocentric ? "planetocentric latitudes (+geoc),\n" : "planetographic latitudes,\n";
  if (d.positiveWest)
    notes +=
        "#      positive-west longitudes (the axisswap step negates them); the center meridian " +
        Number(d.labelCenter) + " west\n#      is +lon_0=" + Number(d.centerEast) + " east.\n";
  else
    notes += "#      positive-east longitudes; the center meridian " + Number(d.labelCenter) +
             " is +lon_0=" + Number(d.centerEast) + ".\n";
  const std::string unitName =
      d.unitAssumed ? std::string("meters (the label gives no unit)") : EscapedText(d.unitText);
  const std::string unitOption = d.unit->projName != nullptr
                                     ? "+units=" + std::string(d.unit->projName)
                                     : "+to_meter=" + Number(d.unit->metres);
  notes += "# Out: x, y in " + unitName + " as varnproj gives them, the pole at the origin (" +
           unitOption + ";\n#      +a and +b are the radii in meters).\n";
  notes += "# Run: proj -r reads latitude first, as varnproj does";
  notes += d.domain != 180 ? "; proj -I gives longitudes in -180..180.\n" : ".\n";
  return notes + ProjStringOf(d) + "\n";
}

std::string Wkt(const Projection &projection, const PvlContainer &mapping) {
  return Wkt2(Describe(projection, mapping));
}

}  // namespace Varn::Crs
