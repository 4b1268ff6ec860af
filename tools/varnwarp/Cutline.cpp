/*
 * Reads the polygons of a vector file and blanks the output pixels whose centres lie outside them.
 * Read and ReadGround both go through ReadWith, where Carrier turns each ring into short edges in
 * output units, stored per polygon from lower to upper end; Mask then tests pixel centres against
 * them by counting crossings. A projected cutline from ReadGround works the other way round: its
 * edges stay on their own map, sorted into bands of y, and MaskOnMap takes the pixel centres
 * there. RepeatEvery has to run before Mask for its copies to count, and does nothing for such a
 * projected cutline.
 */
#include "Cutline.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <stdexcept>

#include <cpl_error.h>
#include <gdal_priv.h>
#include <ogr_geometry.h>
#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>

#include "Angles.h"

namespace varnwarp {

namespace {

// Densify looks at a piece's middle alone, and an S-shaped curve can cross its chord just there
// and pass as straight. Cutting the edge in four first puts the tests at 1/8, 3/8, 5/8 and 7/8 of
// it.
constexpr int kFirstPieces = 4;          // every edge is cut at least into these
constexpr int kMostHalvings = 20;        // and each piece halved at most this often
constexpr std::size_t kMostEdges = 1e7;  // the carried polygons' edges, at most

// Returns ": message", ready to append to an error text, or an empty string when GDAL has nothing
// to report. The last error outlives the call that raised it, so Carrier and ReadWith reset it
// before the call they report on.
std::string GdalMessage() {
  const char *message = CPLGetLastErrorMsg();
  return message != nullptr && *message != '\0' ? std::string(": ") + message : std::string();
}

struct Point {
  double x, y;
};

// Carries the file's polygons into the output's coordinates, densifying their edges.
class Carrier {
 public:
  // Path and the output function are held by reference, so both must outlive the carrier. The two
  // early returns leave the transform null, the scale at 1 and the prime meridian at 0, so that
  // Carry hands the file's coordinates to toOutput unchanged.
  Carrier(const std::string &path, const OGRSpatialReference *srs, const Cutline::ToOutput &to,
          double tolerance, bool keepProjected = false)
      : path(path), toOutput(to), tolerance(tolerance) {
    if (srs == nullptr || srs->IsEmpty())
      return;  // the body's latitude and longitude already
    if (!srs->IsGeographic() && !srs->IsProjected())
      throw std::runtime_error("the CRS of the cutline [" + path +
                               "] is neither geographic nor projected: its coordinates cannot be "
                               "taken to latitude and longitude");
    if (keepProjected && srs->IsProjected())
      return;  // its own map's coordinates, as they are
    // The cutline's own geographic CRS, longitude first: no datum change, its own body.
    geographic.CopyGeogCSFrom(srs);
    geographic.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    // GetAngularUnits gives radians per unit, so this is degrees per unit: 1 for a CRS in degrees,
    // 0.9 for one in grads (pi/200 * 180/pi).
    toDegrees = geographic.GetAngularUnits() * 180.0 / Varn::kPi;
    // Its longitudes count from its own prime meridian (+pm=paris), the body's from the body's.
    primeMeridian = geographic.GetPrimeMeridian();
    CPLErrorReset();
    transform.reset(OGRCreateCoordinateTransformation(srs, &geographic));
    if (!transform)
      throw std::runtime_error("the CRS of the cutline [" + path +
                               "] cannot be taken to latitude and longitude" + GdalMessage());
  }

  // One polygon's rings as edges in output units.
  std::vector<Cutline::Edge> Polygon(const OGRPolygon &polygon) {
    std::vector<Cutline::Edge> edges;
    // Outer ring and holes go into one list. The odd-even count over that list is what makes a
    // hole a hole, so a polygon's rings must not be split into separate lists.
    for (const OGRLinearRing *ring : polygon) {
      const int n = ring->getNumPoints();
      if (n < 3)
        continue;
      for (int i = 0; i < n; ++i) {
        const int j = i + 1 < n ? i + 1 : 0;  // the ring closes, repeated point or not
        const Point a{ring->getX(i), ring->getY(i)}, b{ring->getX(j), ring->getY(j)};
        // Drops the closing edge of a ring that repeats its first point, and any other repeated
        // neighbouring points, which would give edges without length.
        if (a.x == b.x && a.y == b.y)
          continue;
        for (int k = 0; k < kFirstPieces; ++k) {
          const double s = static_cast<double>(k) / kFirstPieces;
          const double t = static_cast<double>(k + 1) / kFirstPieces;
          const Point p{a.x + s * (b.x - a.x), a.y + s * (b.y - a.y)};
          // The last piece ends on b itself, since a + 1 * (b - a) may differ from b in its last
          // digits. The next edge starts from b, and a gap between them could make a row cross the
          // ring an odd number of times.
          const Point q{
              k + 1 == kFirstPieces ? b : Point{a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)}};
          Densify(p, Carry(p), q, Carry(q), 0, edges);
        }
      }
    }
    return edges;
  }

 private:
  // A point of the file into the output's coordinates.
  Point Carry(Point p) {
    // Scales to degrees before adding the prime meridian, which is in degrees already. The checks
    // run in order: toOutput sees finite values alone, and what it writes back in place is tested
    // again. A failure raises an error with the point in the file's own coordinates, so that it
    // can be found there.
    Point out = p;
    bool ok = true;
    if (transform)
      ok = transform->Transform(1, &out.x, &out.y) != 0;
    out.x = out.x * toDegrees + primeMeridian;
    out.y *= toDegrees;
    ok = ok && std::isfinite(out.x) && std::isfinite(out.y) && toOutput(out.x, out.y) &&
         std::isfinite(out.x) && std::isfinite(out.y);
    if (!ok) {
      char text[120];
      std::snprintf(text, sizeof text, "(%.10g, %.10g)", p.x, p.y);
      throw std::runtime_error("the point " + std::string(text) + " of the cutline [" + path +
                               "] has no place on the output's grid");
    }
    return out;
  }

  // The edge a..b (file coordinates; A, B in output units) as output edges, halved while its
  // middle lies farther than the tolerance from the chord A B.
  void Densify(Point a, Point ca, Point b, Point cb, int halvings,
               std::vector<Cutline::Edge> &edges) {
    // The middle is taken in file coordinates, where the edge is straight, and then carried. Both
    // carried ends come in as arguments, so each level transforms one new point.
    const Point m{0.5 * (a.x + b.x), 0.5 * (a.y + b.y)};
    const Point cm = Carry(m);
    const double dx = cb.x - ca.x, dy = cb.y - ca.y, length = std::hypot(dx, dy);
    // The cross product over the chord's length is the distance from the chord's line: for a chord
    // (0, 0) to (10, 0) and a middle at (5, 2) it is |10 * 2 - 0 * 5| / 10 = 2. When both ends
    // land on the same place there is no line, and the distance to that place is used.
    const double off = length > 0.0 ? std::fabs(dx * (cm.y - ca.y) - dy * (cm.x - ca.x)) / length
                                    : std::hypot(cm.x - ca.x, cm.y - ca.y);
    // The limit on halvings ends the recursion where the carried edge jumps and no halving brings
    // the middle near the chord.
    if (off > tolerance && halvings < kMostHalvings) {
      Densify(a, ca, m, cm, halvings + 1, edges);
      Densify(m, cm, b, cb, halvings + 1, edges);
      return;
    }
    // The middle is already carried, so an accepted piece is stored as two edges through it. An
    // edge of the file thus gives at least 8 output edges.
    Add(ca, cm, edges);
    Add(cm, cb, edges);
  }

  void Add(Point a, Point b, std::vector<Cutline::Edge> &edges) {
    // The count runs over all polygons this carrier takes, not one at a time, and is checked
    // before the edge is stored, so memory stays bounded.
    if (++count > kMostEdges)
      throw std::runtime_error("the cutline [" + path + "] needs more than 1e7 edges on the map");
    // The crossing tests need y0 <= y1. Turning the edge round loses the ring's direction, which
    // the odd-even count does not use. Horizontal edges are stored too: they count in the bounding
    // box and are passed over when testing.
    if (a.y > b.y)
      std::swap(a, b);
    edges.push_back({a.x, a.y, b.x, b.y});
  }

  const std::string &path;
  const Cutline::ToOutput &toOutput;
  double tolerance;
  OGRSpatialReference geographic;
  std::unique_ptr<OGRCoordinateTransformation> transform;
  double toDegrees = 1.0;
  double primeMeridian = 0.0;  // degrees east of the body's
  std::size_t count = 0;
};

// The polygons of a geometry, curved ones through their linear approximation.
void CollectPolygons(const OGRGeometry &geometry, std::vector<const OGRPolygon *> &out,
                     std::vector<std::unique_ptr<OGRGeometry>> &keep, const std::string &where) {
  // Empty geometries leave before the type check, so an empty point or line is passed over and not
  // refused.
  if (geometry.IsEmpty())
    return;
  if (geometry.hasCurveGeometry()) {
    // The linear copy is owned by keep while out holds plain pointers into it, so keep must live
    // as long as out is used. The other pointers lead into the feature's own geometry.
    keep.emplace_back(geometry.getLinearGeometry());
    if (keep.back())
      CollectPolygons(*keep.back(), out, keep, where);
    return;
  }
  // Flattening drops the Z and M variants of the type, so that polygons with heights take the same
  // branch.
  switch (wkbFlatten(geometry.getGeometryType())) {
    case wkbPolygon:
      out.push_back(geometry.toPolygon());
      return;
    case wkbMultiPolygon:
    case wkbGeometryCollection:
      for (const OGRGeometry *part : *geometry.toGeometryCollection())
        CollectPolygons(*part, out, keep, where);
      return;
    default:
      throw std::runtime_error(where + " is a " + geometry.getGeometryName() +
                               "; a cutline takes polygons");
  }
}

}  // namespace

Cutline Cutline::Read(const std::string &path, const ToOutput &toOutput, double tolerance) {
  return ReadWith(path, toOutput, tolerance, false);
}

// A projected cutline kept on its own map for a latitude-longitude output: its CRS and its
// geographic one (the pixel centres' coordinates), and its edges in bands of y, each band
// holding every edge that reaches it, ordered by polygon.
struct Cutline::OnMap {
  std::string projectedWkt, geographicWkt;
  double primeMeridian = 0.0;  // the geographic CRS's, degrees east of the body's
  double minY = 0.0, bandHeight = 1.0;
  std::vector<std::vector<std::pair<std::size_t, Edge>>> bands;

  // Whether (x, y) lies inside a polygon: an odd number of its edges cross y to its left (the
  // same half-open rule as on a row of pixel centres).
  bool Inside(double x, double y) const {
    // With minY 100 and bands 10 high, y = 125 falls in band 2. The test is written as a negation
    // so that a NaN is outside as well. A y at the very top gives the index one past the last band
    // and is outside, in keeping with the half-open rule.
    const double at = std::floor((y - minY) / bandHeight);
    if (!(at >= 0.0 && at < static_cast<double>(bands.size())))
      return false;
    const auto &edges = bands[static_cast<std::size_t>(at)];
    bool odd = false;
    for (std::size_t k = 0; k < edges.size(); ++k) {
      const Edge &e = edges[k].second;
      // The first two conditions imply y0 < y1, so the division is never by zero.
      if (e.y0 <= y && y < e.y1 && e.x0 + (y - e.y0) * (e.x1 - e.x0) / (e.y1 - e.y0) <= x)
        odd = !odd;
      // The band lists its edges polygon by polygon, so a change of number ends one polygon's
      // count. Without the reset, two overlapping polygons would cancel each other where they
      // overlap.
      if (k + 1 == edges.size() || edges[k + 1].first != edges[k].first) {
        if (odd)
          return true;
        odd = false;
      }
    }
    return false;
  }
};

Cutline Cutline::ReadGround(const std::string &path) {
  // Straight edges stay straight: no piece is ever halved.
  const ToOutput same = [](double &, double &latitude) { return std::fabs(latitude) <= 90.0; };
  return ReadWith(path, same, HUGE_VAL, true);
}

// A polygon from 170 to 190 on a -180 to 180 grid gives first = ceil(-370 / 360) = -1 and last =
// floor(10 / 360) = 0: one copy, from -190 to -170, besides the original.
void Cutline::RepeatEvery(double period, double minX, double maxX) {
  if (projected)
    return;  // a centre's longitude goes to the map whatever its turn
  // Copies are gathered apart and appended after the loop: growing polygons while walking it would
  // invalidate the loop's references. It also leaves the cutline unchanged when a later polygon is
  // refused.
  std::vector<std::vector<Edge>> copies;
  for (const std::vector<Edge> &edges : polygons) {
    double west = HUGE_VAL, east = -HUGE_VAL;
    for (const Edge &e : edges) {
      west = std::min({west, e.x0, e.x1});
      east = std::max({east, e.x0, e.x1});
    }
    const double first = std::ceil((minX - east) / period),
                 last = std::floor((maxX - west) / period);
    // The number of places is last - first + 1, so a difference of 63 is the largest whole one
    // that passes. The negation refuses a NaN too.
    if (!(last - first < kMostCopies)) {
      char text[300];
      std::snprintf(text, sizeof text,
                    "a polygon from longitude %.10g to %.10g, on the output's %.10g to %.10g, "
                    "would be repeated %.3g times a turn apart (at most %d): give its "
                    "longitudes within a turn or two of the output's",
                    west, east, minX, maxX, last - first + 1.0, kMostCopies);
      throw std::runtime_error(text);
    }
    for (double k = first; k <= last; k += 1.0) {
      if (k == 0.0)
        continue;
      std::vector<Edge> moved = edges;
      for (Edge &e : moved) {
        e.x0 += k * period;
        e.x1 += k * period;
      }
      copies.push_back(std::move(moved));
    }
  }
  for (std::vector<Edge> &moved : copies) {
    for (const Edge &e : moved) {
      box[0] = std::min({box[0], e.x0, e.x1});
      box[1] = std::max({box[1], e.x0, e.x1});
    }
    polygons.push_back(std::move(moved));
  }
}

Cutline Cutline::ReadWith(const std::string &path, const ToOutput &toOutput, double tolerance,
                          bool keepProjected) {
  CPLErrorReset();
  GDALDatasetUniquePtr dataset(GDALDataset::FromHandle(
      GDALOpenEx(path.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, nullptr, nullptr, nullptr)));
  if (!dataset)
    throw std::runtime_error("cannot open the cutline [" + path + "] as vector data" +
                             GdalMessage());
  if (dataset->GetLayerCount() < 1)
    throw std::runtime_error("the cutline [" + path + "] has no layer");
  OGRLayer *layer = dataset->GetLayer(0);
  const OGRSpatialReference *srs = layer->GetSpatialRef();
  // The same condition under which Carrier leaves projected coordinates alone; the two must agree,
  // or edges on the map would be treated as degrees.
  const bool onMap = keepProjected && srs != nullptr && !srs->IsEmpty() && srs->IsProjected();
  const ToOutput asItIs = [](double &, double &) { return true; };
  // Both choices are named objects of the same type, so the carrier's reference binds to one that
  // lives through this function and not to a temporary.
  Carrier carrier(path, srs, onMap ? asItIs : toOutput, tolerance, keepProjected);
  Cutline cutline;
  layer->ResetReading();
  for (const auto &feature : *layer) {
    const OGRGeometry *geometry = feature->GetGeometryRef();
    if (geometry == nullptr)
      continue;
    // Both vectors live for one feature, whose geometry the pointers lead into; the polygons have
    // to be turned into edges before the loop moves on.
    std::vector<const OGRPolygon *> polygons;
    std::vector<std::unique_ptr<OGRGeometry>> keep;
    CollectPolygons(
        *geometry, polygons, keep,
        "feature " + std::to_string(feature->GetFID()) + " of the cutline [" + path + "]");
    for (const OGRPolygon *polygon : polygons) {
      std::vector<Edge> edges = carrier.Polygon(*polygon);
      if (!edges.empty())
        cutline.polygons.push_back(std::move(edges));
    }
  }
  if (cutline.polygons.empty())
    throw std::runtime_error("the cutline [" + path + "] holds no polygon");
  double *box = cutline.box;
  box[0] = box[2] = HUGE_VAL;
  box[1] = box[3] = -HUGE_VAL;
  std::size_t edgeCount = 0;
  for (const auto &edges : cutline.polygons) {
    edgeCount += edges.size();
    for (const Edge &e : edges) {
      box[0] = std::min({box[0], e.x0, e.x1});
      box[1] = std::max({box[1], e.x0, e.x1});
      box[2] = std::min(box[2], e.y0);
      box[3] = std::max(box[3], e.y1);
    }
  }
  if (onMap) {
    auto map = std::make_shared<OnMap>();
    char *wkt = nullptr;
    // The two CRSs are kept as text because MaskOnMap builds its own objects from it on each call.
    // GDAL allocates the string, hence CPLFree.
    srs->exportToWkt(&wkt);
    map->projectedWkt = wkt != nullptr ? wkt : "";
    CPLFree(wkt);
    OGRSpatialReference geographic;
    geographic.CopyGeogCSFrom(srs);
    wkt = nullptr;
    geographic.exportToWkt(&wkt);
    map->geographicWkt = wkt != nullptr ? wkt : "";
    CPLFree(wkt);
    map->primeMeridian = geographic.GetPrimeMeridian();
    // About as many bands as edges a band, each edge in every band it reaches.
    const std::size_t count = std::max<std::size_t>(
        1, std::min<std::size_t>(
               4096, static_cast<std::size_t>(std::sqrt(static_cast<double>(edgeCount)))));
    map->minY = box[2];
    // The floor on the height keeps the divisions below defined when all edges lie at one y.
    // Otherwise 10000 edges over a height of 500000 give 100 bands of 5000.
    map->bandHeight = std::max((box[3] - box[2]) / static_cast<double>(count), 1e-300);
    map->bands.resize(count);
    // Going through the polygons in order keeps each band's entries grouped by polygon, which
    // Inside relies on.
    for (std::size_t p = 0; p < cutline.polygons.size(); ++p) {
      for (const Edge &e : cutline.polygons[p]) {
        if (!(e.y0 < e.y1))
          continue;
        // The same formula as in Inside, so an edge is listed in whichever band a y within its
        // span is looked up in. An edge ending at the top of the box gives an index equal to
        // count, which the loop limits to the last band.
        const double first = std::floor((e.y0 - map->minY) / map->bandHeight);
        const double last = std::floor((e.y1 - map->minY) / map->bandHeight);
        for (double b = std::max(first, 0.0); b <= std::min(last, static_cast<double>(count) - 1.0);
             b += 1.0)
          map->bands[static_cast<std::size_t>(b)].emplace_back(p, e);
      }
    }
    cutline.projected = std::move(map);
    // Anywhere on the body, as far as the grid's box goes.
    box[0] = -HUGE_VAL;
    box[1] = HUGE_VAL;
    box[2] = -90.0;
    box[3] = 90.0;
  }
  return cutline;
}

bool Cutline::Misses(const Grid &grid, const Tile &tile) const {
  if (projected)
    return false;
  // These are the tile's outer pixel edges, with row y0 at the top. Boxes that merely touch do not
  // count as a miss, so the answer errs towards running Mask.
  const double x0 = grid.EdgeX(static_cast<double>(tile.x0));
  const double x1 = grid.EdgeX(static_cast<double>(tile.x0 + tile.width));
  const double y1 = grid.EdgeY(static_cast<double>(tile.y0));
  const double y0 = grid.EdgeY(static_cast<double>(tile.y0 + tile.height));
  return x1 < box[0] || x0 > box[1] || y1 < box[2] || y0 > box[3];
}

void Cutline::MaskOnMap(const Grid &grid, const Tile &tile, std::vector<double> &values) const {
  const std::size_t w = static_cast<std::size_t>(tile.width);
  const std::size_t plane = w * static_cast<std::size_t>(tile.height);
  if (plane == 0)
    return;
  const std::size_t planes = values.size() / plane;
  // A transformation of this call's own: PROJ's are not to be shared between threads.
  OGRSpatialReference from, to;
  from.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  to.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  std::unique_ptr<OGRCoordinateTransformation> transform;
  if (from.importFromWkt(projected->geographicWkt.c_str()) == OGRERR_NONE &&
      to.importFromWkt(projected->projectedWkt.c_str()) == OGRERR_NONE)
    transform.reset(OGRCreateCoordinateTransformation(&from, &to));
  if (!transform)
    throw std::runtime_error("the cutline's map cannot take the output's pixel centres" +
                             GdalMessage());
  // Degrees into the geographic CRS's units, the reverse of Carrier's scaling. The prime meridian
  // is therefore subtracted first, while still in degrees: with one at 2.5, longitude 5 becomes
  // 2.5, which Carry would take back to 5.
  const double toUnits = Varn::kPi / 180.0 / from.GetAngularUnits();
  std::vector<double> x(w), y(w);
  std::vector<int> ok(w);
  for (int j = 0; j < tile.height; ++j) {
    for (std::size_t i = 0; i < w; ++i) {
      x[i] = (grid.CenterX(static_cast<double>(tile.x0) + static_cast<double>(i)) -
              projected->primeMeridian) *
             toUnits;
      y[i] = grid.CenterY(static_cast<double>(tile.y0 + j)) * toUnits;
    }
    transform->Transform(static_cast<int>(w), x.data(), y.data(), nullptr, ok.data());
    for (std::size_t i = 0; i < w; ++i) {
      // A centre that PROJ cannot place on the map counts as outside and becomes NaN, whereas a
      // cutline point without a place stops the reading with an error.
      if (ok[i] != 0 && std::isfinite(x[i]) && std::isfinite(y[i]) && projected->Inside(x[i], y[i]))
        continue;
      for (std::size_t p = 0; p < planes; ++p)
        values[p * plane + static_cast<std::size_t>(j) * w + i] = NAN;
    }
  }
}

void Cutline::Mask(const Grid &grid, const Tile &tile, std::vector<double> &values) const {
  if (projected) {
    MaskOnMap(grid, tile, values);
    return;
  }
  const std::size_t w = static_cast<std::size_t>(tile.width);
  const std::size_t plane = w * static_cast<std::size_t>(tile.height);
  if (plane == 0)
    return;
  const std::size_t planes = values.size() / plane;
  // The edges that reach the tile's rows, polygon by polygon.
  const double top = grid.CenterY(static_cast<double>(tile.y0));
  const double bottom = grid.CenterY(static_cast<double>(tile.y0 + tile.height - 1));
  // One list per polygon, since crossings are paired within a polygon; in a common list,
  // overlapping polygons would break up each other's spans.
  std::vector<std::vector<Edge>> near(polygons.size());
  for (std::size_t p = 0; p < polygons.size(); ++p) {
    for (const Edge &e : polygons[p]) {
      if (e.y1 >= bottom && e.y0 <= top && e.y0 < e.y1)
        near[p].push_back(e);
    }
  }
  std::vector<char> inside(w);
  std::vector<double> crossings;
  for (int j = 0; j < tile.height; ++j) {
    const double y = grid.CenterY(static_cast<double>(tile.y0 + j));
    std::fill(inside.begin(), inside.end(), 0);
    for (const std::vector<Edge> &edges : near) {
      crossings.clear();
      for (const Edge &e : edges) {
        // The upper end is left out so that a vertex lying exactly on the row counts once: of
        // edges from 0 to 5 and from 5 to 9, y = 5 crosses the second alone. At a peak neither
        // edge counts and at a low point both do, which keeps the crossings of a closed ring even.
        if (e.y0 <= y && y < e.y1)
          crossings.push_back(e.x0 + (y - e.y0) * (e.x1 - e.x0) / (e.y1 - e.y0));
      }
      std::sort(crossings.begin(), crossings.end());
      for (std::size_t k = 0; k + 1 < crossings.size(); k += 2) {
        // Columns whose centre minX + (i + 1/2) pixelWidth lies in [left, right).
        const double first = std::ceil((crossings[k] - grid.minX) / grid.pixelWidth - 0.5);
        // With minX 0, pixelWidth 10 and crossings at 12 and 35, first = ceil(0.7) = 1 and last =
        // ceil(3.0) - 1 = 2: the centres 15 and 25 are inside, and 35, exactly on the right edge,
        // is not.
        const double last = std::ceil((crossings[k + 1] - grid.minX) / grid.pixelWidth - 0.5) - 1;
        // Grid columns become tile columns, limited to the tile's width. They stay doubles until
        // after the limits, since a crossing far off the grid could exceed an integer's range; a
        // span beside the tile gives from > to and marks nothing.
        const double from = std::max(first - static_cast<double>(tile.x0), 0.0);
        const double to = std::min(last - static_cast<double>(tile.x0), static_cast<double>(w) - 1);
        for (double i = from; i <= to; i += 1.0)
          inside[static_cast<std::size_t>(i)] = 1;
      }
    }
    // The row's flags are the union over all polygons, so values are blanked once the last polygon
    // is done, in each plane alike.
    for (std::size_t p = 0; p < planes; ++p) {
      double *row = values.data() + p * plane + static_cast<std::size_t>(j) * w;
      for (std::size_t i = 0; i < w; ++i) {
        if (inside[i] == 0)
          row[i] = NAN;
      }
    }
  }
}

}  // namespace varnwarp
