/*
 * Finds room for labels on a picture by trying candidate boxes and keeping the first one that is
 * free. Lines and boxes that texts must avoid are registered first with AddLine and Reserve,
 * because a placement sees just what is registered when it is made. BesideLine picks anchor points
 * along a line and passes each to BesidePoint, which tries eight positions around it and tests
 * them with Free. A successful placement reserves its own box, so the order of calls decides which
 * text wins a contested spot.
 */
#include "Layout.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace varnproj::graticule {

namespace {

constexpr double kAdvance = 0.64, kAscent = 0.78, kDescent = 0.24;  // em
constexpr double kPad = 1.0;        // pixels kept clear around a text
constexpr std::size_t kChunk = 32;  // points per bounding box of a line
constexpr int kAnchors = 48;        // candidate points along a line

// Counts UTF-8 characters by skipping continuation bytes (10xxxxxx): "30°N" is five bytes but
// counts as 4.
std::size_t CodePoints(const std::string &text) {
  std::size_t n = 0;
  for (char c : text)
    n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

Box Grown(const Box &b, double by) {
  return {b.left - by, b.top - by, b.right + by, b.bottom + by};
}

// Liang-Barsky: does the segment from a to b meet the box?
bool SegmentMeets(Point a, Point b, const Box &box) {
  // t0 to t1 is the part of the segment not yet cut away by the box's four sides. From (0,5) to
  // (10,5) against a box with x from 4 to 6 and y from 0 to 10, the left side raises t0 to 0.4 and
  // the right lowers t1 to 0.6, so they meet.
  double t0 = 0.0, t1 = 1.0;
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {a.x - box.left, box.right - a.x, a.y - box.top, box.bottom - a.y};
  for (int i = 0; i < 4; ++i) {
    // Parallel to this side: there is no crossing to compute, and a negative q puts the whole
    // segment outside. A segment of zero length is thereby tested as a point.
    if (p[i] == 0.0) {
      if (q[i] < 0.0)
        return false;
      continue;
    }
    const double t = q[i] / p[i];
    if (p[i] < 0.0)
      t0 = std::max(t0, t);
    else
      t1 = std::min(t1, t);
    if (t0 > t1)
      return false;
  }
  return true;
}

}  // namespace

bool Box::Overlaps(const Box &o) const {
  return left < o.right && o.left < right && top < o.bottom && o.top < bottom;
}

bool Box::Within(const Box &outer) const {
  return left >= outer.left && right <= outer.right && top >= outer.top && bottom <= outer.bottom;
}

Box TextBox(double x, double y, const std::string &text, double size, Anchor anchor) {
  const double width = static_cast<double>(CodePoints(text)) * kAdvance * size;
  const double left = anchor == Anchor::Start    ? x
                      : anchor == Anchor::Middle ? x - width / 2
                                                 : x - width;
  return {left, y - kAscent * size, left + width, y + kDescent * size};
}

Point Baseline(const Box &box, double size) {
  return {box.left, box.bottom - kDescent * size};
}

void Placer::AddLine(const std::vector<Point> &points) {
  // Neighbouring chunks share a point so that the segment between them is not lost: 70 points give
  // 0-32, 32-64 and 64-69. Fewer than two points add nothing.
  for (std::size_t start = 0; start + 1 < points.size(); start += kChunk) {
    Chunk chunk;
    const std::size_t end = std::min(points.size(), start + kChunk + 1);  // shares its last point
    chunk.points.assign(points.begin() + static_cast<std::ptrdiff_t>(start),
                        points.begin() + static_cast<std::ptrdiff_t>(end));
    chunk.bounds = {points[start].x, points[start].y, points[start].x, points[start].y};
    for (const Point &q : chunk.points) {
      chunk.bounds.left = std::min(chunk.bounds.left, q.x);
      chunk.bounds.right = std::max(chunk.bounds.right, q.x);
      chunk.bounds.top = std::min(chunk.bounds.top, q.y);
      chunk.bounds.bottom = std::max(chunk.bounds.bottom, q.y);
    }
    chunks_.push_back(std::move(chunk));
  }
}

void Placer::Reserve(const Box &box) {
  reserved_.push_back(box);
}

bool Placer::CrossesLine(const Box &box) const {
  for (const Chunk &chunk : chunks_) {
    const Box &b = chunk.bounds;
    // A cheap rejection by bounding box; boxes that merely touch go on to the exact test, which
    // counts touching as crossing.
    if (b.right < box.left || b.left > box.right || b.bottom < box.top || b.top > box.bottom)
      continue;
    for (std::size_t i = 0; i + 1 < chunk.points.size(); ++i) {
      if (SegmentMeets(chunk.points[i], chunk.points[i + 1], box))
        return true;
    }
  }
  return false;
}

bool Placer::Free(const Box &box, const Box &area, bool avoidLines) const {
  if (!box.Within(area))
    return false;
  // The padding applies to reserved boxes and lines, not to the area, so a text may touch the
  // area's edge.
  const Box padded = Grown(box, kPad);
  for (const Box &r : reserved_) {
    if (padded.Overlaps(r))
      return false;
  }
  return !avoidLines || !CrossesLine(padded);
}

bool Placer::BesidePoint(Point at, double gap, const std::string &text, double size,
                         const Box &area, bool avoidLines, Box &placed) {
  // Placed at the origin merely to measure the text's width and height.
  const Box box = TextBox(0.0, 0.0, text, size, Anchor::Start);
  const double w = box.right - box.left, h = box.bottom - box.top;
  // Above right, below right, above left, below left, then centred on each side.
  const Point corners[] = {
      {at.x + gap, at.y - gap - h},     {at.x + gap, at.y + gap},
      {at.x - gap - w, at.y - gap - h}, {at.x - gap - w, at.y + gap},
      {at.x - w / 2, at.y - gap - h},   {at.x - w / 2, at.y + gap},
      {at.x + gap, at.y - h / 2},       {at.x - gap - w, at.y - h / 2},
  };
  for (const Point &c : corners) {
    const Box candidate{c.x, c.y, c.x + w, c.y + h};
    if (Free(candidate, area, avoidLines)) {
      Reserve(candidate);
      placed = candidate;
      return true;
    }
  }
  return false;
}

bool Placer::BesideLine(const std::vector<Point> &points, double preferred, const std::string &text,
                        double size, const Box &area, Box &placed) {
  // Without this, size() - 1 would wrap round for an empty line.
  if (points.empty())
    return false;
  const double last = static_cast<double>(points.size() - 1);
  // Fractions of the line in order of their distance from the preferred one.
  std::vector<double> fractions;
  for (int k = 0; k <= kAnchors; ++k)
    fractions.push_back(static_cast<double>(k) / kAnchors);
  // Stable, so at equal distance the smaller fraction goes first: for a preferred 0.5, 0.25 is
  // tried before 0.75.
  std::stable_sort(fractions.begin(), fractions.end(), [preferred](double a, double b) {
    return std::fabs(a - preferred) < std::fabs(b - preferred);
  });
  std::size_t previous = points.size();
  for (double f : fractions) {
    // The fraction runs over point indices, not over distance drawn, so unevenly spaced points
    // shift the anchor.
    const auto i = static_cast<std::size_t>(std::lround(f * last));
    // On short lines neighbouring fractions round to the same point. An index may still return
    // later, which costs time but changes nothing, as a failed try reserves nothing.
    if (i == previous)
      continue;
    previous = i;
    if (BesidePoint(points[i], 3.0, text, size, area, true, placed))
      return true;
  }
  return false;
}

}  // namespace varnproj::graticule
