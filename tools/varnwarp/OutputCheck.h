#ifndef VARN_TOOLS_WARP_OUTPUTCHECK_H
#define VARN_TOOLS_WARP_OUTPUTCHECK_H

#include <string>

#include <gdal_priv.h>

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
 *   (they say what the values mean); unless `plan.lossy`, any value that
 *   differs from the GeoTIFF's (NaN is NaN);
 * - warned of, naming them: the label item (VARN_LABEL, netCDF's
 *   NC_GLOBAL#VARN_LABEL) and the kept metadata (settings.metadata) that do
 *   not read back the same.
 * The values are read band by band in windows of whole blocks, about
 * 16 MB of each file at a time; a GTiff or COG output is decoded on
 * `plan`'s NUM_THREADS, the threads its compression had.
 */
void CheckWrittenOutput(const std::string &written, const std::string &source,
                        const OutputSettings &settings, const OutputFormat &format,
                        const FormatPlan &plan, GdalErrors &errors, const FormatWarning &warn);

/**
 * The first value in which the first `bands` bands (of GDALDataType
 * `bandType`) of `out` differ from `source`'s, of the same size (NaN is
 * NaN, -0 is 0), as "band B pixel (X, Y) reads back as V, not W"; "" where
 * none does, "it cannot be read back" where a read fails. Read band by band
 * in windows of whole blocks of `out`, about `windowBytes` of each at a
 * time (one block at least), compared byte for byte in the band type, and
 * value by value only in a window whose bytes differ.
 */
std::string FirstDifferentValue(GDALDataset &out, GDALDataset &source, int bands, int bandType,
                                long long windowBytes = 16LL << 20);

/**
 * The name under which an output of `format` holds the label item `item`
 * (VARN_LABEL or VARN_LABEL_ESCAPED): as it is, or for netCDF NC_GLOBAL#item.
 */
std::string LabelItemOf(const OutputFormat &format, const char *item);

}  // namespace varnwarp

#endif
