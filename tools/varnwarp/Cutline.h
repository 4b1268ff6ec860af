#ifndef VARN_TOOLS_WARP_CUTLINE_H
#define VARN_TOOLS_WARP_CUTLINE_H

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Grid.h"
#include "Tile.h"

namespace varnwarp {

/**
 * A cutline: the polygons of a vector file, carried into the output's
 * coordinates; output pixels whose centre lies outside every polygon are
 * nodata.
 *
 * The file is anything OGR opens as vector data (GeoJSON, shapefile,
 * GeoPackage, ...); every polygon and multipolygon feature of its first
 * layer counts (curved ones as OGR approximates them with lines), a hole as
 * a hole; any other geometry is an error. Its coordinates are in its layer's
 * CRS, or without one the body's latitude and longitude in degrees
 * (longitude first, positive east, geodetic); a CRS whose longitudes count
 * from another prime meridian (+pm=paris) has it added.
 *
 * Edges are straight lines in the cutline's own coordinates (a parallel in
 * latitude and longitude, a chord on a map); carried into the output's
 * coordinates they are densified, each cut in halves until its middle lies
 * within `tolerance` (output units) of the chord between its ends, so that
 * the curve the edge becomes is followed to that tolerance.
 */
class Cutline {
 public:
  /**
   * A point of the cutline's ground (longitude, latitude in degrees on its
   * body, geodetic, east positive) into the output's coordinates, in place;
   * false when the point has no place there (the opposite pole).
   */
  using ToOutput = std::function<bool(double &x, double &y)>;

  /**
   * Reads `path`. Raises std::runtime_error naming the file (and the feature)
   * when it cannot be opened, holds no polygon or a geometry of another
   * kind, its CRS cannot be taken to latitude and longitude, or one of its
   * points has no place in the output.
   */
  static Cutline Read(const std::string &path, const ToOutput &toOutput, double tolerance);

  /**
   * The cutline as Read takes it, for an output in the body's longitude and
   * latitude (varnwarp -I): a cutline in latitude and longitude (no CRS, or
   * a geographic one) as its longitudes and latitudes are, its edges
   * straight. A projected one stays in its own coordinates, since its rings
   * may go round a pole, which a latitude-longitude grid cuts open at its
   * seam: Mask then takes each pixel centre (longitude, latitude on the
   * cutline's own body) into the cutline's CRS by PROJ and tests it there,
   * against edges straight on that map, as on a map output; Projected() is
   * true, Bounds() the whole body and Misses() always false.
   */
  static Cutline ReadGround(const std::string &path);

  /** Whether the polygons stay in a projected CRS of the file's (ReadGround). */
  bool Projected() const { return projected != nullptr; }

  /**
   * Adds copies of every polygon moved east or west by whole multiples of
   * `period` (360 degrees), each copy whose box reaches [minX, maxX] (the
   * output's longitudes), so that a pixel is inside when any copy holds it:
   * a polygon drawn across the grid's seam (170 to 190 on a -180 to 180
   * grid, -10 to 10 on a 0 to 360 one) covers both sides of it. Bounds()
   * then holds the copies too; the box before is what Read gave. A polygon
   * that would need more than kMostCopies copies (longitudes or an output
   * many turns wide) is refused with std::runtime_error, naming its
   * longitudes, before any copy is made.
   */
  void RepeatEvery(double period, double minX, double maxX);
  static constexpr int kMostCopies = 64;

  /** The bounding box of the carried polygons: minX maxX minY maxY. */
  const double *Bounds() const { return box; }

  /** Whether no pixel of `tile` of `grid` can lie inside (its box misses the cutline's). */
  bool Misses(const Grid &grid, const Tile &tile) const;

  /**
   * Sets to NaN every value of the tile (planes of tile.width x tile.height,
   * as TileWarper::Warp writes them) whose pixel centre lies outside every
   * polygon: inside means an odd number of the polygon's ring edges cross
   * the centre's row to its left (a centre exactly on an edge counts inside
   * on the left and bottom edges, outside on the right and top ones).
   */
  void Mask(const Grid &grid, const Tile &tile, std::vector<double> &values) const;

  /** An edge in output units, from its lower end (y0 <= y1). */
  struct Edge {
    double x0, y0, x1, y1;
  };

 private:
  struct OnMap;
  static Cutline ReadWith(const std::string &path, const ToOutput &toOutput, double tolerance,
                          bool keepProjected);
  void MaskOnMap(const Grid &grid, const Tile &tile, std::vector<double> &values) const;
  std::vector<std::vector<Edge>> polygons;  // each polygon's rings' edges, in output units
  std::shared_ptr<const OnMap> projected;   // polygons on the file's map, for ReadGround
  double box[4] = {0, 0, 0, 0};
};

}  // namespace varnwarp

#endif
