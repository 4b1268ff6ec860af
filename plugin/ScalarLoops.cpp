// The scalar batch loops: the one-point formulas over arrays, with nothing
// written to the object. They give SetGround's and SetCoordinate's results
// bit for bit, and serve the vector loops for the points those hand back.
#include <cmath>
#include <limits>

#include "PointFormulas.h"
#include "PolarStereographic.h"
#include "vException.h"

namespace Varn {

std::size_t PolarStereographic::ForwardScalar(std::size_t n, const double *lat, const double *lon,
                                              double *xs, double *ys) const {
  const PointConstants k = PointConstantsOf();
  std::size_t finite = 0;
  for (std::size_t i = 0; i < n; ++i) {
    double x = 0.0, y = 0.0;
    ProjectPoint(k, lat[i], lon[i], x, y);
    xs[i] = x;
    ys[i] = y;
    finite += static_cast<std::size_t>(std::isfinite(x) && std::isfinite(y));
  }
  return finite;
}

std::size_t PolarStereographic::InverseScalar(std::size_t n, const double *xs, const double *ys,
                                              double *lat, double *lon) const {
  const PointConstants k = PointConstantsOf();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  std::size_t finite = 0;
  for (std::size_t i = 0; i < n; ++i) {
    double la = nan, lo = nan;
    bool inverted = false;
    try {
      inverted = InvertPoint(k, xs[i], ys[i], la, lo);
    } catch (const vException &) {
      // SetCoordinate passes this error on; here the point is refused.
    }
    if (!inverted)
      la = lo = nan;
    lat[i] = la;
    lon[i] = lo;
    finite += static_cast<std::size_t>(std::isfinite(la) && std::isfinite(lo));
  }
  return finite;
}

}  // namespace Varn
