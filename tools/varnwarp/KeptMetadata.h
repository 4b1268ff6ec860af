#ifndef VARN_TOOLS_WARP_KEPTMETADATA_H
#define VARN_TOOLS_WARP_KEPTMETADATA_H

#include <string>
#include <utility>
#include <vector>

class GDALDataset;

namespace varnwarp {

/** Metadata items: (name, value) pairs of GDAL's default domain. */
using MetadataItems = std::vector<std::pair<std::string, std::string>>;

/** What a band of the input says about its values, which the warp keeps. */
struct KeptBand {
  std::string description;
  std::string unitType;
  bool hasScale = false, hasOffset = false;
  double scale = 1.0, offset = 0.0;
  int colorInterpretation = 0;    ///< GDALColorInterp; 0 (undefined) is not written
  std::vector<short> colorTable;  ///< c1 c2 c3 c4 of each entry; empty for none
  int paletteInterpretation = 0;  ///< GDALPaletteInterp of the table
  std::vector<std::string> categories;
  MetadataItems items;
};

/**
 * The input's metadata that stays true after the warp, as gdalwarp keeps
 * the first input's: per band its description, unit type, scale and
 * offset, colour interpretation, colour table, category names and
 * metadata items; the dataset's metadata items. Left out, because the
 * warp makes them false: AREA_OR_POINT (the output is pixel-is-area),
 * VARN_LABEL and VARN_LABEL_ESCAPED (the output's own label is written
 * instead), the bands'
 * STATISTICS_* items (the values are resampled) and every domain but the
 * default one (image structure, geolocation, RPC and subdatasets describe
 * the input file). Without `items` (--nomd), the dataset's and the bands'
 * metadata items and the band descriptions are left out too; the rest,
 * which says what the values mean, stays.
 */
struct KeptMetadata {
  MetadataItems dataset;
  std::vector<KeptBand> bands;

  /** Reads it from the raster at `path`; raises std::runtime_error if it cannot be opened. */
  static KeptMetadata Read(const std::string &path, bool items);
  /**
   * Writes it to `dataset` (of as many bands); a colour table only to a Byte
   * or UInt16 band, which alone GeoTIFF gives one. False when GDAL refuses
   * an item.
   */
  bool Write(GDALDataset &dataset) const;
};

}  // namespace varnwarp

#endif
