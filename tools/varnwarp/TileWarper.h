#ifndef VARN_TOOLS_WARP_TILEWARPER_H
#define VARN_TOOLS_WARP_TILEWARPER_H

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "AreaRows.h"
#include "InputRaster.h"
#include "Kernels.h"
#include "ModeKernel.h"
#include "PixelMapping.h"
#include "SmallFootprint.h"
#include "Tile.h"
#include "Window.h"

namespace varnwarp {

/**
 * Computes output tiles, one thread's worth: maps the tile's pixels onto the
 * source, reads only the source window they need, and resamples. A tile
 * whose window would take more than `windowBytes` is cut in halves until it
 * fits (down to single pixels), so memory stays bounded whatever the sizes.
 */
class TileWarper {
 public:
  TileWarper(const PixelMapping &mapping, const InputInfo &input, Method method,
             std::size_t windowBytes);

  /**
   * Fills `out` with the tile's values: band firstBand + b's pixel (x, y) of
   * the tile at out[(b * height + y) * width + x]; NaN for nodata. Raises
   * std::runtime_error if the input cannot be read.
   */
  void Warp(const Tile &tile, std::vector<double> &out);

 private:
  // Where pixel (x, y) of a rectangle goes in the tile's band planes.
  struct Placement {
    std::size_t first = 0;   // the rectangle's first pixel in a plane
    std::size_t stride = 0;  // a row of the tile
    std::size_t plane = 0;   // a band plane of the tile
    std::size_t At(int x, int y) const {
      return first + static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x);
    }
  };

  void WarpRect(const Tile &tile, const Tile &rect, std::vector<double> &out);
  void MapRect(const Tile &rect);
  bool PlainBounds(const Tile &rect, Window &bounds) const;
  Window CoverageBounds(const Tile &rect);
  bool TooLarge(const Window &bounds, const Tile &rect) const;
  void ReadWindow(const Window &bounds);
  void SampleNearestInside(const Tile &rect, const Placement &at, double *out) const;
  void SamplePointsInRows(const Tile &rect, const Placement &at, double *out) const;
  void SampleEach(const Tile &rect, const Placement &at, double *out);
  void SampleAreas(const Tile &rect, const Placement &at, double *out);
  AreaRowRule AreaRule() const;
  bool SampleAreasInOnePass(const Tile &tile, const Tile &rect, std::vector<double> &out);
  void AreaBoxes(const Tile &rect);
  void AreaPixelSupport(const Tile &rect, int x, int y, long long &c0, long long &c1, long long &r0,
                        long long &r1);
  bool Box(const Tile &rect, int x, int y, double box[4]) const;
  void FootprintTaps(const Tile &rect, int x, int y);
  void SampleFootprint(const Tile &rect, int x, int y, double *out);

  const PixelMapping &mapping;
  const InputInfo &input;
  const SourceGrid &grid;
  Method method;
  std::size_t windowBytes;
  int firstBand = 0, bands = 0;  // the bands of the tile being warped
  InputReader reader;
  Coverage coverage;
  Window window;
  std::vector<double> u, v;              // centres of the current rectangle
  std::vector<double> cornerU, cornerV;  // its pixel corners (area methods only)
  // Area methods, a value each pixel: its box (AreaBoxes, AreaPixelSupport), whether it is
  // RowBoxes's (widened, with its support) and whether its footprint is sampled.
  std::vector<double> boxU0, boxU1, boxV0, boxV1;
  std::vector<std::int32_t> supportC0, supportC1, supportR0, supportR1;
  std::vector<unsigned char> easy, sampled;
  std::vector<double> values;
  ModeKernel mode;
  SmallFootprint small;  // the footprint of a box over at most 2 x 2 source pixels
  std::vector<std::pair<std::size_t, double>> taps;        // offset in the window, weight
  std::vector<double> sampleI, sampleJ, sampleU, sampleV;  // a sampled footprint's points
};

}  // namespace varnwarp

#endif
