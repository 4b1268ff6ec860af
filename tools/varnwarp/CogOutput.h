#ifndef VARN_TOOLS_WARP_COGOUTPUT_H
#define VARN_TOOLS_WARP_COGOUTPUT_H

#include <string>

#include "GdalErrors.h"
#include "GeoTiffWriter.h"
#include "Method.h"

namespace varnwarp {

/**
 * Makes the cloud-optimised GeoTIFF `settings.path` from the finished
 * full-resolution GeoTIFF at `full` (a temporary file, which is changed:
 * GDAL adds its overviews to it). The overviews halve the size down to one
 * 512-pixel tile and are resampled by GDAL from the full resolution with
 * the warp's own method (nearest data stays nearest, average gives average
 * overviews). GDAL's COG driver then copies it, with those overviews, to a
 * TemporaryOutput beside OUTPUT, which is moved to OUTPUT at the end;
 * `settings.creationOptions` are the COG driver's (defaults COMPRESS=DEFLATE,
 * BIGTIFF=IF_SAFER, NUM_THREADS). Raises std::runtime_error with GDAL's
 * message; nothing is left behind then.
 */
void WriteCog(const std::string &full, const OutputSettings &settings, Method method,
              GdalErrors &errors);

/** The creation options of the full-resolution GeoTIFF a COG is made from. */
std::vector<std::string> CogSourceOptions();

}  // namespace varnwarp

#endif
