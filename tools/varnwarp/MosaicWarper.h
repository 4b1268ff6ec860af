#ifndef VARN_TOOLS_WARP_MOSAICWARPER_H
#define VARN_TOOLS_WARP_MOSAICWARPER_H

#include <cstddef>
#include <memory>
#include <vector>

#include "InputRaster.h"
#include "PixelMapping.h"
#include "TileWarper.h"

namespace varnwarp {

/**
 * Computes output tiles from several inputs, one thread's worth: each input
 * is warped onto the tile with its own grid (TileWarper), in the order
 * given, and a later input's values with data replace an earlier one's,
 * band by band; where no input has data the value stays NaN (nodata).
 * `mappings[k]` maps the output onto `inputs[k]`; all inputs have the same
 * number of bands. Both must outlive the warper.
 */
class MosaicWarper {
 public:
  MosaicWarper(const std::vector<const PixelMapping *> &mappings,
               const std::vector<InputInfo> &inputs, Method method, std::size_t windowBytes);

  /** As TileWarper::Warp, for the mosaic of the inputs. */
  void Warp(const Tile &tile, std::vector<double> &out);

 private:
  std::vector<std::unique_ptr<TileWarper>> warpers;
  std::vector<double> layer;
};

}  // namespace varnwarp

#endif
