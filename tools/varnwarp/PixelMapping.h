#ifndef VARN_TOOLS_WARP_PIXELMAPPING_H
#define VARN_TOOLS_WARP_PIXELMAPPING_H

#include <cstddef>

#include "Grid.h"
#include "InputProjection.h"
#include "Projection.h"
#include "SourceGrid.h"

namespace varnwarp {

/** How the input's latitudes and longitudes are to be read. */
struct InputConventions {
  bool planetocentric = false;  ///< else planetographic (geodetic), as GDAL means them
  bool positiveWest = false;    ///< else positive east
};

/**
 * Where the output's pixels fall on the source raster.
 *
 * ToMap: the output is the label's map (x, y in the radius's unit) and the
 * source a latitude-longitude raster; a point goes through the projection's
 * batch Inverse, from the label's conventions to geodetic east-positive
 * degrees, then to the input's conventions, and on a source that is a map
 * of another projection (`toSource`, see InputInfo::projection) through
 * that map's projection into its coordinates.
 * ToLatitudeLongitude (varnwarp -I): the output is a grid of geodetic
 * latitude and east-positive longitude in degrees and the source a map in
 * the projection; a point goes to the label's conventions and through the
 * batch Forward.
 *
 * Both use the projection read-only and are safe on one object from
 * several threads.
 */
class PixelMapping {
 public:
  enum Direction { ToMap, ToLatitudeLongitude };

  PixelMapping(const Varn::Projection &projection, Direction direction, const Grid &output,
               const SourceGrid &source, InputConventions input,
               const InputProjection *toSource = nullptr);

  /**
   * Continuous source pixel coordinates (u, v) of n output points on row
   * position j (j + 1/2 for the centres of row j, j for its top edge), at
   * column positions i0, i0 + 1, ... (again + 1/2 for centres). NaN for a
   * point outside the source or that does not convert.
   */
  void MapRow(double i0, double j, std::size_t n, double *u, double *v) const;
  /** On ToMap: (u, v) of n output points at positions (i[k], j[k]), as MapRow gives them. */
  void MapPoints(std::size_t n, const double *i, const double *j, double *u, double *v) const;

  Direction GetDirection() const { return direction; }

  /**
   * On ToMap: whether the output pixel (i, j) touches the projection's pole,
   * and the source row v of that pole.
   */
  bool TouchesPole(long long i, long long j) const;
  double PoleRow() const { return poleRow; }

 private:
  void MapToSource(std::size_t n, double *u, double *v) const;
  void LocateWrapping(std::size_t n, double *u, double *v) const;

  const Varn::Projection &projection;
  Direction direction;
  Grid output;
  const SourceGrid &source;
  InputConventions input;
  const InputProjection *toSource;
  bool labelPlanetocentric, labelPositiveWest;
  double poleX = 0.0, poleY = 0.0, poleRow = 0.0;
};

}  // namespace varnwarp

#endif
