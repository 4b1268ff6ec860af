/*
 * Builds one tile warper per input and overlays their results: the first fills the output buffer,
 * and each later one is warped into a scratch buffer whose non-NaN values overwrite it.
 */
#include "MosaicWarper.h"

#include <cmath>

namespace varnwarp {

MosaicWarper::MosaicWarper(const std::vector<const PixelMapping *> &mappings,
                           const std::vector<InputInfo> &inputs, Method method,
                           std::size_t windowBytes) {
  warpers.reserve(inputs.size());
  for (std::size_t k = 0; k < inputs.size(); ++k)
    warpers.push_back(std::make_unique<TileWarper>(*mappings[k], inputs[k], method, windowBytes));
}

void MosaicWarper::Warp(const Tile &tile, std::vector<double> &out) {
  // The first input's NaNs land in the output as they are, so there must be at least one input.
  warpers[0]->Warp(tile, out);
  for (std::size_t k = 1; k < warpers.size(); ++k) {
    warpers[k]->Warp(tile, layer);
    const std::size_t n = out.size();
    for (std::size_t i = 0; i < n; ++i) {
      if (!std::isnan(layer[i]))
        out[i] = layer[i];
    }
  }
}

}  // namespace varnwarp
