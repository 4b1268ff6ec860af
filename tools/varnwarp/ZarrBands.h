#ifndef VARN_TOOLS_WARP_ZARRBANDS_H
#define VARN_TOOLS_WARP_ZARRBANDS_H

#include <memory>
#include <string>
#include <vector>

#include <gdal_priv.h>

#include "GdalErrors.h"
#include "GeoTiffWriter.h"

namespace varnwarp {

/**
 * A Zarr store that holds a map's bands as one array of three dimensions,
 * (band, Y, X), the layout xarray (and so varn.dask.to_zarr) writes and
 * GDAL 3.8's Zarr writes by default; GDAL 3.6's classic Zarr writer,
 * gdalwarp's, writes an array a band, which opens as a subdataset each.
 *
 * Written through GDAL's multidimensional API, at `path` (a directory that
 * does not exist yet) from the finished GeoTIFF `source`:
 * - the dimensions band (1 .. N), Y and X, each with its indexing variable
 *   (X and Y the pixel centres in the map's units), as GDAL's classic Zarr
 *   writer names them;
 * - one array named after PATH's stem (or -co ARRAY_NAME) in the output's
 *   type, chunks of one band and 256 x 256 pixels (or -co BLOCKSIZE=Y,X, or
 *   BAND,Y,X), its CRS (settings.crsWkt), its fill value the nodata value,
 *   the bands' shared scale, offset and unit, and as attributes the
 *   dataset's kept metadata items and the label's item (VARN_LABEL or
 *   VARN_LABEL_ESCAPED);
 * - `options`, the user's -co: FORMAT and CREATE_ZMETADATA for the store,
 *   the rest (COMPRESS, FILTER, BLOSC_*, ...) for the array; ARRAY_NAME
 *   names it; APPEND_SUBDATASET is refused.
 * The values are copied about 8 MB at a time, in whole rows of chunks.
 * Raises std::runtime_error naming `what` and GDAL's message.
 */
void WriteZarrBands(const std::string &source, const std::string &path,
                    const OutputSettings &settings, const std::vector<std::string> &options,
                    GdalErrors &errors, const std::string &what);

/**
 * Why the bands of `settings` cannot be one Zarr array, or "": bands whose
 * scale, offset or unit differ (an array has one of each).
 */
std::string ZarrBandsRefusal(const OutputSettings &settings);

/**
 * A Zarr store at `path` whose root holds exactly one array of three
 * dimensions, the last two with regular indexing variables (Y, X), as a
 * classic dataset of that array's bands (GDAL's AsClassicDataset), with
 * the array's string and number attributes as the dataset's metadata
 * items; null for anything else.
 */
std::unique_ptr<GDALDataset> OpenZarrBands(const std::string &path);

/**
 * `path` opened read-only as a raster: GDAL's classic open, or where that
 * finds no bands in a Zarr store, OpenZarrBands. Null where neither opens.
 */
std::unique_ptr<GDALDataset> OpenRaster(const std::string &path);

}  // namespace varnwarp

#endif
