#ifndef VARN_TOOLS_LINESTYLE_H
#define VARN_TOOLS_LINESTYLE_H

#include <limits>
#include <string>

#include "NumberFormat.h"

namespace varnproj {

/** How the points of a line are read and written. */
struct LineStyle {
  enum Direction { Forward, Inverse } direction = Forward;
  bool swapInput = false;       ///< longitude first (forward), y first (inverse)
  bool swapOutput = false;      ///< the two results in the other order
  bool echo = false;            ///< the two input fields, as written, before the results
  bool factors = false;         ///< the ground point's five scale factors after the results
  char comment = '#';           ///< lines whose first non-blank character this is are copied
  std::string errorText = "*";  ///< written for each result of a point not converted
  NumberFormat format;
  /** Forward: the latitude refused as the pole the map sends to infinity (NaN: none). */
  double oppositePole = std::numeric_limits<double>::quiet_NaN();
};

}  // namespace varnproj

#endif
