/*
 * Turns a run of output pixel positions into continuous source pixel coordinates, in either
 * direction between map and latitude-longitude. Each row passes through the projection and then
 * SourceGrid::Locate, with the caller's two arrays holding every intermediate stage in place. The
 * constructor also finds where the map's pole falls, which TouchesPole uses to pick out the pixels
 * around it.
 */
#include "PixelMapping.h"

#include <cmath>

#include "GroundPoint.h"

namespace varnwarp {

PixelMapping::PixelMapping(const Varn::Projection &p, Direction d, const Grid &o,
                           const SourceGrid &s, InputConventions in)
    : projection(p),
      direction(d),
      output(o),
      source(s),
      input(in),
      labelPlanetocentric(p.LatitudeTypeValue() == Varn::Projection::Planetocentric),
      labelPositiveWest(p.LongitudeDirectionValue() == Varn::Projection::PositiveWest) {
  if (direction == ToMap) {
    // The projection's own pole is where its inverse of the origin lands.
    double x = 0.0, y = 0.0, lat = 0.0, lon = 0.0;
    projection.Inverse(1, &x, &y, &lat, &lon);
    const double pole = lat > 0.0 ? 90.0 : -90.0;
    double poleLat = pole, poleLon = 0.0;
    projection.Forward(1, &poleLat, &poleLon, &poleX, &poleY);
    // The row coordinate is centre-based: with the top edge at 90 and one-degree rows, the pole
    // lies at -0.5. It is set only when mapping to a map, as are poleX and poleY.
    poleRow = source.RowOfLatitude(pole);
  }
}

// The arguments i0 and j count from pixel edges, so the centre of pixel 3 is 3.5. Points outside
// the source come out as NaN in both arrays.
void PixelMapping::MapRow(double i0, double j, std::size_t n, double *u, double *v) const {
  if (direction == ToMap) {
    const double y = output.EdgeY(j);
    const double minX = output.minX, pixelWidth = output.pixelWidth;
    for (std::size_t k = 0; k < n; ++k) {
      u[k] = minX + (i0 + static_cast<double>(k)) * pixelWidth;  // output.EdgeX
      v[k] = y;
    }
    projection.Inverse(n, u, v, u, v);  // u, v now latitude, longitude
    // Goes from the label's convention to planetographic, positive east, and from there to the
    // input's. When both sides already use that form the loop is skipped.
    if (labelPlanetocentric || labelPositiveWest || input.planetocentric || input.positiveWest) {
      for (std::size_t k = 0; k < n; ++k) {
        double lat = u[k], lon = v[k];
        if (labelPlanetocentric)
          lat = projection.ToPlanetographic(lat);
        if (labelPositiveWest)
          lon = -lon;
        if (input.planetocentric)
          lat = projection.ToPlanetocentric(lat);
        if (input.positiveWest)
          lon = -lon;
        u[k] = lat;
        v[k] = lon;
      }
    }
    // A copy of the grid on the stack: its constants stay in registers through the loop.
    const SourceGrid grid = source;
    for (std::size_t k = 0; k < n; ++k) {
      // Copied first, because Locate writes its results into the same two elements. It takes x
      // first, hence longitude before latitude.
      const double lat = u[k], lon = v[k];
      grid.Locate(lon, lat, u[k], v[k]);
    }
    return;
  }
  const double lat0 = output.EdgeY(j);
  for (std::size_t k = 0; k < n; ++k) {
    double lat = lat0, lon = output.EdgeX(i0 + static_cast<double>(k));
    if (!Varn::IsAcceptedGroundPoint(lat, lon)) {
      u[k] = v[k] = NAN;
      continue;
    }
    // Here the conversion runs the other way, from planetographic, positive east to what the
    // label's projection expects.
    if (labelPlanetocentric)
      lat = projection.ToPlanetocentric(lat);
    if (labelPositiveWest)
      lon = -lon;
    u[k] = lat;
    v[k] = lon;
  }
  projection.Forward(n, u, v, u, v);  // u, v now x, y
  for (std::size_t k = 0; k < n; ++k) {
    const double x = u[k], y = v[k];
    source.Locate(x, y, u[k], v[k]);
  }
}

bool PixelMapping::TouchesPole(long long i, long long j) const {
  const double di = static_cast<double>(i), dj = static_cast<double>(j);
  // Y falls as j grows, so the upper edge is at j and the lower at j + 1. Edges count as inside,
  // so a pole on a shared corner touches all four pixels around it.
  return direction == ToMap && poleX >= output.EdgeX(di) && poleX <= output.EdgeX(di + 1.0) &&
         poleY <= output.EdgeY(dj) && poleY >= output.EdgeY(dj + 1.0);
}

}  // namespace varnwarp
