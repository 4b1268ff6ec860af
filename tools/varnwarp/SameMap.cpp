/*
 * Decides in two stages whether two WKT coordinate systems describe one map. GDAL's own comparison
 * comes first; if it finds a difference, the axes and linear units are compared as numbers and the
 * PROJ strings term by term. The difference text is written only when the answer is false.
 */
#include "SameMap.h"

#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>

#include <cpl_conv.h>
#include <ogr_spatialref.h>

namespace varnwarp {

namespace {

// Gives an empty string when the export fails; the text GDAL allocates is freed either way.
std::string Proj4(const OGRSpatialReference &srs) {
  char *text = nullptr;
  std::string proj;
  if (srs.exportToProj4(&text) == OGRERR_NONE && text != nullptr)
    proj = text;
  CPLFree(text);
  return proj;
}

// The PROJ string's "+key=value" terms, without those of the ellipsoid (compared apart).
std::map<std::string, std::string> Terms(const std::string &proj) {
  static const char *const kEllipsoid[] = {"a",     "b",       "rf",      "f",    "R",     "ellps",
                                           "datum", "towgs84", "no_defs", "type", "wktext"};
  std::map<std::string, std::string> terms;
  std::istringstream words(proj);
  std::string word;
  while (words >> word) {
    if (word.empty() || word[0] != '+')
      continue;
    // "+lon_0=180" gives key "lon_0" and value "180"; a bare flag such as "+south" gets an empty
    // value.
    const std::size_t equals = word.find('=');
    const std::string key =
        word.substr(1, equals == std::string::npos ? std::string::npos : equals - 1);
    bool ellipsoid = false;
    for (const char *name : kEllipsoid)
      ellipsoid = ellipsoid || key == name;
    if (!ellipsoid)
      terms[key] = equals == std::string::npos ? std::string() : word.substr(equals + 1);
  }
  // Terms PROJ takes as 0 when absent.
  for (const char *zero : {"x_0", "y_0"})
    terms.emplace(zero, "0");
  // The map is sorted by key, which lets SameMap walk two of them in step.
  return terms;
}

// Relative for large numbers, absolute below 1: at 1e-9 an axis of 6378137 m may differ by about 6
// mm.
bool Near(double x, double y, double tolerance) {
  return std::fabs(x - y) <= tolerance * std::fmax(1.0, std::fmax(std::fabs(x), std::fabs(y)));
}

bool SameTerm(const std::string &key, const std::string &x, const std::string &y) {
  if (x == y)
    return true;
  char *endX = nullptr, *endY = nullptr;
  const double u = std::strtod(x.c_str(), &endX), v = std::strtod(y.c_str(), &endY);
  // Both texts must be numbers to the last character. Empty ones are refused explicitly, since
  // strtod would read them as 0 and stop at the terminator, as after a full parse.
  if (x.empty() || y.empty() || *endX != '\0' || *endY != '\0')
    return false;
  // 180 and -180 differ by 360, whose remainder is 0, so they name the same meridian.
  if (key == "lon_0") {
    const double turn = std::remainder(u - v, 360.0);
    return std::fabs(turn) <= 1e-9 * 360.0;
  }
  return Near(u, v, 1e-9);
}

bool SameAxes(const OGRSpatialReference &x, const OGRSpatialReference &y) {
  // GDAL returns a default axis when it finds none, so the error codes must be checked along with
  // the values.
  OGRErr e1 = OGRERR_NONE, e2 = OGRERR_NONE, e3 = OGRERR_NONE, e4 = OGRERR_NONE;
  const double ax = x.GetSemiMajor(&e1), bx = x.GetSemiMinor(&e2);
  const double ay = y.GetSemiMajor(&e3), by = y.GetSemiMinor(&e4);
  return e1 == OGRERR_NONE && e2 == OGRERR_NONE && e3 == OGRERR_NONE && e4 == OGRERR_NONE &&
         Near(ax, ay, 1e-9) && Near(bx, by, 1e-9);
}

std::string Described(const OGRSpatialReference &srs, const std::string &proj) {
  const char *name = srs.GetName();
  return std::string("\"") + (name != nullptr ? name : "unnamed") + "\" (" +
         (proj.empty() ? std::string("no PROJ string") : proj) + ")";
}

}  // namespace

bool SameMap(const std::string &inputWkt, const std::string &labelWkt, std::string &difference) {
  OGRSpatialReference input, label;
  if (input.importFromWkt(inputWkt.c_str()) != OGRERR_NONE ||
      label.importFromWkt(labelWkt.c_str()) != OGRERR_NONE) {
    difference = "its CRS cannot be read";
    return false;
  }
  if (input.IsSame(&label) != 0)
    return true;
  const std::string inputProj = Proj4(input), labelProj = Proj4(label);
  // Empty strings are ruled out because two failed exports would yield identical terms and pass as
  // the same map.
  if (input.IsProjected() != 0 && !inputProj.empty() && !labelProj.empty() &&
      SameAxes(input, label) &&
      std::fabs(input.GetLinearUnits() - label.GetLinearUnits()) <=
          1e-12 * label.GetLinearUnits()) {
    const auto x = Terms(inputProj), y = Terms(labelProj);
    // Equal sizes keep j from running past the end of y in the loop.
    bool same = x.size() == y.size();
    for (auto i = x.begin(), j = y.begin(); same && i != x.end(); ++i, ++j)
      same = i->first == j->first && SameTerm(i->first, i->second, j->second);
    if (same)
      return true;
  }
  difference = "its CRS " + Described(input, inputProj) + " is not the label's map " +
               Described(label, labelProj);
  return false;
}

}  // namespace varnwarp
