#ifndef VARN_TOOLS_WARP_SOURCEMASK_H
#define VARN_TOOLS_WARP_SOURCEMASK_H

#include <functional>
#include <vector>

#include "Window.h"

namespace varnwarp {

struct InputInfo;

/**
 * Which pixels of a window read from the input are data, as gdalwarp
 * decides it, and NaN where they are not (InputInfo's fields). Band by band
 * (unifiedNodata false): a band's pixel holding that band's nodata value is
 * nodata in that band alone. Unified (gdalwarp's UNIFIED_SRC_NODATA=YES, its
 * default with -srcnodata): a pixel is nodata in every band where every band
 * holds its own nodata value, and data in every band elsewhere, a value
 * equal to its band's nodata included; a band without a nodata value makes
 * every pixel data. NaN on a floating band stays nodata in that band.
 *
 * A per-dataset mask band (datasetMask): a pixel where it is 0 is nodata in
 * every band, with the nodata values' rule besides.
 *
 * A source alpha band (alphaBand): a pixel whose alpha is below 0.0001 of
 * alphaMax (0, or NaN; 1 to 3 of an Int16's 32767) is nodata in every band,
 * as gdalwarp writes nothing from it into any band or the output alpha; with
 * alphaBlends a partly transparent pixel's value v becomes v d + alphaFill
 * (1 - d), d the alpha over alphaMax (v itself from 0.9999), as gdalwarp
 * writes it into an output without alpha or nodata. The output alpha band
 * (outputAlpha): NaN where no band has data, else the source alpha scaled
 * to outputAlphaMax, or outputAlphaMax itself (alphaFull, or an alpha band
 * added by -dstalpha).
 */
class SourceMask {
 public:
  /** Reads file band `band` (0-based) of the window into `plane` (Window::Pixels values). */
  using PlaneReader = std::function<void(int band, double *plane)>;
  /** Reads the mask band of the window into `plane` (Window::Pixels bytes, 0 for nodata). */
  using MaskReader = std::function<void(unsigned char *plane)>;

  explicit SourceMask(const InputInfo &info);

  /**
   * Masks `window`, whose data holds the warp's bands firstBand ..
   * firstBand + window.bands - 1 as read (an added alpha band's plane
   * unread); `readOther` reads a file band where the mask needs one outside
   * them, and `readMask` the mask band where datasetMask.
   */
  void Apply(Window &window, int firstBand, const PlaneReader &readOther,
             const MaskReader &readMask);

 private:
  bool IsData(int band) const;
  double Density(double alphaValue) const;
  const double *Plane(const Window &window, int firstBand, int band, std::vector<double> &scratch,
                      const PlaneReader &readOther) const;
  void Mask(double *values, std::size_t n, int band) const;

  const InputInfo &info;
  bool unified = false;                // unified, and every data band has a nodata value
  std::vector<unsigned char> dead;     // per pixel: nodata in every band
  std::vector<unsigned char> allHeld;  // per pixel: every data band so far holds its value
  std::vector<unsigned char> anyData;  // per pixel: some band has data (the output alpha)
  std::vector<double> alpha;           // the source alpha of the window
  std::vector<double> other;           // a band outside the window's bands
};

}  // namespace varnwarp

#endif
