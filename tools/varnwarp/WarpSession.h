#ifndef VARN_TOOLS_WARP_WARPSESSION_H
#define VARN_TOOLS_WARP_WARPSESSION_H

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "BandNodata.h"
#include "Cutline.h"
#include "GdalErrors.h"
#include "Grid.h"
#include "InputRaster.h"
#include "KeptMetadata.h"
#include "Projection.h"
#include "Pvl.h"
#include "WarpOptions.h"

namespace varnwarp {

class MosaicWarper;
class PixelMapping;

/** Where a warp's warnings go (one message, without the program's name). */
using WarningSink = std::function<void(const std::string &message)>;

/**
 * One warp made ready as varnwarp makes it for `options` (their output path,
 * creation options and --allow-large aside): the label's projection, the
 * inputs, the output grid, type and nodata; and, for a caller that cuts the
 * work itself (the Python package, Dask), any tile of the output with
 * varnwarp's values to the bit. No process-wide handler is installed: the
 * GDAL messages of a thread are routed to the session while it runs one of
 * its calls. There is no limit on the output's size here.
 *
 * Construction raises Varn::vException for the label and
 * std::runtime_error for the rest, as varnwarp reports them; warnings
 * (another body's ellipsoid, an input without a CRS, unread map keywords,
 * GDAL's) go to `warn`.
 */
class WarpSession {
 public:
  explicit WarpSession(const WarpOptions &options, WarningSink warn);
  ~WarpSession();
  WarpSession(const WarpSession &) = delete;
  WarpSession &operator=(const WarpSession &) = delete;

  const Grid &OutputGrid() const { return grid; }
  int Bands() const { return inputs.front().bands; }
  /** The output's alpha band (0-based; -srcalpha, -dstalpha), or -1 for none. */
  int AlphaBand() const { return inputs.front().outputAlpha; }
  /** The output's GDALDataType: the smallest that holds every input's values. */
  int DataType() const { return dataType; }
  /** Every band's nodata value, what nothing mapped becomes (see BandNodata). */
  double Nodata() const { return nodata.value; }
  /** Band b's (0-based) nodata value: Nodata(), or its own from a -dstnodata list. */
  double BandNodata(int b) const { return nodata.ForBand(b); }
  /** Whether the bands have nodata values of their own (a -dstnodata list). */
  bool NodataPerBand() const { return !nodata.bands.empty(); }
  /** Whether the output states it (not with -dstnodata None). */
  bool HasNodata() const { return nodata.declared; }
  /** The output's CRS as WKT2:2019: the label's map, or with -I its geographic CRS. */
  const std::string &CrsWkt() const { return crsWkt; }
  /** The first input's metadata that the output keeps (see KeptMetadata; --nomd). */
  const KeptMetadata &Metadata() const { return metadata; }
  /** The label the map comes from, defaults included. */
  const Varn::Pvl &Label() const { return label; }

  /**
   * Tile (x0, y0, width, height) of the output (inside the grid), every band,
   * in the output's type as varnwarp writes it: band b's pixel (x, y) at
   * element (b * height + y) * width + x of `out`, nodata where nothing
   * maps. Thread-safe: calls at once warp with readers of their own (each
   * input opened again), kept for later calls. Raises std::runtime_error
   * when an input cannot be read or the tile is not inside the grid.
   */
  void WarpTile(long long x0, long long y0, int width, int height, void *out);

  // For varnwarp's writer: the pieces the tiles are made from.
  const WarpOptions &Options() const { return options; }
  const std::vector<InputInfo> &Inputs() const { return inputs; }
  const std::vector<const PixelMapping *> &Mappings() const { return pixels; }
  GdalErrors &Errors() { return errors; }
  /** -cutline's polygons on the output's grid; null without one. */
  const Cutline *CutlineOnGrid() const { return cutline.get(); }

 private:
  WarpOptions options;
  WarningSink warn;
  GdalErrors errors;
  Varn::Pvl label;
  std::unique_ptr<Varn::Projection> projection, twin;
  std::vector<InputInfo> inputs;
  std::vector<std::unique_ptr<PixelMapping>> mappings;
  std::vector<const PixelMapping *> pixels;
  Grid grid;
  std::unique_ptr<Cutline> cutline;
  int dataType = 0;
  OutputNodata nodata;
  std::string crsWkt;
  KeptMetadata metadata;
  std::mutex lock;  // guards the idle warpers
  std::vector<std::unique_ptr<MosaicWarper>> idle;
};

}  // namespace varnwarp

#endif
