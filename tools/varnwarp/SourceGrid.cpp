/*
 * Derives the wrap and pole flags and the reciprocal pixel sizes that Locate and Fold rely on, so
 * Classify must run again after its inputs change.
 */
#include "SourceGrid.h"

#include <cmath>

namespace varnwarp {

void SourceGrid::Classify() {
  widthD = static_cast<double>(width);
  heightD = static_cast<double>(height);
  rowsPerUnit = 1.0 / gt[5];
  columnSign = gt[1] > 0 ? 1.0 : -1.0;
  // Geographic columns count from the first edge eastwards or westwards, by |gt[1]|.
  columnsPerUnit = geographic ? 1.0 / std::fabs(gt[1]) : 1.0 / gt[1];
  wraps = poleAtTop = poleAtBottom = false;
  if (!geographic)
    return;
  const double dx = std::fabs(gt[1]), dy = std::fabs(gt[5]);
  wraps = std::fabs(static_cast<double>(width) * dx - 360.0) <= 1e-3 * dx;
  // The fold over a pole shifts by width / 2 columns, exactly 180 degrees only for an even width.
  if (!wraps || width % 2 != 0)
    return;
  const double top = gt[3], bottom = gt[3] + static_cast<double>(height) * gt[5];
  poleAtTop = std::fabs(std::fabs(top) - 90.0) <= 1e-3 * dy;
  poleAtBottom = std::fabs(std::fabs(bottom) - 90.0) <= 1e-3 * dy;
}

}  // namespace varnwarp
