#include "Grid.h"

#include <cmath>
#include <cstdio>
#include <string>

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

// Why the grid cannot be made, naming the value at fault and its limit: a pixel size that
// makes more pixels than a side holds, or one so coarse that it makes none (-te) or that
// the edges widened to whole pixels pass the largest finite number (1e308: "inf" pixels).
std::string GridSizeError(const double box[4], const GridRequest &request, double width,
                          double height, double resolution) {
  const bool sized = request.sizeWidth > 0;
  const double span = std::fmax(box[1] - box[0], box[3] - box[2]);
  const char *area = request.hasExtent ? "-te's extent" : "the label's coordinate range";
  char text[400];
  if (sized) {
    std::snprintf(text, sizeof text,
                  "--size %lld %lld over %s (%.6g x %.6g) makes pixels too small to hold; "
                  "choose a smaller --size",
                  request.sizeWidth, request.sizeHeight, area, box[1] - box[0], box[3] - box[2]);
  } else if (resolution < span && !(std::isfinite(width) && std::isfinite(height))) {
    // So fine that the span over it overflows.
    std::snprintf(text, sizeof text,
                  "the pixel size %.15g (--resolution, -tr) would make more than %.0f pixels a "
                  "side over %s (%.6g x %.6g); give a resolution of at least %.6g",
                  resolution, kMaxSide, area, box[1] - box[0], box[3] - box[2], span / kMaxSide);
  } else if (std::isfinite(width) && std::isfinite(height) &&
             (width > kMaxSide || height > kMaxSide)) {
    std::snprintf(text, sizeof text,
                  "the pixel size %.15g (--resolution, -tr) would make a grid of %.6g x %.6g "
                  "pixels over %s, more "
                  "than %.0f a side; give a resolution of at least %.6g",
                  resolution, width, height, area, kMaxSide, span / kMaxSide);
  } else {
    std::snprintf(text, sizeof text,
                  "the pixel size %.15g (--resolution, -tr) is coarser than %s (%.6g x %.6g) can "
                  "hold as whole "
                  "pixels; give a resolution of at most %.6g",
                  resolution, area, box[1] - box[0], box[3] - box[2], span);
  }
  return text;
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
    error = GridSizeError(box, request, width, height, pixelWidth);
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
