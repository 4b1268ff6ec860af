#include "Footprint.h"

namespace varnwarp {

void AreaSupport(const SourceGrid &grid, double u0, double u1, double v0, double v1, long long &c0,
                 long long &c1, long long &r0, long long &r1) {
  WidenToOnePixel(u0, u1);
  WidenToOnePixel(v0, v1);
  // Floor (and ceil as -Floor(-x)) give std::floor's and std::ceil's integers without a call.
  c0 = Floor(u0 + 0.5);
  c1 = -Floor(-(u1 + 0.5)) - 1;
  r0 = std::max(0LL, Floor(v0 + 0.5));
  r1 = std::min(grid.height - 1, -Floor(-(v1 + 0.5)) - 1);
  if (!grid.wraps) {
    c0 = std::max(0LL, c0);
    c1 = std::min(grid.width - 1, c1);
  } else if (c1 - c0 + 1 > grid.width) {
    c1 = c0 + grid.width - 1;
  }
  if (c1 < c0)
    c1 = c0;
  if (r1 < r0)
    r1 = r0;
}

}  // namespace varnwarp
