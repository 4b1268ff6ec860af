/*
 * Builds an SVG document as one growing string. The constructor writes the header, title and
 * background, each drawing call appends an element in paint order, and Finish adds the closing tag
 * and hands the string over. Coordinates pass through Num and outside text through XmlText, while
 * attribute strings go in as given. Each Open needs its Close before Finish, or the markup is not
 * well formed.
 */
#include "SvgCanvas.h"

#include <cstdio>

#include "XmlText.h"

namespace varnproj::graticule {

std::string Num(double v, int precision) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.*g", precision, v + 0.0);  // + 0.0: never "-0"
  return buffer;
}

// The viewBox repeats the width and height, so one user unit is one pixel. The white rectangle
// comes first because SVG paints in document order, and later elements must lie on top of it.
SvgCanvas::SvgCanvas(double width, double height, const std::string &title) {
  const std::string w = Num(width), h = Num(height);
  svg_ += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  svg_ += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + w + "\" height=\"" + h +
          "\" viewBox=\"0 0 " + w + " " + h + "\" font-family=\"sans-serif\">\n";
  svg_ += "<title>" + XmlText(title) + "</title>\n";
  svg_ += "<rect x=\"0\" y=\"0\" width=\"" + w + "\" height=\"" + h + "\" fill=\"white\"/>\n";
}

void SvgCanvas::Open(const std::string &attributes) {
  svg_ += "<g " + attributes + ">\n";
}

void SvgCanvas::Close() {
  svg_ += "</g>\n";
}

void SvgCanvas::Rect(const Box &b, const std::string &attributes) {
  svg_ += "<rect x=\"" + Num(b.left) + "\" y=\"" + Num(b.top) + "\" width=\"" +
          Num(b.right - b.left) + "\" height=\"" + Num(b.bottom - b.top) + "\" " + attributes +
          "/>\n";
}

// Takes no attributes, and SVG's default stroke is none, so the line shows only inside a group
// whose attributes set a stroke.
void SvgCanvas::Line(Point a, Point b) {
  svg_ += "<line x1=\"" + Num(a.x) + "\" y1=\"" + Num(a.y) + "\" x2=\"" + Num(b.x) + "\" y2=\"" +
          Num(b.y) + "\"/>\n";
}

void SvgCanvas::Path(const std::vector<std::vector<Point>> &pieces, const std::string &attributes) {
  std::string d;
  for (const std::vector<Point> &piece : pieces) {
    for (std::size_t i = 0; i < piece.size(); ++i) {
      // Each piece starts with a move, so gaps between pieces stay undrawn: (0,0),(1,0) and
      // (5,5),(6,5) give "M0,0 L1,0 M5,5 L6,5".
      d += i == 0 ? (d.empty() ? "M" : " M") : " L";
      d += Num(piece[i].x) + "," + Num(piece[i].y);
    }
  }
  if (!d.empty())
    svg_ += "<path " + attributes + " d=\"" + d + "\"/>\n";
}

void SvgCanvas::Text(Point at, Anchor anchor, double size, const std::string &text,
                     const std::string &attributes) {
  svg_ += "<text x=\"" + Num(at.x) + "\" y=\"" + Num(at.y) + "\" font-size=\"" + Num(size) + "\"";
  // Start is SVG's default anchor, so it needs no attribute.
  if (anchor != Anchor::Start)
    svg_ += anchor == Anchor::Middle ? " text-anchor=\"middle\"" : " text-anchor=\"end\"";
  if (!attributes.empty())
    svg_ += " " + attributes;
  svg_ += ">" + XmlText(text) + "</text>\n";
}

std::string SvgCanvas::Finish() {
  svg_ += "</svg>\n";
  // Moves the member out rather than copying it, so the canvas must not be used afterwards.
  return std::move(svg_);
}

}  // namespace varnproj::graticule
