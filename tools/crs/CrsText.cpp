/*
 * Writes the polar stereographic CRS of a label's Mapping group as WKT2, WKT1, PROJJSON, a PROJ
 * string or an authority code. Describe reads the map definition and looks it up in the database;
 * when the whole projected CRS is found there, the WKT and PROJJSON are the database's own, and
 * otherwise they are built here with whatever names and codes matched. PROJJSON is made by passing
 * the built WKT2 through PROJ and putting the label's numbers back in. The PROJ string comes from
 * the map definition alone, whatever the database holds.
 */
#include "CrsText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "DatabaseMatch.h"
#include "EscapedText.h"
#include "MapDefinition.h"
#include "ProjObjects.h"
#include "Projection.h"
#include "Raise.h"

namespace Varn::Crs {

namespace {

const char *const kDegree = "ANGLEUNIT[\"degree\",0.0174532925199433]";

/** Everything a text says, derived once from the label and the database. */
struct Described {
  MapDefinition map;
  DatabaseMatch match;
  std::string body;  // the body's name for the CRS's own names
};

Described Describe(const PvlContainer &mapping) {
  Described d;
  d.map = ReadMapDefinition(mapping);
  d.match = MatchInDatabase(d.map);
  d.body = d.map.body.empty() ? std::string("Unnamed body") : d.map.body;
  return d;
}

// The result refers into `label`, which must outlive it. Traverse lets the group lie inside other
// objects of the label.
const PvlContainer &MappingOf(const Pvl &label) {
  return label.FindGroup("Mapping", Pvl::Traverse);
}

// WKT writes a sphere's inverse flattening as 0, which also avoids dividing by zero. Being a
// ratio, the result does not depend on the radii's unit: 3396190 and 3376200 give about 169.894.
double InverseFlattening(const MapDefinition &m) {
  return m.a == m.b ? 0.0 : m.a / (m.a - m.b);
}

std::string Aspect(const MapDefinition &m) {
  return m.north ? "North" : "South";
}

// The names, as they stand inside WKT's quotes.
std::string CrsName(const Described &d) {
  return WktQuoted(d.body) + " / " + Aspect(d.map) + " Polar Stereographic";
}

std::string BaseName(const Described &d) {
  return WktQuoted(d.match.level == DatabaseMatch::Base ? d.match.name : d.body);
}

// The >= here and in the next two functions leans on the order of DatabaseMatch's levels, so
// reordering them changes which names are written. BaseName asks for exactly Base, since only then
// is `name` the base CRS's.
std::string DatumName(const Described &d) {
  return WktQuoted(d.match.level >= DatabaseMatch::Base ? d.match.datumName : d.body);
}

std::string EllipsoidName(const Described &d) {
  return WktQuoted(d.match.level >= DatabaseMatch::Base ? d.match.ellipsoidName : d.body);
}

std::string PrimeMeridianName(const Described &d) {
  return d.match.level >= DatabaseMatch::Base && !d.match.primeMeridianName.empty()
             ? WktQuoted(d.match.primeMeridianName)
             : std::string("Reference meridian");
}

}  // namespace

// Each sentence ends with a blank so that more can be appended; the caller drops the last one. The
// result is empty for planetographic, positive-east labels, which need no remark.
std::string ConventionRemark(bool planetocentric, bool positiveWest, bool baseCentric) {
  std::string remark;
  if (planetocentric) {
    remark += baseCentric ? "The label's latitudes are planetocentric, as the base CRS's are. "
                          : "The label's latitudes are planetocentric; the base CRS's are "
                            "planetographic. ";
  }
  if (positiveWest)
    remark += "The label's longitudes are positive west; the base CRS's are positive east. ";
  return remark;
}

namespace {

std::string Wkt2Of(const Described &d) {
  const MapDefinition &m = d.map;
  // The same unit serves the ellipsoid, the axes and the false origin, so the radii below stay as
  // the label's numbers, without conversion to metres.
  const std::string length = "LENGTHUNIT[\"" + std::string(m.unit->wktName) + "\"," +
                             ShortestDecimal(m.unit->metres) + "]";
  // The EPSG code given here is carried into the PROJJSON, where ProjJsonOf finds each parameter
  // by it; a new code needs a case there too.
  auto parameter = [](const char *name, const std::string &value, const std::string &unit,
                      int code) {
    return "        PARAMETER[\"" + std::string(name) + "\"," + value + ",\n            " + unit +
           ",\n            ID[\"EPSG\"," + std::to_string(code) + "]]";
  };
  // From a pole every direction runs along a meridian, so an axis is given as "south" (north pole)
  // or "north" (south pole) along one. The meridian is brought back into range because the sums
  // passed in can exceed 180: a center of 120 gives 210 for the easting.
  auto axis = [&](const char *name, double meridian, int order) {
    return "        AXIS[\"" + std::string(name) + "\"," + (m.north ? "south" : "north") +
           ",\n            MERIDIAN[" + ShortestDecimal(Projection::To180Domain(meridian)) +
           ",\n                " + kDegree + "],\n            ORDER[" + std::to_string(order) +
           "],\n            " + length + "]";
  };

  // A geodetic base CRS with planetocentric latitudes is written as BASEGEODCRS. This holds only
  // for a base CRS found in the database; one built here is planetographic, and the remark below
  // follows the same flag.
  const bool baseCentric = d.match.level == DatabaseMatch::Base && d.match.baseCentric;
  std::string w = "PROJCRS[\"" + CrsName(d) + "\",\n";
  w += std::string("    ") + (baseCentric ? "BASEGEODCRS[\"" : "BASEGEOGCRS[\"") + BaseName(d) +
       "\",\n";
  w += "        DATUM[\"" + DatumName(d) + "\",\n";
  w += "            ELLIPSOID[\"" + EllipsoidName(d) + "\"," + ShortestDecimal(m.a) + "," +
       ShortestDecimal(InverseFlattening(m)) + ",\n                " + length + "]";
  // The datum carries its own code only when the base CRS as a whole was not matched; otherwise
  // the base CRS's code, written after the prime meridian, identifies both.
  if (d.match.level == DatabaseMatch::Datum && !d.match.datumCode.empty())
    w += ",\n            " + WktId(d.match.datumAuthority, d.match.datumCode);
  w += "],\n";
  w += "        PRIMEM[\"" + PrimeMeridianName(d) + "\",0,\n            " + kDegree + "]";
  if (d.match.level == DatabaseMatch::Base)
    w += ",\n        " + WktId(d.match.authority, d.match.code);
  w += "],\n";

  const char *method =
      m.variantA ? "Polar Stereographic (variant A)" : "Polar Stereographic (variant B)";
  w += "    CONVERSION[\"" + std::string(method) + "\",\n";
  w += "        METHOD[\"" + std::string(method) + "\",\n            ID[\"EPSG\"," +
       (m.variantA ? "9810" : "9829") + "]],\n";
  // Variant A fixes the scale factor at the pole, variant B the latitude of true scale; the
  // parameter names and codes must agree with the method chosen above.
  if (m.variantA) {
    w += parameter("Latitude of natural origin", m.north ? "90" : "-90", kDegree, 8801) + ",\n";
    w += parameter("Longitude of natural origin", ShortestDecimal(m.centerEast), kDegree, 8802) +
         ",\n";
    w += parameter("Scale factor at natural origin", "1", "SCALEUNIT[\"unity\",1]", 8805) + ",\n";
  } else {
    w += parameter("Latitude of standard parallel", ShortestDecimal(m.trueScale), kDegree, 8832) +
         ",\n";
    w += parameter("Longitude of origin", ShortestDecimal(m.centerEast), kDegree, 8833) + ",\n";
  }
  w += parameter("False easting", "0", length, 8806) + ",\n";
  w += parameter("False northing", "0", length, 8807) + "],\n";
  w += "    CS[Cartesian,2],\n";
  w += axis("easting (X)", m.centerEast + 90.0, 1) + ",\n";
  // Northing points along the center meridian at the south pole and along the opposite one at the
  // north pole. With center 0 that is 0 and 180, while easting follows 90 at both.
  w += axis("northing (Y)", m.north ? m.centerEast + 180.0 : m.centerEast, 2);
  std::string remark = ConventionRemark(m.planetocentric, m.positiveWest, baseCentric);
  if (m.unitAssumed)
    remark += "The label gives its radii without a unit; metres are assumed. ";
  if (!remark.empty()) {
    // Drops the blank that ends the last sentence.
    remark.pop_back();
    w += ",\n    REMARK[\"" + remark + "\"]";
  }
  return w + "]\n";
}

std::string Wkt1Of(const Described &d) {
  const MapDefinition &m = d.map;
  const std::string unit =
      "UNIT[\"" + std::string(m.unit->wktName) + "\"," + ShortestDecimal(m.unit->metres) + "]";
  // WKT1 takes the spheroid's axis in metres whatever the map's unit, so the radius is converted
  // here, unlike in Wkt2Of: 3396.19 in kilometres becomes 3396190.
  std::string w = "PROJCS[\"" + CrsName(d) + "\",GEOGCS[\"" + BaseName(d) + "\",DATUM[\"" +
                  DatumName(d) + "\",SPHEROID[\"" + EllipsoidName(d) + "\"," +
                  ShortestDecimal(m.a * m.unit->metres) + "," +
                  ShortestDecimal(InverseFlattening(m)) + "]";
  if (d.match.level == DatabaseMatch::Datum && !d.match.datumCode.empty())
    w += ",AUTHORITY[\"" + WktQuoted(d.match.datumAuthority) + "\",\"" +
         WktQuoted(d.match.datumCode) + "\"]";
  w += "],PRIMEM[\"" + PrimeMeridianName(d) + "\",0],UNIT[\"degree\",0.0174532925199433]";
  // WKT1 has a place for the longitudes' direction, so positive west is stated by an axis here
  // rather than by a remark.
  if (m.positiveWest)
    w += ",AXIS[\"Latitude\",NORTH],AXIS[\"Longitude\",WEST]";
  if (d.match.level == DatabaseMatch::Base)
    w += ",AUTHORITY[\"" + WktQuoted(d.match.authority) + "\",\"" + WktQuoted(d.match.code) + "\"]";
  w += "],PROJECTION[\"Polar_Stereographic\"]";
  // Both variants share this one projection name; the latitude of true scale goes into
  // latitude_of_origin, and its sign tells the pole.
  w += ",PARAMETER[\"latitude_of_origin\"," + ShortestDecimal(m.trueScale) + "]";
  w += ",PARAMETER[\"central_meridian\"," + ShortestDecimal(m.centerEast) + "]";
  w += ",PARAMETER[\"scale_factor\",1],PARAMETER[\"false_easting\",0]"
       ",PARAMETER[\"false_northing\",0]," +
       unit + ",AXIS[\"Easting\",EAST],AXIS[\"Northing\",NORTH]]";
  return w + "\n";
}

/** PROJ's PROJJSON of the label's WKT2, with the label's own doubles put back in. */
std::string ProjJsonOf(const Described &d) {
  const MapDefinition &m = d.map;
  const std::string wkt = Wkt2Of(d);
  ProjContext context;
  // A text PROJ cannot read gives an empty `json`, which the check below turns into an exception
  // with PROJ's last error.
  Pj crs(proj_create(context.get(), wkt.c_str()));
  const std::string json = crs ? Crs::ProjJson(context.get(), crs.get()) : std::string();
  QJsonParseError error{};
  QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(json), &error);
  if (json.empty() || !document.isObject()) {
    VARN_RAISE(vException::InvalidGroup,
               "The label's CRS cannot be written as PROJJSON: " + context.LastError());
  }
  // PROJJSON writes a quantity either as a bare number in the default unit or as an object with
  // "value" and "unit". Only the number is replaced, so a unit that is there stays.
  const auto withValue = [](const QJsonValue &old, double value) -> QJsonValue {
    if (old.isObject()) {
      QJsonObject object = old.toObject();
      object["value"] = value;
      return object;
    }
    return value;
  };
  // Qt's toObject and toArray return copies, so each edited level has to be stored back into its
  // parent, from the innermost outwards.
  QJsonObject root = document.object();
  QJsonObject base = root["base_crs"].toObject();
  QJsonObject datum = base["datum"].toObject();
  QJsonObject ellipsoid = datum["ellipsoid"].toObject();
  // PROJJSON gives a sphere a single "radius". For an ellipsoid the inverse flattening is replaced
  // by the semi-minor axis, so that the label's b stands as it is instead of being recomputed from
  // a rounded ratio; it borrows the form and unit of the major axis.
  if (ellipsoid.contains("radius")) {
    ellipsoid["radius"] = withValue(ellipsoid["radius"], m.a);
  } else {
    const QJsonValue major = ellipsoid["semi_major_axis"];
    ellipsoid["semi_major_axis"] = withValue(major, m.a);
    ellipsoid.remove("inverse_flattening");
    ellipsoid["semi_minor_axis"] = withValue(major, m.b);
  }
  datum["ellipsoid"] = ellipsoid;
  base["datum"] = datum;
  root["base_crs"] = base;

  QJsonObject conversion = root["conversion"].toObject();
  QJsonArray parameters = conversion["parameters"].toArray();
  for (qsizetype i = 0; i < parameters.size(); ++i) {
    QJsonObject p = parameters[i].toObject();
    const int code = p["id"].toObject()["code"].toInt();
    // Stays 0 for the false easting and northing (8806 and 8807), which have no case below.
    double value = 0.0;
    if (code == 8832)
      value = m.trueScale;
    else if (code == 8833 || code == 8802)
      value = m.centerEast;
    else if (code == 8801)
      value = m.north ? 90.0 : -90.0;
    else if (code == 8805)
      value = 1.0;
    p["value"] = withValue(p["value"], value);
    parameters[i] = p;
  }
  conversion["parameters"] = parameters;
  root["conversion"] = conversion;
  return QJsonDocument(root).toJson(QJsonDocument::Compact).toStdString();
}

/** The projection's step: +proj=stere with its parameters, the ellipsoid and the unit. */
std::string StereStep(const MapDefinition &m) {
  std::string s = "+proj=stere +lat_0=" + std::string(m.north ? "90" : "-90");
  if (m.variantA)
    s += " +k_0=1";
  else
    s += " +lat_ts=" + ShortestDecimal(m.trueScale);
  s += " +lon_0=" + ShortestDecimal(m.centerEast);
  // +a and +b are always in metres; +units or +to_meter below affects only the projected
  // coordinates.
  s += " +a=" + ShortestDecimal(m.a * m.unit->metres) +
       " +b=" + ShortestDecimal(m.b * m.unit->metres);
  // +geoc makes PROJ take the input latitudes as planetocentric, as the label gives them.
  if (m.planetocentric)
    s += " +geoc";
  if (m.unit->projName != nullptr)
    s += " +units=" + std::string(m.unit->projName);
  else
    s += " +to_meter=" + ShortestDecimal(m.unit->metres);
  return s;
}

// For positive-west labels a first step negates the longitude, so 30 west enters the projection as
// -30 east. Run in inverse, the pipeline undoes this last and gives positive-west longitudes
// again.
std::string ProjStringOf(const MapDefinition &m) {
  if (!m.positiveWest)
    return StereStep(m);
  return "+proj=pipeline +step +proj=axisswap +order=-1,2 +step " + StereStep(m);
}

}  // namespace

std::string Wkt(const PvlContainer &mapping, WktVersion version) {
  const Described d = Describe(mapping);
  // The newline matches the ending of the texts built by Wkt2Of and Wkt1Of.
  if (d.match.level == DatabaseMatch::Projected)
    return (version == WktVersion::Wkt2_2019 ? d.match.wkt2 : d.match.wkt1) + "\n";
  return version == WktVersion::Wkt2_2019 ? Wkt2Of(d) : Wkt1Of(d);
}

std::string Wkt(const Pvl &label, WktVersion version) {
  return Wkt(MappingOf(label), version);
}

std::string ProjJson(const PvlContainer &mapping) {
  const Described d = Describe(mapping);
  if (d.match.level == DatabaseMatch::Projected)
    return d.match.projJson;
  return ProjJsonOf(d);
}

std::string ProjJson(const Pvl &label) {
  return ProjJson(MappingOf(label));
}

std::string ProjString(const PvlContainer &mapping) {
  return ProjStringOf(ReadMapDefinition(mapping));
}

std::string ProjString(const Pvl &label) {
  return ProjString(MappingOf(label));
}

// Empty unless the whole projected CRS was found: a match of the base CRS or datum alone does not
// identify the map.
std::string Identifier(const PvlContainer &mapping) {
  const Described d = Describe(mapping);
  return d.match.level == DatabaseMatch::Projected ? d.match.authority + ":" + d.match.code
                                                   : std::string();
}

// Puts "#" lines explaining the conventions before the same string that ProjString gives. Text
// added to the notes must begin each new line with "#", or it would run into the PROJ string.
std::string ProjStringWithNotes(const PvlContainer &mapping) {
  const Described d = Describe(mapping);
  const MapDefinition &m = d.map;
  std::string notes =
      "# " + d.body + ", " + (m.north ? "north" : "south") + " polar stereographic, ";
  if (m.variantA) {
    notes += "scale factor 1 at the pole: EPSG's variant A, +k_0=1.\n";
  } else {
    notes += "true scale at latitude " + ShortestDecimal(m.trueScale);
    if (m.planetocentric)
      notes += "\n#   (planetographic; the label's CenterLatitude is planetocentric)";
    notes += ": EPSG's variant B, +lat_ts.\n";
  }
  // A match is only mentioned here; the string at the end is still built from the label's own
  // numbers.
  if (d.match.level == DatabaseMatch::Projected) {
    notes += "# The same map as " + d.match.authority + ":" + d.match.code + " (" + d.match.name +
             (d.match.deprecated ? "), a code " + d.match.authority +
                                       " has deprecated: no current one is this map.\n"
                                 : ").\n");
  }
  notes += "# In:  longitude, latitude (degrees) as the label gives them: ";
  notes += m.planetocentric ? "planetocentric latitudes (+geoc),\n" : "planetographic latitudes,\n";
  if (m.positiveWest)
    notes +=
        "#      positive-west longitudes (the axisswap step negates them); the center meridian " +
        ShortestDecimal(m.labelCenterLongitude) +
        " west\n#      is +lon_0=" + ShortestDecimal(m.centerEast) + " east.\n";
  else
    notes += "#      positive-east longitudes; the center meridian " +
             ShortestDecimal(m.labelCenterLongitude) +
             " is +lon_0=" + ShortestDecimal(m.centerEast) + ".\n";
  const std::string unitName =
      m.unitAssumed ? std::string("meters (the label gives no unit)") : EscapedText(m.unitText);
  // The same choice as in StereStep, so that the note names the option the string really carries.
  const std::string unitOption = m.unit->projName != nullptr
                                     ? "+units=" + std::string(m.unit->projName)
                                     : "+to_meter=" + ShortestDecimal(m.unit->metres);
  notes += "# Out: x, y in " + unitName + " as varnproj gives them, the pole at the origin (" +
           unitOption + ";\n#      +a and +b are the radii in meters).\n";
  notes += "# Run: proj -r reads latitude first, as varnproj does";
  notes += m.domain != 180 ? "; proj -I gives longitudes in -180..180.\n" : ".\n";
  return notes + ProjStringOf(m) + "\n";
}

}  // namespace Varn::Crs
