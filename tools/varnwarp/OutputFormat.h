#ifndef VARN_TOOLS_WARP_OUTPUTFORMAT_H
#define VARN_TOOLS_WARP_OUTPUTFORMAT_H

#include <functional>
#include <string>
#include <vector>

namespace varnwarp {

struct OutputSettings;

/** Where the format's warnings go (one message, without the program's name). */
using FormatWarning = std::function<void(const std::string &message)>;

/** The GDAL format an output is written in. */
struct OutputFormat {
  std::string driver;  ///< GDAL's short name: GTiff, COG, PNG, JPEG, netCDF, JP2OpenJPEG, Zarr ...
  bool named = false;  ///< asked for by name (-of), not taken from the extension
  bool directory = false;  ///< the output is a directory (Zarr)
  /** GTiff alone is written straight into the file; every other format is copied by GDAL. */
  bool Direct() const { return driver == "GTiff"; }
  /**
   * Whether the format keeps a nodata value a band where GDAL's copy sets them: not a
   * GeoTIFF (one in the file, the others in a .aux.xml beside it), nor netCDF's or Zarr's one
   * array of bands. The read-back check refuses any other format that does not keep them.
   */
  bool HoldsNodataPerBand() const {
    return driver != "GTiff" && driver != "COG" && driver != "netCDF" && driver != "Zarr";
  }
};

/**
 * The format of OUTPUT, as gdalwarp chooses it: `given` (-of; any GDAL
 * raster driver that creates or copies a dataset, its name in any case),
 * else the one whose extensions hold OUTPUT's (.tif and .tiff GTiff, .png,
 * .jpg, .nc, .jp2, ...; .zarr Zarr, which GDAL 3.6 does not list), GTiff
 * for an OUTPUT without an extension. Where several formats claim the
 * extension the first GDAL lists is taken, with gdalwarp's warning; where
 * `given` does not claim OUTPUT's extension and another format does, it is
 * written as given with gdalwarp's warning. Refused, naming the reason: an
 * unknown `given`, one that writes no raster file (MEM) or one whose copy
 * would refer to the temporary file it was made from (VRT), and an
 * extension no format claims (give -of). GDAL's drivers must be
 * registered.
 */
OutputFormat ChooseOutputFormat(const std::string &path, const std::string &given,
                                const FormatWarning &warn);

/** How an output is handed to GDAL. */
struct FormatPlan {
  /** The creation options: the format's defaults, then the user's, which replace them. */
  std::vector<std::string> options;
  /** The values change by the format's compression (a lossy format asked for by name). */
  bool lossy = false;
};

/**
 * The format's rules for `settings`, checked before anything is written;
 * std::runtime_error names the output, the format and the reason. No
 * format may change the values or lose the georeferencing silently:
 * - a band type the format does not hold (GDAL's list for its driver,
 *   PNG's Byte and UInt16, JPEG's Byte; netCDF, Zarr and GTiff hold every
 *   type varnwarp writes) and a band count it does not hold (PNG 1 to 4,
 *   JPEG 1 or 3) are refused, and so are bands a Zarr store cannot hold as
 *   one array (ZarrBandsRefusal: scales, offsets or units that differ);
 * - a lossy one (JPEG always; JPEG 2000 unless lossless, which is its
 *   default here, QUALITY=100 and REVERSIBLE=YES; WEBP unless
 *   LOSSLESS=YES) is refused unless asked for by name, and then
 *   written with a warning that says so;
 * - the creation options that change values anywhere (see
 *   CheckCreationOptions) are refused, and so is netCDF in one of GDAL's
 *   virtual file systems, which its library does not write.
 * GTiff and COG take the GeoTIFF defaults (SetOutputOptions).
 */
FormatPlan PlanOutput(const OutputFormat &format, const OutputSettings &settings,
                      const FormatWarning &warn);

}  // namespace varnwarp

#endif
