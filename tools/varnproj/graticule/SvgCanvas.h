#ifndef VARN_TOOLS_GRATICULE_SVGCANVAS_H
#define VARN_TOOLS_GRATICULE_SVGCANVAS_H

#include <string>
#include <vector>

#include "Layout.h"
#include "Lines.h"

namespace varnproj::graticule {

/** Projection coordinates to picture pixels: equal scale on both axes, y upward. */
struct Frame {
  double minX = 0.0, maxY = 0.0;  ///< the range's corner at the plot's top left
  double scale = 1.0;             ///< pixels per projection unit
  double left = 0.0, top = 0.0;   ///< the plot's top left corner, pixels
  Point Pixel(Point p) const { return {left + (p.x - minX) * scale, top + (maxY - p.y) * scale}; }
};

/** A number as SVG text: `precision` significant digits, shortest form. */
std::string Num(double v, int precision = 7);

/**
 * The markup of an SVG picture, element by element. Every text given to it is
 * outside text and goes through XmlText; attribute text is the caller's own.
 */
class SvgCanvas {
 public:
  SvgCanvas(double width, double height, const std::string &title);
  /** Opens a group with the given attributes (the caller's markup); Close ends it. */
  void Open(const std::string &attributes);
  void Close();
  void Rect(const Box &box, const std::string &attributes);
  void Line(Point a, Point b);
  /** A path through the pixel polylines, one move for each. Nothing when all are empty. */
  void Path(const std::vector<std::vector<Point>> &pieces, const std::string &attributes);
  /** `text` at (x, y) with the anchor and font size given. */
  void Text(Point at, Anchor anchor, double size, const std::string &text,
            const std::string &attributes = "");
  /** The finished document. */
  std::string Finish();

 private:
  std::string svg_;
};

}  // namespace varnproj::graticule

#endif
