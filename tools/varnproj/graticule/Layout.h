#ifndef VARN_TOOLS_GRATICULE_LAYOUT_H
#define VARN_TOOLS_GRATICULE_LAYOUT_H

#include <string>
#include <vector>

#include "Lines.h"

namespace varnproj::graticule {

/** An axis-aligned box in picture pixels, y downward. */
struct Box {
  double left = 0.0, top = 0.0, right = 0.0, bottom = 0.0;
  /** True when the interiors meet (boxes that only touch do not overlap). */
  bool Overlaps(const Box &other) const;
  /** True when this box lies within `outer`, edges included. */
  bool Within(const Box &outer) const;
};

/** Where a text's x lies on its line: SVG's text-anchor start, middle or end. */
enum class Anchor { Start, Middle, End };

/**
 * The box that `text` (UTF-8) set at font size `size` pixels covers, with its
 * baseline at `y` and `x` at its `anchor`. A generous estimate for the sans
 * serif faces that renderers use: each character 0.64 em wide, from 0.78 em
 * above the baseline to 0.24 em below.
 */
Box TextBox(double x, double y, const std::string &text, double size, Anchor anchor);

/** The baseline position of `text` at `size` whose TextBox (anchor Start) is `box`. */
Point Baseline(const Box &box, double size);

/**
 * Places texts so that none overlaps another or a reserved mark, none crosses
 * a graticule line, and each lies within a given area.
 */
class Placer {
 public:
  /** A line that texts must not cross, in pixels. */
  void AddLine(const std::vector<Point> &points);
  /** Keeps later texts off `box` (a text or mark already drawn). */
  void Reserve(const Box &box);
  /** True when `box` is within `area`, overlaps nothing reserved and, with `avoidLines`, crosses no
   * line. */
  bool Free(const Box &box, const Box &area, bool avoidLines) const;

  /**
   * The first free place for `text` beside the polyline `points`: around
   * points taken along the line from the fraction `preferred` of its length
   * outward, on each side. Reserves and returns true, or returns false when no
   * candidate is free (the text is then left out).
   */
  bool BesideLine(const std::vector<Point> &points, double preferred, const std::string &text,
                  double size, const Box &area, Box &placed);
  /** The first free place for `text` around the point `at`, `gap` pixels off. */
  bool BesidePoint(Point at, double gap, const std::string &text, double size, const Box &area,
                   bool avoidLines, Box &placed);

  const std::vector<Box> &Reserved() const { return reserved_; }

 private:
  struct Chunk {
    Box bounds;
    std::vector<Point> points;
  };
  bool CrossesLine(const Box &box) const;
  std::vector<Chunk> chunks_;
  std::vector<Box> reserved_;
};

}  // namespace varnproj::graticule

#endif
