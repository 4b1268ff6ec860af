#ifndef VARN_TOOLS_WARP_GRID_H
#define VARN_TOOLS_WARP_GRID_H

#include <string>

namespace varnwarp {

/**
 * A north-up, axis-aligned output grid, pixel-is-area: column i's centre at
 * minX + (i + 1/2) pixelWidth, row j's at maxY - (j + 1/2) pixelHeight.
 * Units are the map's (projection units, or degrees for a latitude-longitude
 * grid). pixelWidth, pixelHeight > 0; width, height >= 1.
 */
struct Grid {
  double minX = 0.0;
  double maxY = 0.0;
  double pixelWidth = 0.0;
  double pixelHeight = 0.0;
  long long width = 0;
  long long height = 0;

  double CenterX(double i) const { return minX + (i + 0.5) * pixelWidth; }
  double CenterY(double j) const { return maxY - (j + 0.5) * pixelHeight; }
  double EdgeX(double i) const { return minX + i * pixelWidth; }
  double EdgeY(double j) const { return maxY - j * pixelHeight; }
  /** GDAL's affine geotransform of the grid. */
  void GeoTransform(double gt[6]) const;
};

/** What the command line asked of the output grid. */
struct GridRequest {
  bool hasExtent = false;
  double extent[4] = {0, 0, 0, 0};  ///< minX maxX minY maxY
  double resolution = 0.0;          ///< map units per pixel; 0: not given
  long long sizeWidth = 0;          ///< 0: not given
  long long sizeHeight = 0;
};

/**
 * The output grid for `request`. Without an extent (-te) the grid covers `range`
 * (minX maxX minY maxY, the label's coordinate range) widened outwards to
 * whole multiples of the resolution, so that the map's origin falls on a
 * pixel corner; with one, the extent's west and north edges are kept
 * and its width and height are rounded to the nearest whole number of
 * pixels (halves upwards), as gdalwarp rounds them.
 * --size divides the extent (given or the range) into exactly that many
 * pixels. Without --resolution or --size, `defaultResolution` serves.
 * Returns false with a message naming the option at fault.
 */
bool MakeGrid(const double range[4], const GridRequest &request, double defaultResolution,
              Grid &grid, std::string &error);

}  // namespace varnwarp

#endif
