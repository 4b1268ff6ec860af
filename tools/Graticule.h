#ifndef VARN_TOOLS_GRATICULE_H
#define VARN_TOOLS_GRATICULE_H

#include <string>

#include "Projection.h"
#include "PvlContainer.h"

namespace varnproj {

/**
 * An SVG picture of a label's ground range as a projection draws it:
 * parallels and meridians at round intervals (each a path of class
 * "parallel" or "meridian" with its value in data-value, in the label's
 * conventions), the rectangle that XYRange reports, the pole, axes with
 * ticks in projection units, and a caption with the body and center values.
 * Equal scale on both axes, y upward. A line is cut where a point does not
 * project to a finite x and y.
 */
class Graticule {
 public:
  /**
   * `mapping` is the label's Mapping group, for the caption. Raises a
   * vException when the projection reports no range.
   */
  static std::string Svg(Varn::Projection &projection, const Varn::PvlContainer &mapping);

  /** The interval between lines: the smallest of `candidates` giving at most `most` lines. */
  static double Interval(double span, const double *candidates, int count, int most);
};

}  // namespace varnproj

#endif
