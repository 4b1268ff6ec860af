#ifndef VARN_TOOLS_WARP_WARPOPTIONS_H
#define VARN_TOOLS_WARP_WARPOPTIONS_H

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "Arguments.h"

#include "Grid.h"
#include "Kernels.h"
#include "PixelMapping.h"

namespace varnwarp {

/**
 * -srcnodata or -dstnodata as gdalwarp takes them: one value, or a list of
 * them in one argument ("0 255 -9999", blanks or commas between), one a band
 * in order, the last standing for the bands beyond; or None. Every value is
 * a number in the programs' grammar (nan included).
 */
struct NodataOption {
  bool given = false;
  /** "None": -srcnodata: the inputs' own nodata values are not used; -dstnodata: no nodata. */
  bool none = false;
  std::vector<double> values;  ///< at least one when given and not none
  /** The value for band `band` (0-based): its own, or the last one given. */
  double ForBand(int band) const {
    return values[std::min(values.size() - 1, static_cast<std::size_t>(band))];
  }
};

/**
 * gdalwarp's -wo UNIFIED_SRC_NODATA: Default, YES where -srcnodata gives
 * values and band by band otherwise (gdalwarp 3.6's default); Yes, a pixel
 * is nodata only where every band holds its nodata value (SourceMask); No
 * and Partial, band by band (PARTIAL differs from NO in gdalwarp only in
 * which output pixels it skips, which varnwarp's kernels decide by their
 * own rule).
 */
enum class UnifiedNodata { Default, Yes, No, Partial };

/** The command line of varnwarp. */
struct WarpOptions {
  bool help = false;
  bool version = false;
  bool inverse = false;  ///< -I: a map back to a latitude-longitude grid
  Method method = Method::Nearest;
  GridRequest grid;
  NodataOption dstNodata;  ///< -dstnodata: the output's nodata values
  NodataOption srcNodata;  ///< -srcnodata: every input's nodata values, in place of its own
  UnifiedNodata unifiedNodata = UnifiedNodata::Default;  ///< -wo UNIFIED_SRC_NODATA
  bool srcAlpha = false;    ///< -srcalpha: every input's last band is its alpha (AlphaBands.h)
  bool noSrcAlpha = false;  ///< -nosrcalpha: an alpha band is a band of values
  bool dstAlpha = false;    ///< -dstalpha: the output gets an alpha band
  /**
   * Not from the command line: the output format's name where it holds one
   * nodata value for all its bands (so a -dstnodata list of different values
   * is refused naming it), "" where it holds one a band (set by RunWarp).
   */
  std::string oneNodataFormat = "GTiff";
  std::string sourceCrs;                     ///< -s_srs: every input's CRS, "" for the files' own
  std::vector<std::string> creationOptions;  ///< KEY=VALUE
  InputConventions input;
  bool inputConventionsGiven = false;
  /** --input-latitude-type given: it holds over what an input's CRS says (InputInfo). */
  bool inputLatitudeTypeGiven = false;
  bool strict = false;
  bool overwrite = false;
  bool overviews = false;    ///< --overviews: a GTiff output with overviews (GeoTiffOverviews.h)
  bool allowLarge = false;   ///< --allow-large: an output past kLargeOutputPixels
  bool noMetadata = false;   ///< --nomd: the input's metadata items left out
  bool formatGiven = false;  ///< -of was given
  std::string outputFormat = "GTiff";  ///< -of: a GDAL format (see OutputFormat)
  bool quiet = false;
  bool allowDefaults = false;
  int threads = 0;  ///< 0: all cores
  std::vector<std::string> pluginDirectories;
  std::string label, outputPath;        ///< label "": from --crs, or from the map (-I)
  std::vector<std::string> inputPaths;  ///< one or more, mosaicked in this order
  std::string crs;                      ///< --crs: the label made from this CRS
  /**
   * -t_srs: the output's CRS. Without -I it is --crs's gdalwarp spelling (the
   * label made from it), and with --crs or a LABEL it must make their map;
   * with -I it must be the output's geographic CRS (TargetCrs.h).
   */
  std::string targetCrs;
  std::string cutlinePath;     ///< -cutline: "" without one
  bool cropToCutline = false;  ///< -crop_to_cutline
};

/**
 * Parses the arguments (without the program name). Returns false with a
 * message naming the option or argument at fault.
 */
bool ParseWarpOptions(const std::vector<std::string> &args, WarpOptions &options,
                      std::string &error);

/** Every option the command line takes, with its spellings. */
const std::vector<VarnTools::OptionRow> &OptionTable();

/** The help text, written from the manual page at build time. */
const char *WarpUsage();

}  // namespace varnwarp

#endif
