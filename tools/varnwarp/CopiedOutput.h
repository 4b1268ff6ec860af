#ifndef VARN_TOOLS_WARP_COPIEDOUTPUT_H
#define VARN_TOOLS_WARP_COPIEDOUTPUT_H

#include <string>

#include "GdalErrors.h"
#include "GeoTiffWriter.h"
#include "OutputFormat.h"
#include "WorkDirectory.h"

namespace varnwarp {

/**
 * Makes OUTPUT (settings.path) in `format` from the finished GeoTIFF
 * `source` by GDAL's CreateCopy, as gdalwarp writes a format that cannot be
 * created in place, with `plan`'s creation options:
 * - the copy and its sidecars (.aux.xml, world files, ...) are written as
 *   WORK/out/NAME and beside it, GDAL's own temporary files in WORK/gdal
 *   (CPL_TMPDIR), `work` being the private directory in OUTPUT's directory;
 * - the copy is given the output's CRS as WKT (not the GeoTIFF keys'
 *   reading), and a Zarr copy no colour interpretation, colour table or
 *   category names, which GDAL 3.6's Zarr refuses (the check warns of them);
 *   a Zarr of several bands is written as one array (WriteZarrBands);
 *   netCDF gets the label as the global attribute VARN_LABEL (GDAL 3.6 cuts
 *   a metadata value at its first '=');
 * - CheckWrittenOutput holds it to the GeoTIFF (values unless plan.lossy);
 * - the copy is then moved to OUTPUT and its sidecars to their own names
 *   beside it. OUTPUT, if there, is replaced only with settings.overwrite:
 *   a file by a file, or for a directory format (Zarr) a file, an empty
 *   directory or a Zarr store, exchanged in one rename and removed with the
 *   work directory; OUTPUT's old .aux.xml goes, and the replaced output's
 *   world files and other sidecars (StaleSidecars), where the new one has
 *   none.
 * Raises std::runtime_error naming OUTPUT and the reason; nothing is left
 * at OUTPUT's names then.
 */
void WriteCopy(const std::string &source, const OutputSettings &settings,
               const OutputFormat &format, const FormatPlan &plan, const WorkDirectory &work,
               GdalErrors &errors, const FormatWarning &warn);

/**
 * The settings of the full-resolution GeoTIFF a copied format (or a GTiff
 * with `tiffOverviews`) is made from: `settings` written as WORK/full.tif,
 * never over a file, with the creation options the copy's source takes
 * (OverviewSourceOptions for a GTiff with overviews, else CogSourceOptions).
 */
OutputSettings FullResolutionSettings(const OutputSettings &settings, const WorkDirectory &work,
                                      bool tiffOverviews);

/**
 * Refuses, before any work, an OUTPUT that exists without `overwrite`, a
 * directory in the place of a file output, and for a directory format a
 * non-empty directory that is not a Zarr store (which varnwarp never
 * removes), and an OUTPUT inside an archive (/vsizip/, /vsitar/, /vsigzip/,
 * /vsi7z/, /vsirar/) or in /vsistdout/, /vsistdin/ or /vsicurl/ (no rename
 * there), naming it and the reason.
 */
void CheckOutputPlace(const std::string &path, const OutputFormat &format, bool overwrite);

}  // namespace varnwarp

#endif
