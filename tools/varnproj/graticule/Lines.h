#ifndef VARN_TOOLS_GRATICULE_LINES_H
#define VARN_TOOLS_GRATICULE_LINES_H

#include <vector>

#include "Projection.h"

namespace varnproj::graticule {

/** A point in projection coordinates (the unit of the equatorial radius). */
struct Point {
  double x = 0.0, y = 0.0;
};

/** A run of points that all project: drawn as one polyline. */
using Piece = std::vector<Point>;

/** One parallel or meridian as the projection draws it. */
struct Line {
  bool parallel = true;       ///< else a meridian
  double value = 0.0;         ///< latitude or longitude, degrees, in the label's conventions
  bool edge = false;          ///< a bound of the ground range
  std::vector<Piece> pieces;  ///< cut where a point does not project; empty when none does
};

/**
 * Which poles the projection maps to a single point (a polar aspect maps one,
 * some world maps both, a cylindrical map none). Meridians are sampled from
 * the far end toward such a pole, and the pole is marked instead of drawn.
 */
struct Aspect {
  bool northPoint = false, southPoint = false;
};

/** Finds the aspect by projecting each pole at four longitudes. Changes the current point. */
Aspect FindAspect(Varn::Projection &projection);

/** The interval between lines: the smallest of `candidates` giving at most `most` lines. */
double Interval(double span, const double *candidates, int count, int most);

/**
 * The multiples of `step` in [lo, hi] in ascending order without repeats, and
 * with `withBounds` lo and hi as well. The count is fixed before the first
 * value is made, so a step below the spacing of doubles cannot loop; a range
 * or step that would give more than `most` values (or is not finite) raises
 * a vException (Conversion) naming `what`.
 */
std::vector<double> Multiples(double lo, double hi, double step, bool withBounds, int most,
                              const char *what);

/** The parallels and meridians of a label's ground range, and their intervals. */
struct Lines {
  std::vector<Line> parallels, meridians;
  double latitudeStep = 0.0, longitudeStep = 0.0;
};

/**
 * Samples the parallels and meridians of the projection's ground range: lines
 * at round intervals plus the four edges, each at a fixed number of points.
 * A full turn of longitude or more is drawn once. Raises a vException
 * (Conversion) for a ground range that is not finite, has its minimum above
 * its maximum, or lies where a turn of longitude is below the spacing of
 * doubles. Changes the projection's current point.
 */
Lines Sample(Varn::Projection &projection, const Aspect &aspect);

}  // namespace varnproj::graticule

#endif
