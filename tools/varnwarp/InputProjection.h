#ifndef VARN_TOOLS_WARP_INPUTPROJECTION_H
#define VARN_TOOLS_WARP_INPUTPROJECTION_H

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "SourceGrid.h"

namespace varnwarp {

/**
 * A projected input's CRS through PROJ: latitude and longitude (degrees) of
 * the CRS's own base geographic CRS, on the input's body, to x, y in the
 * CRS's units along the axes of the input's geotransform (easting,
 * northing), and back, with PROJ's exact formulas (no approximation). The
 * longitudes are the body's, east of its own prime meridian: a base CRS
 * counting from another one (+pm=paris, say) has it added.
 *
 * Safe from several threads on one object: each call takes a PROJ object
 * of its own from a pool (one is made per thread that calls at once).
 */
class InputProjection {
 public:
  /**
   * From the CRS's WKT. Raises std::runtime_error naming `path` when PROJ
   * cannot read it or cannot take it to its geographic coordinates (a CRS
   * that is not projected, or a conversion without an inverse).
   */
  InputProjection(const std::string &wkt, const std::string &path);
  ~InputProjection();
  InputProjection(const InputProjection &) = delete;
  InputProjection &operator=(const InputProjection &) = delete;

  /**
   * n points: x[k], y[k] from lat[k], lon[k] (degrees). A point PROJ cannot
   * convert gives NaN. The outputs may be the inputs' arrays, in either
   * order (x over lat, y over lon).
   */
  void Forward(std::size_t n, const double *lat, const double *lon, double *x, double *y) const;
  /** The other way: lat[k], lon[k] from x[k], y[k]; NaN where PROJ cannot. */
  void Inverse(std::size_t n, const double *x, const double *y, double *lat, double *lon) const;

  /**
   * Whether the input's pixel grid (width x height, geotransform gt in the
   * CRS's units) is, through this CRS, a regular latitude-longitude grid, as
   * an equirectangular (simple cylindrical) map is: longitude a linear
   * function of the column alone and latitude of the row alone, to a
   * millionth of a pixel at sample points over the whole grid, within 90
   * degrees of latitude and 360 of longitude. If so, `degrees` is that
   * grid's geotransform in degrees (longitude of the first column edge,
   * degrees a column, latitude of the first row edge, degrees a row).
   */
  bool AsLatitudeLongitudeGrid(long long width, long long height, const double gt[6],
                               double degrees[6]) const;

 private:
  struct Handle;
  Handle *Acquire() const;
  void Release(Handle *handle) const;
  void Transform(bool forward, std::size_t n, double *first, double *second) const;

  std::unique_ptr<Handle> prototype;
  double primeMeridian = 0.0;  // the base CRS's prime meridian, degrees east
  mutable std::mutex mutex;
  mutable std::vector<std::unique_ptr<Handle>> pool;
  mutable std::vector<Handle *> idle;
};

}  // namespace varnwarp

#endif
