#ifndef VARN_TOOLS_WARP_SOURCEMASK_H
#define VARN_TOOLS_WARP_SOURCEMASK_H

#include <functional>
#include <vector>

#include "Window.h"

namespace varnwarp {

struct InputInfo;

/**
 * Which pixels of a window read from the input are data, as gdalwarp
 * decides it, and NaN where they are not. Band by band (InputInfo's
 * unifiedNodata false): a band's pixel holding that band's nodata value is
 * nodata in that band alone. Unified (gdalwarp's UNIFIED_SRC_NODATA=YES, its
 * default with -srcnodata): a pixel is nodata in every band where every band
 * holds its own nodata value, and data in every band elsewhere, a value
 * equal to its band's nodata included; a band without a nodata value makes
 * every pixel data. NaN on a floating band stays nodata in that band.
 */
class SourceMask {
 public:
  /** Reads file band `band` (0-based) of the window into `plane` (Window::Pixels values). */
  using PlaneReader = std::function<void(int band, double *plane)>;

  explicit SourceMask(const InputInfo &info);

  /**
   * Masks `window`, whose data holds bands firstBand .. firstBand +
   * window.bands - 1 as read; `readOther` reads a band outside them where
   * the mask needs every band.
   */
  void Apply(Window &window, int firstBand, const PlaneReader &readOther);

 private:
  void BandByBand(Window &window, int firstBand) const;
  void Unified(Window &window, int firstBand, const PlaneReader &readOther);

  const InputInfo &info;
  std::vector<unsigned char> nodata;  // per pixel: every band so far holds its nodata value
  std::vector<double> other;          // a band outside the window's bands
};

}  // namespace varnwarp

#endif
