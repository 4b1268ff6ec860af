#ifndef VARN_TOOLS_WARP_MAPOUTPUT_H
#define VARN_TOOLS_WARP_MAPOUTPUT_H

#include <functional>
#include <string>
#include <vector>

#include "GeoTiffWriter.h"
#include "Method.h"
#include "OutputFormat.h"

namespace varnwarp {

/**
 * Writes the full-resolution GeoTIFF of the map at `path` with GDAL's GTiff
 * driver and exactly these creation options: every band's values, the
 * geotransform, the CRS, the nodata value and the label item
 * (LabelMetadataItem). It may raise; the file goes with the work directory.
 */
using GeoTiffFill =
    std::function<void(const std::string &path, const std::vector<std::string> &options)>;

/**
 * Writes a map whose pixels were made elsewhere (the Python package's Dask
 * path, from a Zarr store) to settings.path in any format varnwarp writes,
 * under the same rules as varnwarp's own output (OutputFormat's, the
 * read-back check, the private work directory, the rename into place with
 * the sidecars): the format is `givenFormat` (-of; "" for none) or the
 * path's extension's; `fill` writes the full-resolution GeoTIFF in the work
 * directory, which GDAL then copies into the format (COG with overviews by
 * `method`, a GTiff with --overviews with them, a GTiff without them with
 * varnwarp's layout and compression). settings.metadata is what the output
 * keeps besides the label. Raises std::runtime_error naming the output and
 * the reason, leaving nothing at its names; warnings go to `warn`.
 */
void WriteMapOutput(const OutputSettings &settings, const std::string &givenFormat, bool overviews,
                    Method method, const GeoTiffFill &fill, const FormatWarning &warn);

}  // namespace varnwarp

#endif
