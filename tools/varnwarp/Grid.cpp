#include "Grid.h"

#include <cmath>
#include <cstdio>

namespace varnwarp {

namespace {

// The largest side GeoTIFF stores, and a bound that keeps pixel counts exact.
constexpr double kMaxSide = 2147483647.0;

// Pixels needed to cover `span` at `resolution`, forgiving a rounding error
// of a millionth of a pixel so that exact multiples do not gain a column.
double PixelsFor(double span, double resolution) {
  return std::ceil(span / resolution - 1e-6);
}

// Pixels of `resolution` nearest to `span`, halves upwards: gdalwarp's count
// for -te with -tr, so that the same command makes the same grid.
double NearestPixelsFor(double span, double resolution) {
  return std::floor((span + resolution / 2) / resolution);
}

}  // namespace

void Grid::GeoTransform(double gt[6]) const {
  gt[0] = minX;
  gt[1] = pixelWidth;
  gt[2] = 0.0;
  gt[3] = maxY;
  gt[4] = 0.0;
  gt[5] = -pixelHeight;
}

bool MakeGrid(const double range[4], const GridRequest &request, double defaultResolution,
              Grid &grid, std::string &error) {
  const double *box = request.hasExtent ? request.extent : range;
  double minX = box[0], maxX = box[1], minY = box[2], maxY = box[3];
  if (!(std::isfinite(minX) && std::isfinite(maxX) && std::isfinite(minY) && std::isfinite(maxY)) ||
      !(minX < maxX) || !(minY < maxY)) {
    error = request.hasExtent ? "-te needs XMIN < XMAX and YMIN < YMAX, all finite"
                              : "the label's coordinate range is empty or not finite";
    return false;
  }
  double width = 0.0, height = 0.0, pixelWidth = 0.0, pixelHeight = 0.0;
  if (request.sizeWidth > 0) {
    width = static_cast<double>(request.sizeWidth);
    height = static_cast<double>(request.sizeHeight);
    pixelWidth = (maxX - minX) / width;
    pixelHeight = (maxY - minY) / height;
  } else {
    const double r = request.resolution > 0.0 ? request.resolution : defaultResolution;
    if (!(r > 0.0) || !std::isfinite(r)) {
      error = "no pixel size: give --resolution or --size";
      return false;
    }
    if (request.hasExtent) {
      width = NearestPixelsFor(maxX - minX, r);
      height = NearestPixelsFor(maxY - minY, r);
    } else {
      minX = std::floor(minX / r) * r;
      maxX = std::ceil(maxX / r) * r;
      minY = std::floor(minY / r) * r;
      maxY = std::ceil(maxY / r) * r;
      width = PixelsFor(maxX - minX, r);
      height = PixelsFor(maxY - minY, r);
    }
    pixelWidth = pixelHeight = r;
  }
  if (!(width >= 1.0 && height >= 1.0 && width <= kMaxSide && height <= kMaxSide)) {
    char text[160];
    std::snprintf(text, sizeof text,
                  "the output grid would be %.6g x %.6g pixels; choose another %s", width, height,
                  request.sizeWidth > 0 ? "--size" : "--resolution");
    error = text;
    return false;
  }
  grid.minX = minX;
  grid.maxY = maxY;
  grid.pixelWidth = pixelWidth;
  grid.pixelHeight = pixelHeight;
  grid.width = static_cast<long long>(width);
  grid.height = static_cast<long long>(height);
  return true;
}

}  // namespace varnwarp
