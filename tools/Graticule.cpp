/*
 * Builds the SVG text of a graticule in one string, from back to front: background, range
 * rectangle, parallels and meridians, pole, axes and caption. Svg asks the projection for its x
 * and y range, fits a Frame to it, and places everything drawn from projection coordinates through
 * that Frame. Path turns each line into path data by moving the projection along it with
 * SetGround, so the projection is left at the last point set. Line labels are gathered during the
 * loops and written after the clipped group.
 */
#include "Graticule.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "vException.h"

namespace varnproj {

namespace {

// Svg puts the plot at kLeft, kTop and leaves the rest of the picture for labels, ticks and the
// caption, so a larger kPlot also needs a larger kWidth to keep the right margin.
constexpr double kWidth = 860.0;  // whole picture, pixels
constexpr double kPlot = 640.0;   // the longer side of the plotted range
constexpr double kLeft = 110.0;   // margin for the y axis
constexpr double kTop = 40.0;
constexpr int kSamples = 720;  // points per line

// Maps projection units to pixels. For x and y both from -1000 to 1000 the scale is 640 / 2000 =
// 0.32, so x = 0 lands at 110 + 320 = 430 and y = 1000 at 40, the top edge. SVG counts y downward,
// hence maxY - y.
struct Frame {
  double minX, maxX, minY, maxY, scale;
  double Px(double x) const { return kLeft + (x - minX) * scale; }
  double Py(double y) const { return kTop + (maxY - y) * scale; }  // y upward
};

std::string Num(double v, int precision = 6) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.*g", precision, v);
  return buffer;
}

// For names, units and label values, which may hold any character. The single quote stays as it
// is, since the results are used only as element text.
std::string Escape(const std::string &text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        // XML 1.0 forbids most control characters even when escaped, so they are dropped, line
        // breaks with them. The cast keeps UTF-8 bytes of 0x80 and up, which are negative where
        // char is signed.
        if (static_cast<unsigned char>(c) >= 0x20 || c == '\t')
          out += c;
    }
  }
  return out;
}

// A path through the ground points, cut where a point does not project to a
// finite x and y. Returns the path data (empty when nothing is drawable) and
// the first drawable point, for the line's label.
std::string Path(Varn::Projection &p, const Frame &f, double lat0, double lon0, double lat1,
                 double lon1, double &labelX, double &labelY, bool &haveLabel) {
  std::string d;
  bool pen = false;
  haveLabel = false;
  for (int i = 0; i <= kSamples; ++i) {
    const double s = static_cast<double>(i) / kSamples;
    p.SetGround(lat0 + (lat1 - lat0) * s, lon0 + (lon1 - lon0) * s);
    const double x = p.XCoord(), y = p.YCoord();
    // The pen is lifted at a bad point, so the next good one starts a new piece instead of being
    // joined across the gap. Good, bad, good, good gives "M.. M.. L..".
    if (!std::isfinite(x) || !std::isfinite(y) || !p.IsGood()) {
      pen = false;
      continue;
    }
    const double px = f.Px(x), py = f.Py(y);
    // Finite coordinates can still overflow when scaled, and "inf" or "nan" in path data would not
    // be valid SVG.
    if (!std::isfinite(px) || !std::isfinite(py)) {
      pen = false;
      continue;
    }
    d += pen ? " L" : (d.empty() ? "M" : " M");
    d += Num(px, 7) + "," + Num(py, 7);
    pen = true;
    if (!haveLabel) {
      labelX = px;
      labelY = py;
      haveLabel = true;
    }
  }
  return d;
}

// Gives "?" for a keyword that is absent or has no value, so an incomplete label still gets its
// caption.
std::string Keyword(const Varn::PvlContainer &mapping, const char *name) {
  if (!mapping.HasKeyword(name))
    return "?";
  const Varn::PvlKeyword &k = mapping.FindKeyword(name);
  if (k.Size() == 0)
    return "?";
  return k[0] + (k.Unit(0).empty() ? "" : " " + k.Unit(0));
}

}  // namespace

// Compares the number of intervals with most, so candidates must be in ascending order and count
// at least 1. A span of 90 with the latitude steps and most 8 skips 10 (9 intervals) and returns
// 15 (6 intervals).
double Graticule::Interval(double span, const double *candidates, int count, int most) {
  for (int i = 0; i < count; ++i) {
    if (span / candidates[i] <= most)
      return candidates[i];
  }
  // No candidate is wide enough, so the last one is multiplied by a whole number. A span of 5000
  // with 90 and most 12 gives 90 * ceil(5000 / 1080) = 450.
  return candidates[count - 1] * std::ceil(span / (candidates[count - 1] * most));
}

std::string Graticule::Svg(Varn::Projection &p, const Varn::PvlContainer &mapping) {
  double minX = 0, maxX = 0, minY = 0, maxY = 0;
  if (!p.XYRange(minX, maxX, minY, maxY)) {
    throw Varn::vException::Message(Varn::vException::Conversion,
                                    "The projection reports no range for the label's ground "
                                    "range: nothing to draw",
                                    "Graticule.cpp", __LINE__);
  }
  // The longer side fills kPlot and both axes share the scale, so shapes keep their proportions. A
  // range of 2000 by 1000 gives 0.32 and a plot of 640 by 320 pixels.
  Frame f{minX, maxX, minY, maxY, kPlot / std::fmax(maxX - minX, maxY - minY)};
  // An infinite side makes the scale 0, and two sides of zero make it infinite; both are refused
  // before they can reach the coordinates.
  if (!std::isfinite(f.scale) || !(f.scale > 0)) {
    throw Varn::vException::Message(Varn::vException::Conversion,
                                    "The projection's range is too large to draw", "Graticule.cpp",
                                    __LINE__);
  }
  const double plotW = (maxX - minX) * f.scale, plotH = (maxY - minY) * f.scale;
  const double height = kTop + plotH + 110.0;
  const double width = std::fmax(kWidth, kLeft + plotW + 60.0);

  std::string svg;
  svg += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + Num(width) + "\" height=\"" +
         Num(height) + "\" viewBox=\"0 0 " + Num(width) + " " + Num(height) + "\">\n";
  svg += "<title>" + Escape(p.Name()) + " graticule</title>\n";
  svg += "<rect x=\"0\" y=\"0\" width=\"" + Num(width) + "\" height=\"" + Num(height) +
         "\" fill=\"white\"/>\n";
  // Lines follow the ground range and may bulge past the rectangle; the clip cuts them at its
  // edge.
  svg += "<defs><clipPath id=\"plot\"><rect x=\"" + Num(kLeft) + "\" y=\"" + Num(kTop) +
         "\" width=\"" + Num(plotW) + "\" height=\"" + Num(plotH) + "\"/></clipPath></defs>\n";

  // The range rectangle.
  svg += "<rect class=\"range\" x=\"" + Num(kLeft) + "\" y=\"" + Num(kTop) + "\" width=\"" +
         Num(plotW) + "\" height=\"" + Num(plotH) +
         "\" fill=\"none\" stroke=\"#888\" stroke-dasharray=\"6,4\"/>\n";

  const double minLat = p.MinimumLatitude(), maxLat = p.MaximumLatitude();
  const double minLon = p.MinimumLongitude(), maxLon = p.MaximumLongitude();
  static const double latSteps[] = {1, 2, 5, 10, 15, 30};
  static const double lonSteps[] = {5, 10, 15, 30, 45, 90};
  const double latStep = Interval(maxLat - minLat, latSteps, 6, 8);
  // The absolute value keeps the step positive for reversed longitudes, though the loop below then
  // draws no meridian.
  const double lonStep = Interval(std::fabs(maxLon - minLon), lonSteps, 6, 12);

  svg += "<g clip-path=\"url(#plot)\" fill=\"none\" stroke-width=\"1.2\">\n";
  // Kept apart because text inside the clipped group would be cut off at the rectangle's edge,
  // where many lines begin.
  std::string labels;
  // Starts at the first multiple of the step inside the range: 62 to 90 has step 5 and starts at
  // 65. The steps are whole numbers, so the sums stay exact and the comparison with 90 can be an
  // equality.
  for (double lat = std::ceil(minLat / latStep) * latStep; lat <= maxLat; lat += latStep) {
    if (std::fabs(lat) == 90.0)
      continue;  // the pole is a point, marked below
    double lx = 0, ly = 0;
    bool have = false;
    const std::string d = Path(p, f, lat, minLon, lat, maxLon, lx, ly, have);
    if (d.empty())
      continue;
    svg += "<path class=\"parallel\" data-value=\"" + Num(lat, 10) + "\" stroke=\"#1f6fb4\" d=\"" +
           d + "\"/>\n";
    labels += "<text class=\"label\" x=\"" + Num(lx + 3, 7) + "\" y=\"" + Num(ly - 3, 7) +
              "\" fill=\"#1f6fb4\">" + Num(lat, 10) + "°</text>\n";
  }
  // For 0 to 360 with step 30 the meridians are 0 to 330, and 360 is left out because it would
  // draw over 0 with a second label.
  const bool fullCircle = maxLon - minLon >= 360.0;
  for (double lon = std::ceil(minLon / lonStep) * lonStep; lon <= maxLon; lon += lonStep) {
    if (fullCircle && lon >= minLon + 360.0)
      break;  // the same meridian again
    double lx = 0, ly = 0;
    bool have = false;
    // From the range's outer latitude toward the pole, so the label sits outside.
    const bool north = p.TrueScaleLatitude() >= 0;
    // Path puts the label at the first drawable point, so the starting latitude decides where the
    // label goes.
    const double from = north ? minLat : maxLat, to = north ? maxLat : minLat;
    const std::string d = Path(p, f, from, lon, to, lon, lx, ly, have);
    if (d.empty())
      continue;
    svg += "<path class=\"meridian\" data-value=\"" + Num(lon, 10) + "\" stroke=\"#b4531f\" d=\"" +
           d + "\"/>\n";
    labels += "<text class=\"label\" x=\"" + Num(lx + 3, 7) + "\" y=\"" + Num(ly + 12, 7) +
              "\" fill=\"#b4531f\">" + Num(lon, 10) + "°</text>\n";
  }
  svg += "</g>\n<g font-family=\"sans-serif\" font-size=\"11\">\n" + labels + "</g>\n";

  // The pole, at the origin of the projection's coordinates.
  const double poleLat = p.TrueScaleLatitude() >= 0 ? 90.0 : -90.0;
  p.SetGround(poleLat, 0.0);
  // The cross is drawn outside the clipped group, so it stays whole when the pole lies on the
  // rectangle's edge. Without a finite position it is left out.
  if (std::isfinite(p.XCoord()) && std::isfinite(p.YCoord())) {
    const double px = f.Px(p.XCoord()), py = f.Py(p.YCoord());
    svg += "<g class=\"pole\" stroke=\"black\" stroke-width=\"1.5\"><line x1=\"" + Num(px - 6, 7) +
           "\" y1=\"" + Num(py, 7) + "\" x2=\"" + Num(px + 6, 7) + "\" y2=\"" + Num(py, 7) +
           "\"/><line x1=\"" + Num(px, 7) + "\" y1=\"" + Num(py - 6, 7) + "\" x2=\"" + Num(px, 7) +
           "\" y2=\"" + Num(py + 6, 7) + "\"/></g>\n";
    svg += "<text x=\"" + Num(px + 8, 7) + "\" y=\"" + Num(py - 8, 7) +
           "\" font-family=\"sans-serif\" font-size=\"12\">" +
           (poleLat > 0 ? "North pole" : "South pole") + "</text>\n";
  }

  // Axes with ticks along the bottom and the left of the range rectangle.
  const std::string unit = p.RadiusUnit();
  svg += "<g class=\"axes\" stroke=\"black\" font-family=\"sans-serif\" font-size=\"10\">\n";
  svg += "<line x1=\"" + Num(kLeft) + "\" y1=\"" + Num(kTop + plotH) + "\" x2=\"" +
         Num(kLeft + plotW) + "\" y2=\"" + Num(kTop + plotH) + "\"/>\n";
  svg += "<line x1=\"" + Num(kLeft) + "\" y1=\"" + Num(kTop) + "\" x2=\"" + Num(kLeft) +
         "\" y2=\"" + Num(kTop + plotH) + "\"/>\n";
  // Appends to svg, so it must be called while the axes group is open. The step is a sixth of the
  // range rounded up to 1, 2, 5 or 10 times a power of ten: -1000 to 1000 gives 333.3, then 500,
  // and ticks at -1000, -500, 0, 500 and 1000.
  auto ticks = [&](double lo, double hi, bool xAxis) {
    const double raw = (hi - lo) / 6.0;
    // The logarithm below needs a positive finite number; an axis without extent gets no ticks.
    if (!(raw > 0) || !std::isfinite(raw))
      return;
    const double mag = std::pow(10.0, std::floor(std::log10(raw)));
    double step = mag;
    for (double m : {1.0, 2.0, 5.0, 10.0}) {
      if (raw <= m * mag) {
        step = m * mag;
        break;
      }
    }
    // Repeated addition gathers rounding error, and the small allowance keeps the last tick from
    // being lost when v ends up just above hi.
    for (double v = std::ceil(lo / step) * step; v <= hi + step * 1e-9; v += step) {
      // The same error can leave a tiny remainder where zero is meant, and ceil can give a
      // negative zero, which would print as "-0".
      const double value = std::fabs(v) < step * 1e-9 ? 0.0 : v;
      if (xAxis) {
        const double px = f.Px(value);
        svg += "<line x1=\"" + Num(px, 7) + "\" y1=\"" + Num(kTop + plotH) + "\" x2=\"" +
               Num(px, 7) + "\" y2=\"" + Num(kTop + plotH + 5) + "\"/>";
        svg += "<text stroke=\"none\" text-anchor=\"middle\" x=\"" + Num(px, 7) + "\" y=\"" +
               Num(kTop + plotH + 17) + "\">" + Num(value, 10) + "</text>\n";
      } else {
        const double py = f.Py(value);
        svg += "<line x1=\"" + Num(kLeft - 5) + "\" y1=\"" + Num(py, 7) + "\" x2=\"" + Num(kLeft) +
               "\" y2=\"" + Num(py, 7) + "\"/>";
        svg += "<text stroke=\"none\" text-anchor=\"end\" x=\"" + Num(kLeft - 8) + "\" y=\"" +
               Num(py + 3, 7) + "\">" + Num(value, 10) + "</text>\n";
      }
    }
  };
  ticks(minX, maxX, true);
  ticks(minY, maxY, false);
  svg += "<text stroke=\"none\" text-anchor=\"middle\" x=\"" + Num(kLeft + plotW / 2) + "\" y=\"" +
         Num(kTop + plotH + 34) + "\">x (" + Escape(unit.empty() ? "radius units" : unit) +
         ")</text>\n";
  // Turned by -90 degrees about its own anchor, so the title reads upward, centered on the plot's
  // height.
  svg += "<text stroke=\"none\" text-anchor=\"middle\" transform=\"translate(18," +
         Num(kTop + plotH / 2) + ") rotate(-90)\">y (" +
         Escape(unit.empty() ? "radius units" : unit) + ")</text>\n</g>\n";

  // The caption.
  const std::string caption1 = p.Name() + " " + p.Version() + ": EquatorialRadius " +
                               Keyword(mapping, "EquatorialRadius") + ", PolarRadius " +
                               Keyword(mapping, "PolarRadius");
  // States the steps chosen above, so the caption agrees with the lines drawn. Both captions are
  // escaped when they are written out, not here.
  const std::string caption2 = "CenterLatitude " + Keyword(mapping, "CenterLatitude") +
                               ", CenterLongitude " + Keyword(mapping, "CenterLongitude") + ", " +
                               Keyword(mapping, "LatitudeType") + ", " +
                               Keyword(mapping, "LongitudeDirection") + "; parallels every " +
                               Num(latStep) + "°, meridians every " + Num(lonStep) + "°";
  svg += "<g class=\"caption\" font-family=\"sans-serif\" font-size=\"12\"><text x=\"" +
         Num(kLeft) + "\" y=\"" + Num(kTop + plotH + 62) + "\">" + Escape(caption1) +
         "</text><text x=\"" + Num(kLeft) + "\" y=\"" + Num(kTop + plotH + 80) + "\">" +
         Escape(caption2) + "</text></g>\n";
  svg += "</svg>\n";
  return svg;
}

}  // namespace varnproj
