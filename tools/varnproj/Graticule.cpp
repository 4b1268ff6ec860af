/*
 * Draws a projection's parallels and meridians as one SVG text. A Drawing is built for a single
 * picture: its constructor checks the range, fixes the scale, samples the lines and sizes the
 * page, and its Svg() then writes the layers from back to front. The steps share a placer that
 * gathers lines and reserved boxes, so their order decides which label gives way when space is
 * short. Lines are registered before any text is placed, and the poles are found before they are
 * named. Drawing moves the projection's current point.
 */
#include "Graticule.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "graticule/Layout.h"
#include "graticule/SvgCanvas.h"
#include "vException.h"

namespace varnproj {

using graticule::Anchor;
using graticule::Box;
using graticule::Num;
using graticule::Point;

namespace {

constexpr double kPlot = 640.0;  // the longer side of the plotted range, pixels
constexpr double kLeft = 110.0;  // margin for the y axis
constexpr double kTop = 40.0;
constexpr double kMinWidth = 860.0;
constexpr double kAxisGap = 6.0;  // between the range rectangle and the axes
constexpr double kLabelSize = 11.0, kTickSize = 10.0, kCaptionSize = 12.0;
// More than Ticks needs: its step is at least a sixth of the range, so about seven multiples fit
// at most.
constexpr int kMostTicks = 32;

// Takes the line from the caller's __LINE__, so the exception points at the check that failed and
// not at this helper.
[[noreturn]] void Refuse(const std::string &text, int line) {
  throw Varn::vException::Message(Varn::vException::Conversion, text, "Graticule", line);
}

// A missing or empty keyword becomes "?", so the caption never stops the picture. Only the first
// value is used, with its unit: 3396.19 with unit km reads "3396.19 km".
std::string Keyword(const Varn::PvlContainer &mapping, const char *name) {
  if (!mapping.HasKeyword(name))
    return "?";
  const Varn::PvlKeyword &k = mapping.FindKeyword(name);
  if (k.Size() == 0)
    return "?";
  return k[0] + (k.Unit(0).empty() ? "" : " " + k.Unit(0));
}

// Round tick values across [lo, hi]: about six, at 1, 2 or 5 times a power of ten.
std::vector<double> Ticks(double lo, double hi) {
  const double raw = (hi - lo) / 6.0;
  // Written as a negation so that NaN is refused along with an empty or reversed range.
  if (!(raw > 0) || !std::isfinite(raw))
    return {};
  const double mag = std::pow(10.0, std::floor(std::log10(raw)));
  // Used when 1, 2 and 5 are all too small. For a range of 0 to 1000, raw is 166.7 and mag 100, so
  // 2 is the first that fits and the step is 200; a raw of 700 passes 5 and gets 1000.
  double step = 10.0 * mag;
  for (double m : {1.0, 2.0, 5.0}) {
    if (raw <= m * mag) {
      step = m * mag;
      break;
    }
  }
  // At extreme ranges the power of ten can underflow to zero, or the step overflow.
  if (!(step > 0) || !std::isfinite(step))
    return {};
  std::vector<double> ticks = graticule::Multiples(lo, hi, step, false, kMostTicks, "axis");
  for (double &v : ticks) {
    // Rounding can leave a tiny remainder or a negative zero where the tick should read 0.
    if (std::fabs(v) < step * 1e-9)
      v = 0.0;
  }
  return ticks;
}

// Digits enough to tell neighbouring ticks apart (at least 10, at most 17).
int TickDigits(const std::vector<double> &ticks) {
  if (ticks.size() < 2)
    return 10;
  const double largest = std::fmax(std::fabs(ticks.front()), std::fabs(ticks.back()));
  const double step = ticks[1] - ticks[0];
  // Counts the decades from the step up to the largest tick. Ticks near 4e12 with a step of 500
  // need 12 - 2 + 1 = 11 digits; ticks up to 1000 with a step of 200 need 2, which is raised to
  // 10.
  const double digits = std::floor(std::log10(largest)) - std::floor(std::log10(step)) + 1;
  return std::isfinite(digits) ? static_cast<int>(std::fmin(17, std::fmax(10, digits))) : 10;
}

// Pieces stay separate, so a line cut where it does not project is not bridged in the picture.
std::vector<std::vector<Point>> Pixels(const graticule::Frame &f, const graticule::Line &line) {
  std::vector<std::vector<Point>> pieces;
  for (const graticule::Piece &piece : line.pieces) {
    pieces.emplace_back();
    for (const Point &p : piece)
      pieces.back().push_back(f.Pixel(p));
  }
  return pieces;
}

// Longest by number of points, not by drawn length; the first wins a tie. Null for a line without
// pieces. The result points into the argument, which must stay unchanged while it is used.
const std::vector<Point> *Longest(const std::vector<std::vector<Point>> &pieces) {
  const std::vector<Point> *best = nullptr;
  for (const auto &piece : pieces) {
    if (best == nullptr || piece.size() > best->size())
      best = &piece;
  }
  return best;
}

using PixelLines = std::vector<std::vector<std::vector<Point>>>;  // each line's pieces, in pixels

// One picture being drawn: the layers in order (range, axes, lines, poles,
// labels, caption), each a group of the SVG; the placer keeps the labels
// clear of the lines and of what is placed before them.
class Drawing {
 public:
  // Keeps references to the projection and the aspect, which must outlive the drawing. One scale
  // serves both axes: a range 2000 wide and 1000 high gets 640 / 2000 = 0.32 pixels a unit, a plot
  // of 640 by 320.
  Drawing(Varn::Projection &p, const Varn::PvlContainer &mapping, const graticule::Aspect &aspect,
          const double (&range)[4])
      : p(p),
        aspect(aspect),
        minX(range[0]),
        maxX(range[1]),
        minY(range[2]),
        maxY(range[3]),
        f{minX, maxY, kPlot / std::fmax(maxX - minX, maxY - minY), kLeft, kTop} {
    // Each bound is tested by itself because fmax passes over a NaN. A range without extent gives
    // an infinite scale and is refused here too, before anything is sampled.
    if (!std::isfinite(minX) || !std::isfinite(maxX) || !std::isfinite(minY) ||
        !std::isfinite(maxY) || !std::isfinite(f.scale) || !(f.scale > 0)) {
      Refuse("The projection's range (" + Num(minX, 17) + " " + Num(maxX, 17) + " " +
                 Num(minY, 17) + " " + Num(maxY, 17) + ") cannot be drawn",
             __LINE__);
    }
    lines = graticule::Sample(p, aspect);
    plot = Box{kLeft, kTop, kLeft + (maxX - minX) * f.scale, kTop + (maxY - minY) * f.scale};
    unit = p.RadiusUnit().empty() ? "radius units" : p.RadiusUnit();
    caption1 = p.Name() + " " + p.Version() + ": EquatorialRadius " +
               Keyword(mapping, "EquatorialRadius") + ", PolarRadius " +
               Keyword(mapping, "PolarRadius");
    caption2 = "CenterLatitude " + Keyword(mapping, "CenterLatitude") + ", CenterLongitude " +
               Keyword(mapping, "CenterLongitude") + ", " + Keyword(mapping, "LatitudeType") +
               ", " + Keyword(mapping, "LongitudeDirection") + "; parallels every " +
               Num(lines.latitudeStep) + "°, meridians every " + Num(lines.longitudeStep) + "°";
    // These boxes only measure the captions, to widen the page for long ones. The offsets 66 and
    // 84 must match the baselines used in Svg().
    const Box c1 =
        graticule::TextBox(kLeft, plot.bottom + 66, caption1, kCaptionSize, Anchor::Start);
    const Box c2 =
        graticule::TextBox(kLeft, plot.bottom + 84, caption2, kCaptionSize, Anchor::Start);
    // Whole pixels, so that a renderer's image has the picture's size exactly.
    width = std::ceil(std::max({kMinWidth, plot.right + 60.0, c1.right + 20.0, c2.right + 20.0}));
    height = std::ceil(plot.bottom + 100.0);
  }

  // Call once for each object: the pixel lines, the poles and the placer's contents are added to
  // and never cleared.
  std::string Svg() {
    graticule::SvgCanvas svg(width, height, p.Name() + " graticule");
    svg.Open("class=\"plot-area\"");
    svg.Rect(plot, "class=\"range\" fill=\"none\" stroke=\"#888\" stroke-dasharray=\"6,4\"");
    svg.Close();
    PlaceLines();
    Axes(svg);
    Lines(svg);
    Poles(svg);
    Labels(svg);
    svg.Open("class=\"caption\"");
    svg.Text({kLeft, plot.bottom + 66}, Anchor::Start, kCaptionSize, caption1);
    svg.Text({kLeft, plot.bottom + 84}, Anchor::Start, kCaptionSize, caption2);
    svg.Close();
    return svg.Finish();
  }

 private:
  // The lines in pixels, each given to the placer for labels to keep clear of.
  void PlaceLines() {
    for (const graticule::Line &line : lines.parallels)
      parallels.push_back(Pixels(f, line));
    for (const graticule::Line &line : lines.meridians)
      meridians.push_back(Pixels(f, line));
    // Runs after both sets are converted, so even the first tick label is tested against every
    // line.
    for (const auto *set : {&parallels, &meridians}) {
      for (const auto &pieces : *set) {
        for (const auto &piece : pieces)
          placer.AddLine(piece);
      }
    }
  }

  // A tick's label, where it is free.
  void TickLabel(graticule::SvgCanvas &svg, const Point &at, const std::string &text,
                 Anchor anchor) {
    const Box box = graticule::TextBox(at.x, at.y, text, kTickSize, anchor);
    // A label without room is dropped while its tick mark stays. A placed one is reserved at once,
    // so the next label cannot overlap it.
    if (placer.Free(box, Picture(), false)) {
      placer.Reserve(box);
      // Turns off the black stroke inherited from the axes group, which would thicken the letters.
      svg.Text(at, anchor, kTickSize, text, "stroke=\"none\"");
    }
  }

  // The axes, beside the range rectangle, their tick labels placed first.
  void Axes(graticule::SvgCanvas &svg) {
    svg.Open("class=\"axes\" stroke=\"black\"");
    const double axisY = plot.bottom + kAxisGap, axisX = plot.left - kAxisGap;
    svg.Line({plot.left, axisY}, {plot.right, axisY});
    svg.Line({axisX, plot.top}, {axisX, plot.bottom});
    const std::vector<double> xTicks = Ticks(minX, maxX), yTicks = Ticks(minY, maxY);
    for (double v : xTicks) {
      const double px = f.Pixel({v, 0}).x;
      svg.Line({px, axisY}, {px, axisY + 5});
      TickLabel(svg, {px, axisY + 17}, Num(v, TickDigits(xTicks)), Anchor::Middle);
    }
    for (double v : yTicks) {
      const double py = f.Pixel({0, v}).y;
      svg.Line({axisX - 5, py}, {axisX, py});
      // The baseline is lowered by 3.5 pixels, about a third of the text size, to centre the
      // number on its tick.
      TickLabel(svg, {axisX - 8, py + 3.5}, Num(v, TickDigits(yTicks)), Anchor::End);
    }
    // Reserved without asking whether the place is free, since the title is drawn in any case.
    const Point xTitle{(plot.left + plot.right) / 2, axisY + 34};
    placer.Reserve(
        graticule::TextBox(xTitle.x, xTitle.y, "x (" + unit + ")", kCaptionSize, Anchor::Middle));
    svg.Text(xTitle, Anchor::Middle, kCaptionSize, "x (" + unit + ")", "stroke=\"none\"");
    const Point yTitle{22, (plot.top + plot.bottom) / 2};
    // Rotated about its own anchor, so the text reads upward and stays centred on the axis.
    svg.Text(
        yTitle, Anchor::Middle, kCaptionSize, "y (" + unit + ")",
        "stroke=\"none\" transform=\"rotate(-90 " + Num(yTitle.x) + " " + Num(yTitle.y) + ")\"");
    svg.Close();
  }

  void Lines(graticule::SvgCanvas &svg) {
    svg.Open("class=\"lines\" fill=\"none\" stroke-width=\"1.2\"");
    for (std::size_t i = 0; i < lines.parallels.size(); ++i) {
      // Pixel pieces and sampled lines share an index, as PlaceLines fills them in the same order.
      // Seventeen digits let a reader of data-value recover the exact double.
      svg.Path(parallels[i], "class=\"parallel\" data-value=\"" +
                                 Num(lines.parallels[i].value, 17) + "\" stroke=\"#1f6fb4\"");
    }
    for (std::size_t i = 0; i < lines.meridians.size(); ++i) {
      svg.Path(meridians[i], "class=\"meridian\" data-value=\"" +
                                 Num(lines.meridians[i].value, 17) + "\" stroke=\"#b4531f\"");
    }
    svg.Close();
  }

  // The poles drawn as a point, where they lie inside the rectangle.
  void Poles(graticule::SvgCanvas &svg) {
    svg.Open("class=\"pole\" stroke=\"black\" stroke-width=\"1.5\"");
    for (const double lat : {90.0, -90.0}) {
      // Skips a pole that the projection does not draw as a point, or that lies outside its
      // latitude range.
      if ((lat > 0 ? !aspect.northPoint : !aspect.southPoint) || lat < p.MinimumLatitude() ||
          lat > p.MaximumLatitude())
        continue;
      // Any longitude would do, as all meridians meet in this one point. This moves the
      // projection's current point.
      p.SetGround(lat, 0.0);
      const Point at = f.Pixel({p.XCoord(), p.YCoord()});
      const Box cross{at.x - 6, at.y - 6, at.x + 6, at.y + 6};
      // The whole 12-pixel cross must fit, so a pole on the rectangle's border is left out and
      // gets no name either.
      if (!cross.Within(plot))
        continue;
      placer.Reserve(cross);
      svg.Line({at.x - 6, at.y}, {at.x + 6, at.y});
      svg.Line({at.x, at.y - 6}, {at.x, at.y + 6});
      poles.emplace_back(at, lat > 0 ? "North pole" : "South pole");
    }
    svg.Close();
  }

  // One set of lines' labels, beside the longest piece of each: edges first.
  void LineLabels(graticule::SvgCanvas &svg, const std::vector<graticule::Line> &set,
                  const PixelLines &pixels, double preferred, const char *fill) {
    // Two passes, so that the lines at the range's edges claim their places before the lines
    // between them.
    for (const bool edges : {true, false}) {
      for (std::size_t i = 0; i < set.size(); ++i) {
        const std::vector<Point> *piece = Longest(pixels[i]);
        if (set[i].edge != edges || piece == nullptr)
          continue;
        const std::string text = Num(set[i].value, 10) + "°";
        Box box;
        // Fills box only as a result of the search; when no place is found the line goes
        // unlabelled.
        if (placer.BesideLine(*piece, preferred, text, kLabelSize, plot, box)) {
          svg.Text(graticule::Baseline(box, kLabelSize), Anchor::Start, kLabelSize, text,
                   std::string("class=\"label\" fill=\"") + fill + "\"");
        }
      }
    }
  }

  // Labels: the poles', then the meridians' at their outer ends, then the
  // parallels' along them.
  void Labels(graticule::SvgCanvas &svg) {
    // The white stroke is painted beneath the fill, a halo that keeps the text readable over what
    // lies behind it.
    svg.Open("class=\"labels\" stroke=\"white\" stroke-width=\"3\" paint-order=\"stroke\"");
    for (const auto &[at, name] : poles) {
      Box box;
      // The second search runs only when the first finds nothing, and box holds the place of the
      // one that succeeded. If both fail, the cross stays without a name.
      if (placer.BesidePoint(at, 8.0, name, kCaptionSize, plot, true, box) ||
          placer.BesidePoint(at, 8.0, name, kCaptionSize, plot, false, box))
        svg.Text(graticule::Baseline(box, kCaptionSize), Anchor::Start, kCaptionSize, name,
                 "class=\"pole-label\" fill=\"black\"");
    }
    // Meridians come first and so have the first choice of space; parallels take what is left.
    LineLabels(svg, lines.meridians, meridians, 0.0, "#b4531f");
    LineLabels(svg, lines.parallels, parallels, 0.5, "#1f6fb4");
    svg.Close();
  }

  // Valid only once the constructor has set the width and height, its last step.
  Box Picture() const { return Box{0, 0, width, height}; }

  Varn::Projection &p;
  const graticule::Aspect &aspect;
  // Declared before the frame because members are initialized in this order and the frame's scale
  // is computed from these bounds.
  double minX, maxX, minY, maxY;
  graticule::Frame f;
  graticule::Lines lines;
  Box plot;
  std::string unit, caption1, caption2;
  double width = 0, height = 0;
  graticule::Placer placer;
  PixelLines parallels, meridians;
  // Filled by Poles and read by Labels; the names are string literals, so the bare pointers stay
  // valid.
  std::vector<std::pair<Point, const char *>> poles;
};

}  // namespace

std::string Graticule::Svg(Varn::Projection &p, const Varn::PvlContainer &mapping) {
  const graticule::Aspect aspect = graticule::FindAspect(p);
  return Svg(p, mapping, aspect);
}

std::string Graticule::Svg(Varn::Projection &p, const Varn::PvlContainer &mapping,
                           const graticule::Aspect &aspect) {
  double range[4] = {};
  if (!p.XYRange(range[0], range[1], range[2], range[3])) {
    Refuse("The projection reports no range for the label's ground range: nothing to draw",
           __LINE__);
  }
  // The range is passed as min x, max x, min y, max y, the order the constructor unpacks. The
  // temporary lives until its text is returned, and so do the references it holds.
  return Drawing(p, mapping, aspect, range).Svg();
}

}  // namespace varnproj
