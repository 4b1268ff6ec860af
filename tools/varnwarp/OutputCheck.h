#ifndef VARN_TOOLS_WARP_OUTPUTCHECK_H
#define VARN_TOOLS_WARP_OUTPUTCHECK_H

#include <string>

#include "GdalErrors.h"
#include "GeoTiffWriter.h"
#include "OutputFormat.h"

namespace varnwarp {

/**
 * Reads the output that GDAL wrote as `format` at `written` (under its
 * temporary name, sidecars beside it) back with GDAL and holds it to what
 * varnwarp wrote into the GeoTIFF `source` it was copied from and to
 * `settings`, before the output is given its name:
 * - refused (std::runtime_error naming OUTPUT, the format and what it would
 *   change): another size, band count or band type; a geotransform more
 *   than 1e-9 of a pixel off, or none; no CRS, or one that is neither the
 *   output's (settings.crsWkt) nor the GeoTIFF's reading of it, as the same
 *   CRS to OGR, nor the same map on the same ellipsoid by its PROJ string
 *   (a format that writes ESRI's WKT renames the datum); another nodata
 *   value (NaN is NaN), or none; a band's scale or offset lost or changed
 *   (they say what the values mean); unless `lossy`, any value that
 *   differs from the GeoTIFF's (NaN is NaN);
 * - warned of, naming them: the label item (VARN_LABEL, netCDF's
 *   NC_GLOBAL#VARN_LABEL) and the kept metadata (settings.metadata) that do
 *   not read back the same.
 * The values are read band by band, about 8 MB at a time.
 */
void CheckWrittenOutput(const std::string &written, const std::string &source,
                        const OutputSettings &settings, const OutputFormat &format, bool lossy,
                        GdalErrors &errors, const FormatWarning &warn);

/**
 * The name under which an output of `format` holds the label item `item`
 * (VARN_LABEL or VARN_LABEL_ESCAPED): as it is, or for netCDF NC_GLOBAL#item.
 */
std::string LabelItemOf(const OutputFormat &format, const char *item);

}  // namespace varnwarp

#endif
