#ifndef VARN_TOOLS_WARP_COGOUTPUT_H
#define VARN_TOOLS_WARP_COGOUTPUT_H

#include <string>

#include "GdalErrors.h"
#include "GeoTiffWriter.h"
#include "Method.h"
#include "OutputFormat.h"

namespace varnwarp {

/**
 * Readies the finished full-resolution GeoTIFF at `full` (a temporary
 * file, which is changed) to be copied by GDAL's COG driver into the
 * cloud-optimised GeoTIFF `settings.path` (WriteCopy): GDAL adds overviews
 * to it that halve the size down to one tile (512 pixels, or --co BLOCKSIZE),
 * resampled from the full resolution with --co OVERVIEW_RESAMPLING or
 * RESAMPLING where given, else the warp's own method (nearest data stays
 * nearest, average gives average overviews), and `plan` gets OVERVIEWS=
 * FORCE_USE_EXISTING (NONE for an output of one tile), so that the COG
 * takes those. Raises std::runtime_error with GDAL's message.
 */
void AddCogOverviews(const std::string &full, const OutputSettings &settings, Method method,
                     GdalErrors &errors, FormatPlan &plan);

/** The creation options of the full-resolution GeoTIFF a COG is made from. */
std::vector<std::string> CogSourceOptions();

}  // namespace varnwarp

#endif
