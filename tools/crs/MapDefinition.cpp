/*
 * Turns a Mapping group into the numbers and flags that define its polar stereographic map, and
 * holds the unit table and the text helpers that go with them. ReadMapDefinition lets the host
 * read the base keywords, checks the projection and the unit, then reads the center and derives
 * the hemisphere, the east-positive meridian and the kind of true scale. Input that has no such
 * map raises an exception, so a returned definition is complete. Its unit points into the static
 * table and is not owned.
 */
#include "MapDefinition.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <initializer_list>

#include "Angles.h"
#include "Ellipsoid.h"
#include "EscapedText.h"
#include "MappingSettings.h"
#include "Raise.h"

namespace Varn::Crs {

namespace {

struct NamedUnit {
  LengthUnit unit;
  std::initializer_list<const char *> symbols;  // matched exactly ("Mm" is not "mm")
  std::initializer_list<const char *> words;    // matched ignoring case
};

// The metre must stay first, because Metre() returns the first entry. A unit without a PROJ name,
// such as the megametre, has null there, which users of projName must expect.
const NamedUnit kUnits[] = {
    {{"m", "metre", 1.0}, {"m"}, {"meter", "meters", "metre", "metres"}},
    {{"km", "kilometre", 1000.0}, {"km"}, {"kilometer", "kilometers", "kilometre", "kilometres"}},
    {{"dm", "decimetre", 0.1}, {"dm"}, {"decimeter", "decimeters", "decimetre", "decimetres"}},
    {{"cm", "centimetre", 0.01},
     {"cm"},
     {"centimeter", "centimeters", "centimetre", "centimetres"}},
    {{"mm", "millimetre", 0.001},
     {"mm"},
     {"millimeter", "millimeters", "millimetre", "millimetres"}},
    {{nullptr, "megametre", 1e6}, {"Mm"}, {"megameter", "megameters", "megametre", "megametres"}},
    {{"ft", "foot", 0.3048}, {"ft"}, {"foot", "feet"}},
    {{"us-ft", "US survey foot", 1200.0 / 3937.0}, {"us-ft"}, {"US survey foot", "US survey feet"}},
    {{"mi", "Statute mile", 1609.344}, {"mi"}, {"mile", "miles"}},
    {{"kmi", "nautical mile", 1852.0}, {"kmi", "nmi"}, {"nautical mile", "nautical miles"}},
};

// Both texts must end together, so "metre" does not match "metres"; only ASCII letters are folded.
bool SameIgnoringCase(const std::string &a, const char *b) {
  size_t i = 0;
  for (; i < a.size() && b[i] != '\0'; ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i]))
      return false;
  }
  return i == a.size() && b[i] == '\0';
}

// A "Target" that is present but empty does not stop the search: "TargetName" is tried next. Only
// a keyword's first value counts.
std::string BodyName(const PvlContainer &mapping) {
  for (const char *keyword : {"Target", "TargetName"}) {
    if (mapping.HasKeyword(keyword)) {
      const PvlKeyword &k = mapping.FindKeyword(keyword);
      if (k.Size() > 0 && !k[0].empty())
        return EscapedText(k[0]);
    }
  }
  return "";
}

// NaN has to be stopped here because it would pass the later tests: it is not equal to 0, not
// greater than 0 and not away from a pole, and so would read as a south polar map with scale 1 at
// the pole.
double Finite(const PvlContainer &mapping, const char *keyword) {
  const double value = mapping.FindKeyword(keyword)[0].ToDouble();
  if (!std::isfinite(value)) {
    VARN_RAISE(vException::InvalidValue, "Invalid value [" + ShortestDecimal(value) +
                                             "] for keyword [" + keyword +
                                             "]: not a finite number");
  }
  return value;
}

}  // namespace

const LengthUnit &Metre() {
  return kUnits[0].unit;
}

const LengthUnit *FindLengthUnit(const std::string &text) {
  for (const NamedUnit &unit : kUnits) {
    for (const char *symbol : unit.symbols) {
      if (text == symbol)
        return &unit.unit;
    }
    for (const char *word : unit.words) {
      if (SameIgnoringCase(text, word))
        return &unit.unit;
    }
  }
  return nullptr;
}

std::string ShortestDecimal(double value) {
  // Negative zero equals 0.0, so this assignment drops its sign.
  if (value == 0.0)
    value = 0.0;
  if (std::isnan(value))
    return "nan";
  char buffer[64];
  const double magnitude = std::fabs(value);
  // Fixed notation is forced in the usual range, since the plain overload picks the shorter form
  // and would write 100000 as 1e+05. Outside it, that overload avoids long runs of zeros. Both
  // give the fewest digits that read back exactly.
  const std::to_chars_result result =
      magnitude >= 1e-5 && magnitude < 1e17
          ? std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed)
          : std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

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

MapDefinition ReadMapDefinition(const PvlContainer &mapping) {
  const MappingSettings settings = ReadMappingSettings(mapping);
  if (settings.projectionName != "PolarStereographic") {
    VARN_RAISE(vException::InvalidGroup,
               "The projection [" + settings.projectionName +
                   "] of keyword [ProjectionName] has no CRS form here; only "
                   "[PolarStereographic] has");
  }
  MapDefinition d;
  d.body = BodyName(mapping);
  d.a = settings.equatorialRadius;
  d.b = settings.polarRadius;
  d.planetocentric = settings.latitudeType == Projection::Planetocentric;
  d.positiveWest = settings.longitudeDirection == Projection::PositiveWest;
  d.domain = settings.longitudeDomain;
  d.unitText = settings.radiusUnit;
  d.unitAssumed = d.unitText.empty();
  d.unit = d.unitAssumed ? &Metre() : FindLengthUnit(d.unitText);
  if (d.unit == nullptr) {
    VARN_RAISE(vException::InvalidValue, "The unit [" + d.unitText +
                                             "] of keyword [EquatorialRadius] is no length unit "
                                             "that PROJ and WKT can name (meters, kilometers, "
                                             "feet, ...)");
  }

  d.labelCenterLongitude = Finite(mapping, "CenterLongitude");
  d.labelCenterLatitude = Finite(mapping, "CenterLatitude");
  if (d.labelCenterLatitude == 0.0) {
    VARN_RAISE(vException::InvalidValue,
               "Invalid value [0] for keyword [CenterLatitude]: it cannot equal 0.0");
  }
  // A center at 45 on a positive-west label becomes -45 here.
  d.centerEast = d.positiveWest ? -d.labelCenterLongitude : d.labelCenterLongitude;
  d.north = d.labelCenterLatitude > 0.0;

  // The plug-in's own arithmetic: the label's value, planetographic, in
  // radians; true scale along it unless it lies within a rounding of a pole
  // (or beyond one).
  const Ellipsoid ellipsoid(d.a, d.b);
  const double graphic =
      d.planetocentric ? ellipsoid.ToPlanetographic(d.labelCenterLatitude) : d.labelCenterLatitude;
  // The negated comparison also takes in latitudes beyond a pole, where the difference is
  // negative. For 70 degrees it is about 0.349 radians, so true scale lies along 70; for 90 it is
  // 0, and trueScale becomes exactly 90 or -90.
  d.variantA = !(kHalfPi - std::fabs(graphic * kDegToRad) > DBL_EPSILON);
  d.trueScale = d.variantA ? (d.north ? 90.0 : -90.0) : graphic;
  return d;
}

}  // namespace Varn::Crs
