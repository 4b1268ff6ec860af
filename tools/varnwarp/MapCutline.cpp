/*
 * Projects a cutline onto the map by handing Cutline::Read a callback that converts one vertex at
 * a time in place.
 */
#include "MapCutline.h"

#include "CheckedPoints.h"

namespace varnwarp {

std::unique_ptr<Cutline> ReadMapCutline(const std::string &path, const Varn::Projection &projection,
                                        const Varn::PvlContainer &mapping, double tolerance) {
  const Varn::CheckedPoints points(projection, mapping);
  const Cutline::ToOutput toMap = [&](double &x, double &y) {
    // Both coordinates are read out first because Forward writes its results over x and y.
    const double lat = projection.LabelLatitude(y), lon = projection.LabelLongitude(x);
    return points.Forward(1, &lat, &lon, &x, &y) == 1;
  };
  return std::make_unique<Cutline>(Cutline::Read(path, toMap, tolerance));
}

}  // namespace varnwarp
