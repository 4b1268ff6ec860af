/*
 * Turns a projection's latitude and longitude range into graticule lines in projected x and y.
 * FindAspect tells which poles project to a single point, and Sample needs that answer to leave
 * out their parallels and to choose the direction of the meridians. Sample checks the range, gets
 * a step from Interval and the line values from Multiples, and has Trace project each line into
 * pieces. The projection is shared working state: both entry points leave it set to the last point
 * they tried. Ranges that cannot be divided raise an exception.
 */
#include "Lines.h"

#include <cmath>
#include <string>

#include "vException.h"

namespace varnproj::graticule {

namespace {

constexpr int kSamples = 720;  // segments per line
// Limits on the intervals that Interval aims for; the range's own bounds may add lines beyond the
// multiples.
constexpr int kMostParallels = 8, kMostMeridians = 12;
// Room for the round values and both bounds; Multiples refuses beyond it.
constexpr int kMostValues = 64;

[[noreturn]] void Refuse(const std::string &text, int line) {
  throw Varn::vException::Message(Varn::vException::Conversion, text, "Graticule", line);
}

// 17 significant digits identify a double exactly, so a message shows the very value refused.
std::string Text(double v) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.17g", v);
  return buffer;
}

// The points of the line from (lat0, lon0) to (lat1, lon1), cut where a point
// does not project to a finite x and y.
std::vector<Piece> Trace(Varn::Projection &p, double lat0, double lon0, double lat1, double lon1) {
  std::vector<Piece> pieces;
  // True while the previous sample projected; a failed sample lifts it, and the next good one
  // starts a new piece. A lone good sample makes a piece of one point.
  bool pen = false;
  for (int i = 0; i <= kSamples; ++i) {
    const double s = static_cast<double>(i) / kSamples;
    // The last sample lands on the end exactly, whatever the rounding.
    const double lat = i == kSamples ? lat1 : lat0 + (lat1 - lat0) * s;
    const double lon = i == kSamples ? lon1 : lon0 + (lon1 - lon0) * s;
    p.SetGround(lat, lon);
    const double x = p.XCoord(), y = p.YCoord();
    if (!p.IsGood() || !std::isfinite(x) || !std::isfinite(y)) {
      pen = false;
      continue;
    }
    if (!pen)
      pieces.emplace_back();
    pieces.back().push_back({x, y});
    pen = true;
  }
  return pieces;
}

// Compares x and y exactly at longitudes -135, -45, 45 and 135. A pole that fails to project at
// one of them does not count as a point.
bool PoleIsPoint(Varn::Projection &p, double lat) {
  Point first;
  for (int k = 0; k < 4; ++k) {
    p.SetGround(lat, -135.0 + 90.0 * k);
    const Point here{p.XCoord(), p.YCoord()};
    if (!p.IsGood() || !std::isfinite(here.x) || !std::isfinite(here.y))
      return false;
    if (k == 0)
      first = here;
    else if (here.x != first.x || here.y != first.y)
      return false;
  }
  return true;
}

}  // namespace

Aspect FindAspect(Varn::Projection &projection) {
  return {PoleIsPoint(projection, 90.0), PoleIsPoint(projection, -90.0)};
}

// Candidates must be in ascending order, as the first that fits wins: a span of 180 with at most 8
// intervals passes over 15 (12 intervals) and takes 30 (6). If none fits, the largest is
// multiplied up: a span of 360 gives 30 * ceil(360 / 240) = 60.
double Interval(double span, const double *candidates, int count, int most) {
  for (int i = 0; i < count; ++i) {
    if (span / candidates[i] <= most)
      return candidates[i];
  }
  return candidates[count - 1] * std::ceil(span / (candidates[count - 1] * most));
}

std::vector<double> Multiples(double lo, double hi, double step, bool withBounds, int most,
                              const char *what) {
  if (!std::isfinite(lo) || !std::isfinite(hi) || !(lo <= hi) || !std::isfinite(step) ||
      !(step > 0)) {
    Refuse(std::string("Unable to divide the ") + what + " from " + Text(lo) + " to " + Text(hi) +
               " into steps of " + Text(step),
           __LINE__);
  }
  // For -37 to 62 in steps of 30, first is -1 and last is 2, giving -30, 0, 30 and 60; with
  // bounds, -37 and 62 join them.
  const double first = std::ceil(lo / step), last = std::floor(hi / step);
  const double count = last - first + 1;  // may be 0 or below: no multiple inside
  // Tested as a double, before the conversion to int below, which a huge count would overflow.
  if (!std::isfinite(count) || count > most) {
    Refuse(std::string("The ") + what + " from " + Text(lo) + " to " + Text(hi) +
               " holds too many steps of " + Text(step) + " to draw",
           __LINE__);
  }
  std::vector<double> values;
  // Keeps the values strictly ascending, so a bound that is itself a multiple appears once.
  const auto add = [&values](double v) {
    if (values.empty() || v > values.back())
      values.push_back(v);
  };
  if (withBounds)
    add(lo);
  const int n = count > 0 ? static_cast<int>(count) : 0;
  for (int k = 0; k < n; ++k) {
    // Multiplied afresh for each k, so rounding errors do not add up; the check below drops a
    // product rounded past a bound.
    const double v = (first + k) * step + 0.0;  // + 0.0: no -0 among the values
    if (v >= lo && v <= hi)
      add(v);
  }
  if (withBounds)
    add(hi);
  return values;
}

Lines Sample(Varn::Projection &p, const Aspect &aspect) {
  const double minLat = p.MinimumLatitude(), maxLat = p.MaximumLatitude();
  const double minLon = p.MinimumLongitude(), maxLon = p.MaximumLongitude();
  if (!std::isfinite(minLat) || !std::isfinite(maxLat) || !(minLat <= maxLat)) {
    Refuse("Unable to draw the latitudes from [MinimumLatitude] " + Text(minLat) +
               " to [MaximumLatitude] " + Text(maxLat),
           __LINE__);
  }
  if (!std::isfinite(minLon) || !std::isfinite(maxLon) || !(minLon <= maxLon)) {
    Refuse("Unable to draw the longitudes from [MinimumLongitude] " + Text(minLon) +
               " to [MaximumLongitude] " + Text(maxLon),
           __LINE__);
  }
  // A turn or more is drawn once, from the minimum.
  const bool fullTurn = !(maxLon - minLon < 360.0);
  const double lonHi = fullTurn ? minLon + 360.0 : maxLon;
  // Near 1e20 adjacent doubles lie 16384 apart, so adding 360 changes nothing and the turn would
  // collapse to no width.
  if (fullTurn && !(lonHi - minLon > 359.0)) {
    Refuse("Unable to draw the longitudes from [MinimumLongitude] " + Text(minLon) +
               ": a turn of 360 degrees is below the precision of numbers of that size",
           __LINE__);
  }

  static const double latSteps[] = {1, 2, 5, 10, 15, 30};
  static const double lonSteps[] = {5, 10, 15, 30, 45, 90};
  Lines lines;
  lines.latitudeStep = Interval(maxLat - minLat, latSteps, 6, kMostParallels);
  lines.longitudeStep = Interval(lonHi - minLon, lonSteps, 6, kMostMeridians);

  for (double lat : Multiples(minLat, maxLat, lines.latitudeStep, true, kMostValues, "latitudes")) {
    if ((lat == 90.0 && aspect.northPoint) || (lat == -90.0 && aspect.southPoint))
      continue;  // a point, marked as the pole
    const bool edge = lat == minLat || lat == maxLat;
    lines.parallels.push_back(Line{true, lat, edge, Trace(p, lat, minLon, lat, lonHi)});
  }

  // From the end away from a pole drawn as a point toward it.
  const bool toSouth = aspect.southPoint && !aspect.northPoint;
  // With just the south pole a point, meridians run from maxLat down to minLat; in the other cases
  // they run upward.
  const double from = toSouth ? maxLat : minLat, to = toSouth ? minLat : maxLat;
  for (double lon :
       Multiples(minLon, lonHi, lines.longitudeStep, true, kMostValues, "longitudes")) {
    // Multiples ends on exactly lonHi because it adds the bound itself, so equality is enough:
    // -180 to 180 in steps of 30 keeps 12 meridians, -180 to 150.
    if (fullTurn && lon == lonHi)
      continue;  // the minimum's meridian again
    const bool edge = lon == minLon || lon == maxLon;
    lines.meridians.push_back(Line{false, lon, edge, Trace(p, from, lon, to, lon)});
  }
  return lines;
}

}  // namespace varnproj::graticule
