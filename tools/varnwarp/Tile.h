#ifndef VARN_TOOLS_WARP_TILE_H
#define VARN_TOOLS_WARP_TILE_H

namespace varnwarp {

/** A rectangle of output pixels, and the bands of it to compute. */
struct Tile {
  long long x0 = 0, y0 = 0;
  int width = 0, height = 0;
  int firstBand = 0;  ///< 0-based
  int bandCount = 0;  ///< 0: every band from firstBand on
};

}  // namespace varnwarp

#endif
