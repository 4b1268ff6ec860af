/*
 * Decides which CRS of PROJ's database a polar stereographic map is or, failing that, which base
 * CRS or datum of its body it can be written on. MatchInDatabase picks the authorities to search,
 * takes the body's candidates from a process-wide cache and compares them with the map's doubles,
 * without a tolerance. On first use the candidates are copied out of PROJ's objects into plain
 * strings and numbers, so a later lookup of the same body lists nothing again. They are sorted at
 * that time, which lets the search stop at its first full match. The two caches have a mutex each,
 * and the database reads use local contexts.
 */
#include "DatabaseMatch.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "ProjObjects.h"

namespace Varn::Crs {

namespace {

// The texts are made while PROJ's object exists, so that a match can hand out copies after the
// object and its context are gone.
struct ProjectedCandidate {
  ProjectedTerms terms;
  std::string wkt2, wkt1, projJson;
  bool deprecated = false;
};

struct BaseCandidate {
  std::string authority, code, name;
  double a = 0.0, b = 0.0, primeMeridian = 0.0;
  // While axesKnown is false, centric and west are only defaults, and the record can serve for its
  // datum but not as a base CRS.
  bool centric = false, west = false, axesKnown = false;
  std::string datumName, datumAuthority, datumCode, ellipsoidName, primeMeridianName;
};

struct Candidates {
  std::vector<ProjectedCandidate> projected;
  std::vector<BaseCandidate> bases;
};

// Folds ASCII letters alone, whatever the locale. The sizes are compared first because std::equal
// reads as many characters of b as a has.
bool SameIgnoringCase(const std::string &a, const std::string &b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           const auto lower = [](char c) {
             return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
           };
           return lower(x) == lower(y);
         });
}

// PROJ gives null for a name or identifier that an object lacks, and a std::string must not be
// built from null.
std::string Text(const char *text) {
  return text != nullptr ? std::string(text) : std::string();
}

// Puts codes without leading zeros in numeric order: "5890" comes before "32661" because it is
// shorter, where a plain string comparison would put it after.
bool CodeLess(const std::string &a, const std::string &b) {
  return a.size() != b.size() ? a.size() < b.size() : a < b;
}

/** The body's name as the authority writes it ("" when the authority has no such body). */
std::string AuthorityBody(PJ_CONTEXT *context, const std::string &authority,
                          const std::string &body) {
  int count = 0;
  PROJ_CELESTIAL_BODY_INFO **list =
      proj_get_celestial_body_list_from_database(context, authority.c_str(), &count);
  std::string found;
  for (int i = 0; list != nullptr && i < count; ++i) {
    if (SameIgnoringCase(Text(list[i]->name), body))
      found = Text(list[i]->name);
  }
  proj_celestial_body_list_destroy(list);
  return found;
}

// What PROJ cannot supply keeps its default: without an ellipsoid a and b stay 0, without a
// coordinate system axesKnown stays false.
BaseCandidate ReadBase(PJ_CONTEXT *context, PJ *crs) {
  BaseCandidate c;
  c.authority = Text(proj_get_id_auth_name(crs, 0));
  c.code = Text(proj_get_id_code(crs, 0));
  c.name = Text(proj_get_name(crs));
  Pj ellipsoid(proj_get_ellipsoid(context, crs));
  if (ellipsoid) {
    proj_ellipsoid_get_parameters(context, ellipsoid.get(), &c.a, &c.b, nullptr, nullptr);
    c.ellipsoidName = Text(proj_get_name(ellipsoid.get()));
  }
  Pj datum(proj_crs_get_datum(context, crs));
  if (datum) {
    c.datumName = Text(proj_get_name(datum.get()));
    c.datumAuthority = Text(proj_get_id_auth_name(datum.get(), 0));
    c.datumCode = Text(proj_get_id_code(datum.get(), 0));
  }
  Pj meridian(proj_get_prime_meridian(context, crs));
  if (meridian) {
    double longitude = 0.0, factor = 0.0;
    proj_prime_meridian_get_parameters(context, meridian.get(), &longitude, &factor, nullptr);
    // Kept in the meridian's own angular unit: the matching only asks whether it is 0, which is
    // the same in all of them.
    c.primeMeridian = longitude;
    c.primeMeridianName = Text(proj_get_name(meridian.get()));
  }
  Pj cs(proj_crs_get_coordinate_system(context, crs));
  if (cs && proj_cs_get_axis_count(context, cs.get()) == 2) {
    c.axesKnown = true;
    // Planetocentric latitudes are modelled as a spherical coordinate system, planetographic ones
    // as an ellipsoidal one, so the type of the system tells them apart.
    c.centric = proj_cs_get_type(context, cs.get()) == PJ_CS_TYPE_SPHERICAL;
    for (int i = 0; i < 2; ++i) {
      const char *direction = nullptr;
      proj_cs_get_axis_info(context, cs.get(), i, nullptr, nullptr, &direction, nullptr, nullptr,
                            nullptr, nullptr);
      if (Text(direction) == "west")
        c.west = true;
    }
  }
  return c;
}

/** The authority's polar stereographic projected CRSs and geographic CRSs of one body. */
Candidates ReadCandidates(const std::string &authority, const std::string &body) {
  ProjContext context;
  Candidates candidates;
  PROJ_CRS_LIST_PARAMETERS *parameters = proj_get_crs_list_parameters_create();
  // The parameters only borrow this array and the body's characters, so both must outlive the
  // listing call. Geodetic CRSs are asked for too, because a CRS with spherical axes does not
  // count as a geographic one.
  const PJ_TYPE types[] = {PJ_TYPE_PROJECTED_CRS, PJ_TYPE_GEOGRAPHIC_2D_CRS, PJ_TYPE_GEODETIC_CRS};
  parameters->types = types;
  parameters->typesCount = 3;
  parameters->celestial_body_name = body.c_str();
  parameters->allow_deprecated = 1;
  int count = 0;
  PROJ_CRS_INFO **list =
      proj_get_crs_info_list_from_database(context.get(), authority.c_str(), parameters, &count);
  proj_get_crs_list_parameters_destroy(parameters);
  for (int i = 0; list != nullptr && i < count; ++i) {
    const PROJ_CRS_INFO &info = *list[i];
    const std::string method = Text(info.projection_method_name);
    // Filtering on the listing's own fields spares building an object for each of the other CRSs.
    // Base CRSs are kept for IAU_2015 alone, and only current ones.
    const bool projected = info.type == PJ_TYPE_PROJECTED_CRS;
    // A deprecated projected CRS stays a candidate, after every current one.
    if ((info.deprecated && !projected) ||
        (projected && method != "Polar Stereographic (variant A)" &&
         method != "Polar Stereographic (variant B)") ||
        (!projected && authority != "IAU_2015")) {
      continue;
    }
    Pj crs(proj_create_from_database(context.get(), info.auth_name, info.code, PJ_CATEGORY_CRS, 0,
                                     nullptr));
    if (!crs)
      continue;
    if (projected) {
      ProjectedCandidate c;
      std::string why;
      if (!ReadProjectedTerms(context.get(), crs.get(), c.terms, why))
        continue;
      c.wkt2 = ProjWkt2(context.get(), crs.get());
      c.wkt1 = ProjWkt1(context.get(), crs.get());
      c.projJson = ProjJson(context.get(), crs.get());
      c.deprecated = info.deprecated != 0;
      candidates.projected.push_back(std::move(c));
    } else {
      candidates.bases.push_back(ReadBase(context.get(), crs.get()));
    }
  }
  proj_crs_info_list_destroy(list);
  // The first match is taken, so the order is the preference: where the flags differ, x goes first
  // if y is the deprecated one; otherwise the lower code goes first.
  std::sort(candidates.projected.begin(), candidates.projected.end(),
            [](const ProjectedCandidate &x, const ProjectedCandidate &y) {
              return x.deprecated != y.deprecated ? y.deprecated
                                                  : CodeLess(x.terms.code, y.terms.code);
            });
  std::sort(
      candidates.bases.begin(), candidates.bases.end(),
      [](const BaseCandidate &x, const BaseCandidate &y) { return CodeLess(x.code, y.code); });
  return candidates;
}

/** The candidates of an authority's body, read once a process. */
const Candidates &CandidatesOf(const std::string &authority, const std::string &body) {
  static std::mutex mutex;
  static std::map<std::string, Candidates> cache;
  // Held during the database read as well, so that a second thread asking for the same body waits
  // for the result instead of listing it again.
  const std::lock_guard<std::mutex> lock(mutex);
  const std::string key = authority + '\n' + body;
  auto found = cache.find(key);
  if (found == cache.end())
    found = cache.emplace(key, ReadCandidates(authority, body)).first;
  // The reference stays valid after the lock is released: std::map does not move its elements, and
  // nothing is erased or changed once it is in the cache.
  return found->second;
}

/**
 * Whether one of the authority's ellipsoids has the semi-major axis `a` in metres, the
 * axes read once a process. Every projected CRS of the authority lies on one of them, so
 * without one no projected CRS of it can be the map: a label of another body that names
 * none is then looked up in a few milliseconds, not the tens that listing the Earth's
 * thousands of CRSs takes.
 */
bool HasEllipsoidOfAxis(const std::string &authority, double a) {
  static std::mutex mutex;
  static std::map<std::string, std::set<double>> cache;
  const std::lock_guard<std::mutex> lock(mutex);
  auto found = cache.find(authority);
  if (found == cache.end()) {
    ProjContext context;
    std::set<double> axes;
    // The last argument includes deprecated ellipsoids, so that a deprecated CRS lying on one is
    // not ruled out here.
    PROJ_STRING_LIST codes =
        proj_get_codes_from_database(context.get(), authority.c_str(), PJ_TYPE_ELLIPSOID, 1);
    for (PROJ_STRING_LIST code = codes; code != nullptr && *code != nullptr; ++code) {
      Pj ellipsoid(proj_create_from_database(context.get(), authority.c_str(), *code,
                                             PJ_CATEGORY_ELLIPSOID, 0, nullptr));
      double axis = 0.0;
      if (ellipsoid && proj_ellipsoid_get_parameters(context.get(), ellipsoid.get(), &axis, nullptr,
                                                     nullptr, nullptr))
        axes.insert(axis);
    }
    proj_string_list_destroy(codes);
    found = cache.emplace(authority, std::move(axes)).first;
  }
  // An exact lookup of the double: 6378137 is found through WGS 84, while a value differing in its
  // last bit is not.
  return found->second.count(a) != 0;
}

// Whole turns do not count: -45 and 315 differ by -360, whose remainder is 0, so they are the same
// meridian.
bool SameLongitude(double a, double b) {
  return std::fmod(a - b, 360.0) == 0.0;
}

// On a sphere both latitude types give the same number, so only the longitude direction has to
// agree; on an ellipsoid both must.
bool SameConventions(const MapDefinition &map, bool centric, bool west) {
  return (map.a == map.b || centric == map.planetocentric) && west == map.positiveWest;
}

// A full match means that the same coordinates come out for the same point, so a single differing
// term, an unknown axis or an extra parameter rejects the candidate.
bool IsTheMap(const MapDefinition &map, const ProjectedTerms &t) {
  if (map.unit->metres != 1.0 || t.unitMetres != 1.0 || !t.axesEastNorth || !t.baseAxesKnown)
    return false;
  if (t.a != map.a || t.b != map.b || t.primeMeridian != 0.0 || !t.anglesInDegrees ||
      !t.otherParameter.empty() || t.falseEasting != 0.0 || t.falseNorthing != 0.0) {
    return false;
  }
  if (!SameConventions(map, t.baseCentric, t.baseWest) ||
      !SameLongitude(map.centerEast, t.centerLongitude)) {
    return false;
  }
  if (map.variantA) {
    // The scale must be 1 as well: the universal polar stereographic CRSs use this method with
    // 0.994 and are a different map.
    return t.methodCode == 9810 && t.hasLatitudeOfOrigin &&
           t.latitudeOfOrigin == (map.north ? 90.0 : -90.0) && t.scale == 1.0;
  }
  // The sign carries the hemisphere: -71 matches EPSG:3031 and 70 matches EPSG:3413, each with its
  // own center meridian.
  return t.methodCode == 9829 && t.hasStandardParallel && t.standardParallel == map.trueScale;
}

}  // namespace

std::string WktId(const std::string &authority, const std::string &code) {
  // Digits alone are written bare; any other code, an empty one included, is quoted.
  const bool numeric = !code.empty() && std::all_of(code.begin(), code.end(),
                                                    [](char c) { return c >= '0' && c <= '9'; });
  const std::string quotedCode = numeric ? code : "\"" + WktQuoted(code) + "\"";
  // "IAU_2015" is split into the authority "IAU" and its version, the four characters after the
  // underscore.
  if (authority.size() == 8 && authority.compare(0, 4, "IAU_") == 0)
    return "ID[\"IAU\"," + quotedCode + "," + authority.substr(4) + "]";
  return "ID[\"" + WktQuoted(authority) + "\"," + quotedCode + "]";
}

DatabaseMatch MatchInDatabase(const MapDefinition &map) {
  DatabaseMatch match;
  std::vector<std::string> authorities;
  std::string body;
  // A map named "Earth" is looked up in EPSG first and then in IAU_2015. One without a body goes
  // to EPSG only, as there is no name to find in the other.
  if (map.body.empty() || SameIgnoringCase(map.body, "Earth")) {
    authorities.push_back("EPSG");
    body = "Earth";
  }
  if (!map.body.empty())
    authorities.push_back("IAU_2015");

  for (const std::string &authority : authorities) {
    // EPSG is searched for a projected CRS alone, which needs the radii in metres and the
    // semi-major axis of one of its ellipsoids.
    if (authority == "EPSG" && (map.unit->metres != 1.0 || !HasEllipsoidOfAxis(authority, map.a)))
      continue;
    std::string name = body;
    if (authority == "IAU_2015") {
      ProjContext context;
      name = AuthorityBody(context.get(), authority, map.body);
      if (name.empty())
        continue;
    }
    const Candidates &candidates = CandidatesOf(authority, name);
    for (const ProjectedCandidate &c : candidates.projected) {
      if (IsTheMap(map, c.terms)) {
        match.level = DatabaseMatch::Projected;
        match.authority = c.terms.authority;
        match.code = c.terms.code;
        match.name = c.terms.name;
        match.wkt2 = c.wkt2;
        match.wkt1 = c.wkt1;
        match.projJson = c.projJson;
        match.deprecated = c.deprecated;
        return match;
      }
    }
    if (authority != "IAU_2015")
      continue;
    // No map of its own: the base CRS with the label's axes, else the datum.
    const double metres = map.unit->metres;
    // Radii in kilometres rule out a projected CRS but not a base: they are converted to metres
    // here, and the products must equal the database's axes exactly.
    for (const BaseCandidate &c : candidates.bases) {
      if (c.a != map.a * metres || c.b != map.b * metres || c.primeMeridian != 0.0)
        continue;
      // Matching axes make a base CRS, which also replaces a datum noted earlier. Otherwise the
      // first record with a datum code is noted, and later ones cannot displace it.
      if (c.axesKnown && SameConventions(map, c.centric, c.west)) {
        match.level = DatabaseMatch::Base;
        match.baseCentric = c.centric;
        match.authority = c.authority;
        match.code = c.code;
        match.name = c.name;
      } else if (match.level == DatabaseMatch::None && !c.datumCode.empty()) {
        match.level = DatabaseMatch::Datum;
      } else {
        continue;
      }
      match.datumName = c.datumName;
      match.datumAuthority = c.datumAuthority;
      match.datumCode = c.datumCode;
      match.ellipsoidName = c.ellipsoidName;
      match.primeMeridianName = c.primeMeridianName;
      // A base CRS ends the search; after a datum the loop goes on, since a later code may still
      // have the label's axes.
      if (match.level == DatabaseMatch::Base)
        return match;
    }
    if (match.level != DatabaseMatch::None)
      return match;
  }
  return match;
}

}  // namespace Varn::Crs
