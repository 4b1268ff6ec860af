#ifndef VARN_TOOLS_GRATICULE_H
#define VARN_TOOLS_GRATICULE_H

#include <string>

#include "Projection.h"
#include "PvlContainer.h"
#include "graticule/Lines.h"

namespace varnproj {

/**
 * An SVG picture of a label's ground range as a projection draws it:
 * parallels and meridians at round intervals and at the range's edges (each
 * a path of class "parallel" or "meridian" with its value in data-value, in
 * the label's conventions), the rectangle that XYRange reports (class
 * "range"), a pole drawn as a point where it lies in the picture, axes with
 * ticks in projection units beside the rectangle, and a caption with the
 * body and center values. Equal scale on both axes, y upward. A line is cut
 * where a point does not project to a finite x and y. Labels sit beside their
 * lines, inside the rectangle, clear of every line and of each other; a label
 * with no free place is left out.
 */
class Graticule {
 public:
  /**
   * `mapping` is the label's Mapping group, for the caption; `aspect` says
   * which poles the projection draws as a point. Raises a vException
   * (Conversion) when the projection reports no range, a range that is not
   * finite, or a ground range that cannot be sampled (see graticule::Sample).
   * Changes the projection's current point.
   */
  static std::string Svg(Varn::Projection &projection, const Varn::PvlContainer &mapping,
                         const graticule::Aspect &aspect);
  /** The same with the aspect found by graticule::FindAspect. */
  static std::string Svg(Varn::Projection &projection, const Varn::PvlContainer &mapping);
};

}  // namespace varnproj

#endif
