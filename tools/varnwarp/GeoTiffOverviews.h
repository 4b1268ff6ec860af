#ifndef VARN_TOOLS_WARP_GEOTIFFOVERVIEWS_H
#define VARN_TOOLS_WARP_GEOTIFFOVERVIEWS_H

#include <string>
#include <vector>

#include <gdal_priv.h>

#include "GdalErrors.h"
#include "GeoTiffWriter.h"
#include "Method.h"
#include "OutputFormat.h"

namespace varnwarp {

/**
 * --overviews for a GTiff output, in a layout that stays cloud-optimised
 * (GDAL's COG validator passes on a tiled output): adding overviews to a
 * finished GeoTIFF (gdaladdo) puts them after the full resolution and
 * breaks that layout, so the full resolution is written first to a
 * temporary GeoTIFF in the output's private work directory (uncompressed,
 * with the output's tiling and interleaving), GDAL builds the overviews into
 * it from the full resolution, and GDAL's GTiff driver then copies it with
 * COPY_SRC_OVERVIEWS=YES to OUTPUT (WriteCopy), which puts the overviews
 * first and every level's tiles in order.
 *
 * The levels halve the size, as gdalwarp -of COG's do, until one fits in
 * one block (BLOCKXSIZE by BLOCKYSIZE, 256 by default); an output of one
 * block has none. They are resampled as -of COG's are (CogOutput): with
 * --co OVERVIEW_RESAMPLING (or RESAMPLING) where given, which are taken
 * here and not handed to the GTiff driver, else with the warp's own method
 * (nearest data stays nearest; average overviews of nearest data only when
 * asked for, -co OVERVIEW_RESAMPLING=AVERAGE).
 */

/**
 * Refuses --overviews for a format other than GTiff (COG always has them,
 * and takes --overviews as said already), naming the format.
 */
void CheckOverviewsFormat(bool overviews, const OutputFormat &format);

/** The creation options of the temporary full-resolution GeoTIFF, from OUTPUT's. */
std::vector<std::string> OverviewSourceOptions(const std::vector<std::string> &given);

/**
 * Builds the overviews into the finished temporary GeoTIFF `full` and sets
 * `plan`'s options for the copy to OUTPUT: `full`'s blocks and interleaving,
 * then the output's own options (without the resampling keys), then
 * COPY_SRC_OVERVIEWS=YES. Raises std::runtime_error with GDAL's message.
 */
void AddGeoTiffOverviews(const std::string &full, const OutputSettings &settings, Method method,
                         GdalErrors &errors, FormatPlan &plan);

/** The overview resampling GDAL is given: --co OVERVIEW_RESAMPLING, RESAMPLING, or the method's. */
std::string OverviewResampling(const std::vector<std::string> &creationOptions, Method method);

/**
 * Builds the overview levels `factors` into `dataset`, resampled with
 * `resampling`, on the threads that the output's compression has
 * (NUM_THREADS among the output's creation options `options`, N or
 * ALL_CPUS; one where none is given), as GDAL's COG driver computes its
 * overviews on its NUM_THREADS; GDAL_NUM_THREADS, where set, is GDAL's
 * own. False where GDAL fails (its message is in the error scope).
 */
bool BuildOverviewLevels(GDALDataset &dataset, const std::string &resampling,
                         std::vector<int> factors, const std::vector<std::string> &options);

/** The factors 2, 4, 8, ... until the largest side, divided (rounding up), fits in `tile`. */
std::vector<int> OverviewFactors(long long width, long long height, int tile);

}  // namespace varnwarp

#endif
