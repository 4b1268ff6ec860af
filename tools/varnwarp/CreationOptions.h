#ifndef VARN_TOOLS_WARP_CREATIONOPTIONS_H
#define VARN_TOOLS_WARP_CREATIONOPTIONS_H

#include <string>
#include <vector>

namespace varnwarp {

/**
 * Refuses the GeoTIFF creation options (KEY=VALUE, keys and values in any
 * case, as GDAL reads them) that would change the stored values or leave
 * the georeferencing out of the file, for an output of `dataType` (a
 * GDALDataType): PROFILE=BASELINE (georeferencing only in a sidecar that
 * most readers ignore), NBITS below the type's own width, PIXELTYPE=
 * SIGNEDBYTE, DISCARD_LSB. Lossy compressions (JPEG, WEBP, LERC with an
 * error) are the user's explicit choice and pass. Raises std::runtime_error
 * naming the option and the reason.
 */
void CheckCreationOptions(const std::vector<std::string> &options, int dataType);

/**
 * The value of creation option `key` among KEY=VALUE `options` (keys in
 * any case, as GDAL reads them; the last one given wins), or `fallback`
 * when none names it.
 */
std::string CreationOptionValue(const std::vector<std::string> &options, const char *key,
                                const std::string &fallback);

/**
 * The output's NUM_THREADS among `options` where GDAL takes it (ALL_CPUS,
 * in any case, or a whole number from 1), for the GDAL work on the same
 * output besides its compression (overviews, reading it back); `fallback`
 * where none is given or GDAL would refuse it (GDAL warns of that once,
 * when it writes the file).
 */
std::string OutputThreads(const std::vector<std::string> &options, const std::string &fallback);

}  // namespace varnwarp

#endif
