// The base's keywords, checked in the order of the table below; the first
// problem found is raised. Its errors are the base's construction's: they
// carry the source file name Projection.cpp.
#define VARN_RAISING_FILE "Projection.cpp"

#include "MappingSettings.h"

#include <cmath>
#include <string>
#include <unordered_set>
#include <vector>

#include "PvlKeyword.h"
#include "Raise.h"
#include "vException.h"
#include "vString.h"

namespace Varn {

namespace {

// The largest radius accepted, in any unit: far above any body (the Sun is
// 7e8 m, 7e20 fm), and low enough that x, y and every intermediate of the
// projections stay finite for every accepted ground point.
constexpr double kMaxRadius = 1e100;

// Finite, positive, normal (no denormal, whose ratios lose their digits) and
// at most kMaxRadius.
bool IsUsableRadius(double r) {
  return std::isnormal(r) && r > 0.0 && r <= kMaxRadius;
}

// The keyword of that name in the group (repeated keywords are refused
// first); a missing keyword or one without exactly one value is refused.
const PvlKeyword &Required(const PvlContainer &group, const std::string &name) {
  if (!group.HasKeyword(name)) {
    VARN_RAISE(vException::InvalidGroup,
               "Keyword [" + name + "] is missing from group [" + group.Name() + "]");
  }
  const PvlKeyword &keyword = group.FindKeyword(name);
  if (keyword.Size() != 1) {
    std::vector<std::string> values;
    values.reserve(static_cast<size_t>(keyword.Size()));
    for (int i = 0; i < keyword.Size(); ++i)
      values.push_back(keyword[i]);
    VARN_RAISE(
        vException::InvalidValue,
        "Keyword [" + name + "] must hold exactly one value, not [" + Joined(values, ", ") + "]");
  }
  return keyword;
}

// The keyword's one value read as a number, else InvalidValue naming it.
double KeywordNumber(const PvlKeyword &keyword) {
  double value = 0.0;
  const vString &text = keyword[0];
  if (!vString::ParseDouble(text.data(), text.data() + text.size(), value)) {
    VARN_RAISE(vException::InvalidValue,
               "Invalid value [" + text + "] for keyword [" + keyword.Name() + "]: not a number");
  }
  return value;
}

// "Invalid value [<value>] for keyword [<name>]: <requirement>".
std::string Invalid(const PvlKeyword &keyword, const std::string &requirement) {
  return "Invalid value [" + keyword[0] + "] for keyword [" + keyword.Name() + "]: " + requirement;
}

// A choice between two names, matched ignoring case.
template <typename Enum>
void ReadChoice(const PvlKeyword &keyword, const char *first, Enum one, const char *second,
                Enum other, Enum &out) {
  if (NamesEqual(keyword[0], first)) {
    out = one;
  } else if (NamesEqual(keyword[0], second)) {
    out = other;
  } else {
    VARN_RAISE(vException::InvalidValue,
               Invalid(keyword, std::string("must be ") + first + " or " + second));
  }
}

// One row of the table: the keyword; how its value is read into the settings
// (null: the row checks a keyword that an earlier row read), raising for text
// it cannot read; the check of what has been read so far (null: none); and
// the message when the check fails.
struct Rule {
  const char *keyword;
  void (*read)(const PvlKeyword &, MappingSettings &);
  bool (*valid)(const MappingSettings &);
  std::string (*failure)(const PvlKeyword &, const PvlContainer &);
};

bool LatitudeInRange(double lat) {
  return !(lat < -90.0 || lat > 90.0);
}

std::string OutsideLatitudes(const PvlKeyword &k, const PvlContainer &) {
  return Invalid(k, "must lie within [-90, 90]");
}

const Rule kRules[] = {
    {"ProjectionName", [](const PvlKeyword &k, MappingSettings &s) { s.projectionName = k[0]; },
     [](const MappingSettings &s) { return !s.projectionName.empty(); },
     [](const PvlKeyword &, const PvlContainer &) {
       return std::string("Keyword [ProjectionName] has an empty value");
     }},
    {"EquatorialRadius",
     [](const PvlKeyword &k, MappingSettings &s) {
       s.equatorialRadius = KeywordNumber(k);
       s.equatorialUnit = k.Unit(0);
     },
     [](const MappingSettings &s) { return IsUsableRadius(s.equatorialRadius); },
     [](const PvlKeyword &k, const PvlContainer &) {
       return Invalid(k, "must be greater than 0, a normal number and not above 1e100");
     }},
    {"PolarRadius",
     [](const PvlKeyword &k, MappingSettings &s) {
       s.polarRadius = KeywordNumber(k);
       s.polarUnit = k.Unit(0);
     },
     [](const MappingSettings &s) {
       return IsUsableRadius(s.polarRadius) && s.polarRadius <= s.equatorialRadius &&
              s.polarRadius >= s.equatorialRadius / 10.0;
     },
     [](const PvlKeyword &k, const PvlContainer &) {
       return Invalid(k,
                      "must be greater than 0, a normal number, not above EquatorialRadius and "
                      "at least a tenth of it");
     }},
    // Either radius may lack a unit, but two given ones must agree.
    {"PolarRadius", nullptr,
     [](const MappingSettings &s) {
       return s.equatorialUnit.empty() || s.polarUnit.empty() ||
              NamesEqual(s.equatorialUnit, s.polarUnit);
     },
     [](const PvlKeyword &k, const PvlContainer &group) {
       return "Keywords [EquatorialRadius] and [PolarRadius] have different units [" +
              group.FindKeyword("EquatorialRadius").Unit(0) + "] and [" + k.Unit(0) + "]";
     }},
    {"LatitudeType",
     [](const PvlKeyword &k, MappingSettings &s) {
       ReadChoice(k, "Planetographic", Projection::Planetographic, "Planetocentric",
                  Projection::Planetocentric, s.latitudeType);
     },
     nullptr, nullptr},
    {"LongitudeDirection",
     [](const PvlKeyword &k, MappingSettings &s) {
       ReadChoice(k, "PositiveEast", Projection::PositiveEast, "PositiveWest",
                  Projection::PositiveWest, s.longitudeDirection);
     },
     nullptr, nullptr},
    {"LongitudeDomain",
     [](const PvlKeyword &k, MappingSettings &s) {
       double domain = 0.0;
       if (!vString::ParseDouble(k[0].data(), k[0].data() + k[0].size(), domain) ||
           (domain != 180.0 && domain != 360.0)) {
         VARN_RAISE(vException::InvalidValue, Invalid(k, "must be 180 or 360"));
       }
       s.longitudeDomain = static_cast<int>(domain);
     },
     nullptr, nullptr},
    // Both latitude bounds are read before either is checked.
    {"MinimumLatitude",
     [](const PvlKeyword &k, MappingSettings &s) { s.minimumLatitude = KeywordNumber(k); }, nullptr,
     nullptr},
    {"MaximumLatitude",
     [](const PvlKeyword &k, MappingSettings &s) { s.maximumLatitude = KeywordNumber(k); }, nullptr,
     nullptr},
    {"MinimumLatitude", nullptr,
     [](const MappingSettings &s) { return LatitudeInRange(s.minimumLatitude); }, OutsideLatitudes},
    {"MaximumLatitude", nullptr,
     [](const MappingSettings &s) { return LatitudeInRange(s.maximumLatitude); }, OutsideLatitudes},
    {"MinimumLatitude", nullptr,
     [](const MappingSettings &s) { return !(s.minimumLatitude > s.maximumLatitude); },
     [](const PvlKeyword &k, const PvlContainer &group) {
       return Invalid(k, "above MaximumLatitude [" + group.FindKeyword("MaximumLatitude")[0] + "]");
     }},
    {"MinimumLongitude",
     [](const PvlKeyword &k, MappingSettings &s) { s.minimumLongitude = KeywordNumber(k); },
     nullptr, nullptr},
    {"MaximumLongitude",
     [](const PvlKeyword &k, MappingSettings &s) { s.maximumLongitude = KeywordNumber(k); },
     nullptr, nullptr},
};

}  // namespace

MappingSettings ReadMappingSettings(const PvlContainer &group) {
  // A keyword given twice makes the group ambiguous, whichever keyword it is.
  // One pass over the group with a set of the folded names seen, so that a
  // group of any size is checked in linear time.
  std::unordered_set<std::string> seen;
  seen.reserve(static_cast<size_t>(group.Keywords()));
  for (const PvlKeyword &keyword : group.KeywordList()) {
    if (!seen.insert(FoldedName(keyword.Name())).second) {
      VARN_RAISE(vException::InvalidGroup, "Keyword [" + keyword.Name() + "] is given " +
                                               std::to_string(group.KeywordCount(keyword.Name())) +
                                               " times in group [" + group.Name() + "]");
    }
  }

  MappingSettings settings;
  for (const Rule &rule : kRules) {
    // Under the name the messages use, whatever its case in the label.
    PvlKeyword keyword = Required(group, rule.keyword);
    keyword.SetName(rule.keyword);
    if (rule.read)
      rule.read(keyword, settings);
    if (rule.valid && !rule.valid(settings))
      VARN_RAISE(vException::InvalidValue, rule.failure(keyword, group));
  }
  settings.radiusUnit =
      settings.equatorialUnit.empty() ? settings.polarUnit : settings.equatorialUnit;
  return settings;
}

}  // namespace Varn
