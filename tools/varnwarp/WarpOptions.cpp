/*
 * Turns the command line's words into a WarpOptions, or into one error text and a false return.
 * ParseWarpOptions has ReadArguments split the words by kOptionTable, then hands each option to
 * ReadOption, which sets the plain flags itself and passes options with values on to
 * ReadGridOption or ReadValueOption. CheckTogether runs after that loop, because a clash between
 * two options shows only once both are stored. The operands come last, since the options decide
 * whether the first of them is a label. Readers write straight into the caller's options, so after
 * a failure these may be partly filled.
 */
#include "WarpOptions.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "Arguments.h"
#include "OptionValues.h"
#include "VarnwarpHelp.h"

namespace varnwarp {

const char *WarpUsage() {
  return kHelpText;
}

namespace {

using VarnTools::Quoted;

// Ties a row of kOptionTable to the switch case that stores it. A new id needs a case in
// ReadOption or in one of the two readers it calls: an id without one ends in ReadValueOption's
// default and is stored as a plugin directory.
enum OptionId {
  kHelp,
  kVersion,
  kInverse,
  kQuiet,
  kStrict,
  kOverwrite,
  kOverviews,
  kAllowLarge,
  kNoMetadata,
  kDefaults,
  kMethod,
  kResolution,
  kSize,
  kExtent,
  kExtentGone,
  kTargetResolution,
  kOutputFormat,
  kWarpOption,
  kMulti,
  kErrorThreshold,
  kDstNodata,
  kSrcNodata,
  kSourceCrs,
  kCreationOption,
  kInputLatitudeType,
  kInputLongitudeDirection,
  kThreads,
  kPluginDir,
  kCrs,
  kTargetCrs,
  kCutline,
  kCropToCutline,
  kSrcAlpha,
  kNoSrcAlpha,
  kDstAlpha,
};

// A row is an id, its spellings separated by blanks, and the number of values it takes. The
// readers below index `given.values` by that number without checking the size (v[0] to v[3] for
// -te), so a count lowered here must be followed there.
const std::vector<VarnTools::OptionRow> kOptionTable = {
    {kHelp, "-h --help", 0},
    {kVersion, "--version", 0},
    {kInverse, "-I --inverse", 0},
    {kQuiet, "-q --quiet", 0},
    {kStrict, "--strict", 0},
    {kOverwrite, "-overwrite --overwrite", 0},
    {kOverviews, "--overviews", 0},
    {kAllowLarge, "--allow-large", 0},
    {kNoMetadata, "-nomd --nomd", 0},
    {kDefaults, "--defaults", 0},
    {kMethod, "-r --resampling", 1},
    {kResolution, "--resolution", 1},
    {kTargetResolution, "-tr", 2},
    {kSize, "-ts --size", 2},
    {kExtent, "-te", 4},
    {kExtentGone, "--extent", 4},
    {kDstNodata, "-dstnodata --dstnodata", 1},
    {kSrcNodata, "-srcnodata --srcnodata", 1},
    {kSourceCrs, "-s_srs", 1},
    {kCreationOption, "-co --co", 1},
    {kOutputFormat, "-of", 1},
    {kWarpOption, "-wo", 1},
    {kMulti, "-multi", 0},
    {kErrorThreshold, "-et", 1},
    {kInputLatitudeType, "--input-latitude-type", 1},
    {kInputLongitudeDirection, "--input-longitude-direction", 1},
    {kThreads, "-j", 1},
    {kPluginDir, "--plugin-dir", 1},
    {kCrs, "--crs", 1},
    {kTargetCrs, "-t_srs", 1},
    {kCutline, "-cutline", 1},
    {kCropToCutline, "-crop_to_cutline", 0},
    {kSrcAlpha, "-srcalpha --srcalpha", 0},
    {kNoSrcAlpha, "-nosrcalpha --nosrcalpha", 0},
    {kDstAlpha, "-dstalpha --dstalpha", 0},
};

// A number in the programs' one grammar (nan and inf included), the whole text.
bool ReadNumber(const std::string &text, double &value) {
  return VarnTools::ReadNumber(text, value);
}

// A pixel count from 1 to 2147483647, in digits alone.
bool ReadPixelCount(const std::string &text, long long &value) {
  // The bound is 2^31 - 1, so the product of two such counts stays below 2^62 and fits a long
  // long.
  return VarnTools::ReadWholeNumber(text, 1, 2147483647LL, value);
}

// The options that describe the output grid.
bool ReadGridOption(const VarnTools::GivenOption &given, WarpOptions &options, std::string &error) {
  const std::vector<std::string> &v = given.values;
  GridRequest &grid = options.grid;
  switch (given.id) {
    case kResolution: {
      double r = 0.0;
      // ReadNumber lets nan and inf through. `!(r > 0.0)` is true for nan, where `r <= 0.0` would
      // be false and accept it; isfinite then stops inf.
      if (!ReadNumber(v[0], r) || !(r > 0.0) || !std::isfinite(r)) {
        error = "--resolution takes a positive number, not " + Quoted(v[0]);
        return false;
      }
      grid.resolution = r;
      return true;
    }
    case kTargetResolution: {
      // gdalwarp's -tr XRES YRES; varnwarp's pixels are square.
      double x = 0.0, y = 0.0;
      if (!ReadNumber(v[0], x) || !ReadNumber(v[1], y) || !(x > 0.0) || !(y > 0.0) ||
          !std::isfinite(x) || !std::isfinite(y)) {
        error = "-tr takes two positive numbers, not " + Quoted(v[0]) + " " + Quoted(v[1]);
        return false;
      }
      // The parsed values are compared, not the texts, so "10 10.0" passes as square.
      if (x != y) {
        error = "-tr " + Quoted(v[0]) + " " + Quoted(v[1]) +
                ": varnwarp's pixels are square; give the same XRES and YRES";
        return false;
      }
      // The same field as --resolution: if both are given, the one read last stands, without an
      // error.
      grid.resolution = x;
      return true;
    }
    case kSize:
      // Zero is refused, so a width above 0 can serve CheckTogether as the sign that a size was
      // given.
      if (!ReadPixelCount(v[0], grid.sizeWidth) || !ReadPixelCount(v[1], grid.sizeHeight)) {
        error = given.canonical + " takes two whole numbers from 1 to 2147483647, not " +
                Quoted(v[0]) + " " + Quoted(v[1]);
        return false;
      }
      return true;
    case kExtentGone:
      error =
          "--extent is gone, since its order (MINX MAXX MINY MAXY) is not gdalwarp's: give "
          "-te XMIN YMIN XMAX YMAX";
      return false;
    case kExtent:
    default: {
      // gdalwarp's order: XMIN YMIN XMAX YMAX (longitudes and latitudes with -I).
      double te[4] = {};
      for (int k = 0; k < 4; ++k) {
        if (!ReadNumber(v[k], te[k]) || !std::isfinite(te[k])) {
          error = "-te takes four numbers XMIN YMIN XMAX YMAX; " + Quoted(v[k]) + " is not one";
          return false;
        }
      }
      // Equal bounds are refused too, so a stored extent has a width and a height above zero.
      if (!(te[0] < te[2] && te[1] < te[3])) {
        error = "-te needs XMIN < XMAX and YMIN < YMAX";
        return false;
      }
      // Stored as XMIN, XMAX, YMIN, YMAX, not in the order given: "-te 0 10 30 40" becomes {0, 30,
      // 10, 40}. CheckTogether relies on this when it takes extent[2] and extent[3] for the
      // latitudes.
      grid.extent[0] = te[0];
      grid.extent[1] = te[2];
      grid.extent[2] = te[1];
      grid.extent[3] = te[3];
      grid.hasExtent = true;
      return true;
    }
  }
}

// -srcnodata or -dstnodata: None, or numbers with one blank or comma between them, one a band.
bool ReadNodata(const std::string &value, const char *option, NodataOption &nodata,
                std::string &error) {
  // Starts afresh, so a repeated option replaces the earlier list instead of adding to it.
  nodata = NodataOption();
  nodata.given = true;
  // Just these three spellings count as None; any other casing goes on to be read as a number.
  if (value == "None" || value == "none" || value == "NONE") {
    nodata.none = true;
    return true;
  }
  const std::string usage = std::string(option) + " takes a number (or nan), not ";
  const std::string list = ", or one for each band in one argument (\"0 255 -9999\"), or None";
  std::size_t start = 0;
  while (true) {
    // Each pass takes the word up to the next blank or comma. For "0 255 -9999" the words start at
    // 0, 2 and 6, and the last finds no separator, which ends the loop. "0, 255" gives an empty
    // second word, as the comma and the blank each end one. After a trailing separator `start`
    // equals the length, where substr still returns an empty word and does not throw.
    const std::size_t end = value.find_first_of(" ,", start);
    const std::string word = value.substr(start, end == std::string::npos ? end : end - start);
    double v = 0.0;
    if (!ReadNumber(word, v)) {
      error = usage;
      error += Quoted(value);
      error += list;
      // The hint depends on which word failed. A single bad word gets none, because the message
      // already quotes it as the whole value.
      if (word.empty() && !value.empty())
        error += "; one blank or comma between values";
      else if (word != value)
        error += "; " + Quoted(word) + " is not a number";
      return false;
    }
    nodata.values.push_back(v);
    if (end == std::string::npos)
      return true;
    start = end + 1;
  }
}

// gdalwarp's -wo UNIFIED_SRC_NODATA's value, as gdalwarp reads it (PARTIAL, or a yes or no).
bool ReadUnifiedNodata(const std::string &text, UnifiedNodata &value) {
  // Compared in upper case, so "partial" and "Yes" are accepted. `value` is left as it was when
  // the word is unknown.
  std::string word = text;
  for (char &c : word)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (word == "PARTIAL")
    value = UnifiedNodata::Partial;
  else if (word == "YES" || word == "TRUE" || word == "ON" || word == "1")
    value = UnifiedNodata::Yes;
  else if (word == "NO" || word == "FALSE" || word == "OFF" || word == "0")
    value = UnifiedNodata::No;
  else
    return false;
  return true;
}

// gdalwarp's -wo: the warp options varnwarp has, NUM_THREADS=N or ALL_CPUS (-j) and
// UNIFIED_SRC_NODATA=YES|NO|PARTIAL.
bool ReadWarpOption(const std::string &value, WarpOptions &options, std::string &error) {
  // Without a `=`, the key is the whole text. The branches below test `equals` before they use it,
  // since npos + 1 wraps to 0 and would make the whole text the value.
  const size_t equals = value.find('=');
  std::string key = value.substr(0, equals);
  for (char &c : key)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (equals != std::string::npos && key == "NUM_THREADS") {
    const std::string count = value.substr(equals + 1);
    // ALL_CPUS is kept as a thread count of 0, in the field that -j also sets, so the later of the
    // two options wins.
    if (count == "ALL_CPUS" || count == "all_cpus") {
      options.threads = 0;
      return true;
    }
    // A bad count does not return here: it falls through to the general message at the end, which
    // replaces the error ReadThreadCount set.
    if (VarnTools::ReadThreadCount(count, options.threads, error))
      return true;
  }
  if (equals != std::string::npos && key == "UNIFIED_SRC_NODATA") {
    if (ReadUnifiedNodata(value.substr(equals + 1), options.unifiedNodata))
      return true;
    error = "-wo UNIFIED_SRC_NODATA takes YES, NO or PARTIAL, not " + Quoted(value);
    return false;
  }
  error =
      "-wo takes NUM_THREADS=N (1 to 1024), NUM_THREADS=ALL_CPUS or "
      "UNIFIED_SRC_NODATA=YES|NO|PARTIAL, not " +
      Quoted(value);
  return false;
}

// The options that say how the input is read and the output written.
bool ReadValueOption(const VarnTools::GivenOption &given, WarpOptions &options,
                     std::string &error) {
  // Holds for the ids that reach this function because their table rows take one value. A flag
  // without a value has to be handled in ReadOption, or this would index an empty vector.
  const std::string &value = given.values[0];
  switch (given.id) {
    case kMethod:
      if (!ParseMethod(value, options.method)) {
        error = std::string("-r takes ") + MethodNames() + ", not " + Quoted(value);
        return false;
      }
      return true;
    case kDstNodata:
      return ReadNodata(value, "--dstnodata", options.dstNodata, error);
    case kSourceCrs:
      if (value.empty()) {
        error = "-s_srs takes a CRS (an EPSG or IAU code, a PROJ string, WKT), not []";
        return false;
      }
      options.sourceCrs = value;
      return true;
    case kSrcNodata:
      return ReadNodata(value, "--srcnodata", options.srcNodata, error);
    case kCreationOption:
      // The key may not be empty, but the value may: "KEY=" is accepted. The search for `=` comes
      // first, so value[0] is not reached for an empty text.
      if (value.find('=') == std::string::npos || value[0] == '=') {
        error = "--co takes KEY=VALUE, not " + Quoted(value);
        return false;
      }
      options.creationOptions.push_back(value);
      return true;
    case kInputLatitudeType:
      if (value != "planetocentric" && value != "planetographic") {
        error =
            "--input-latitude-type takes planetocentric or planetographic, not " + Quoted(value);
        return false;
      }
      // Besides the value, this notes that it was given at all, so that CheckTogether can refuse
      // it with -I even where it names the default.
      options.input.planetocentric = value == "planetocentric";
      options.inputConventionsGiven = true;
      options.inputLatitudeTypeGiven = true;
      return true;
    case kInputLongitudeDirection:
      if (value != "positive-east" && value != "positive-west") {
        error = "--input-longitude-direction takes positive-east or positive-west, not " +
                Quoted(value);
        return false;
      }
      options.input.positiveWest = value == "positive-west";
      options.inputConventionsGiven = true;
      return true;
    case kThreads:
      return VarnTools::ReadThreadCount(value, options.threads, error);
    case kErrorThreshold: {
      // gdalwarp's approximate transformer's error in pixels: varnwarp transforms every pixel
      // exactly, within any threshold given.
      double threshold = 0.0;
      // The threshold is checked and then dropped; 0 is accepted, nan and negative numbers are
      // not.
      if (!ReadNumber(value, threshold) || !(threshold >= 0.0) || !std::isfinite(threshold)) {
        error = "-et takes an error in pixels of 0 or more, not " + Quoted(value);
        return false;
      }
      return true;
    }
    case kWarpOption:
      return ReadWarpOption(value, options, error);
    case kOutputFormat:
      // Any GDAL format that writes rasters: checked against GDAL's drivers when the run starts.
      if (value.empty()) {
        error = "-of takes a GDAL format's name (GTiff, COG, PNG, netCDF, Zarr ...), not []";
        return false;
      }
      // RunWarp passes this name on only when formatGiven is set; otherwise ChooseOutputFormat
      // gets an empty name along with the output path.
      options.outputFormat = value;
      options.formatGiven = true;
      return true;
    case kCrs:
      return VarnTools::ReadCrs(value, options.crs, error);
    case kTargetCrs:
      return VarnTools::ReadCrs(value, options.targetCrs, error, "-t_srs");
    // Directories add up over repeated options, in the order read.
    case kPluginDir:
    default:
      options.pluginDirectories.push_back(value);
      return true;
  }
}

// First stage of the dispatch: returns true once the option is stored, or false with `error` set
// by the reader it was passed to.
bool ReadOption(const VarnTools::GivenOption &given, WarpOptions &options, std::string &error) {
  switch (given.id) {
    case kHelp:
      options.help = true;
      return true;
    case kVersion:
      options.version = true;
      return true;
    case kInverse:
      options.inverse = true;
      return true;
    case kQuiet:
      options.quiet = true;
      return true;
    case kStrict:
      options.strict = true;
      return true;
    case kOverwrite:
      options.overwrite = true;
      return true;
    case kOverviews:
      options.overviews = true;
      return true;
    case kAllowLarge:
      options.allowLarge = true;
      return true;
    case kNoMetadata:
      options.noMetadata = true;
      return true;
    case kDefaults:
      options.allowDefaults = true;
      return true;
    case kMulti:
      return true;  // the warp always runs on several threads (-j)
    case kCutline:
      options.cutlinePath = given.values[0];
      return true;
    case kCropToCutline:
      options.cropToCutline = true;
      return true;
    case kSrcAlpha:
      options.srcAlpha = true;
      // Kept apart from noSrcAlpha rather than as one setting, so that CheckTogether can see that
      // both were given.
      return true;
    case kNoSrcAlpha:
      options.noSrcAlpha = true;
      return true;
    case kDstAlpha:
      options.dstAlpha = true;
      return true;
    case kResolution:
    case kTargetResolution:
    case kSize:
    case kExtent:
    case kExtentGone:
      return ReadGridOption(given, options, error);
    default:
      return ReadValueOption(given, options, error);
  }
}

// The rules between options, once all are read.
bool CheckTogether(const WarpOptions &options, std::string &error) {
  // The readers store only positive resolutions and sizes, so a value above 0 means that the
  // option was given.
  if (options.grid.resolution > 0.0 && options.grid.sizeWidth > 0) {
    error = "--resolution (-tr) and --size (-ts) exclude each other";
    return false;
  }
  if (options.srcAlpha && options.noSrcAlpha) {
    error = "-srcalpha and -nosrcalpha exclude each other";
    return false;
  }
  if (options.cropToCutline && options.cutlinePath.empty()) {
    error = "-crop_to_cutline needs -cutline";
    return false;
  }
  if (options.cropToCutline && options.grid.hasExtent) {
    error = "-crop_to_cutline and -te exclude each other";
    return false;
  }
  if (options.inverse && options.inputConventionsGiven) {
    error =
        "--input-latitude-type and --input-longitude-direction describe a "
        "latitude-longitude INPUT; with -I the input is a map";
    return false;
  }
  // Two comparisons are enough, as ReadGridOption has already made sure that YMIN < YMAX: neither
  // end can then lie beyond the opposite pole unnoticed.
  if (options.inverse && options.grid.hasExtent &&
      (options.grid.extent[2] < -90.0 || options.grid.extent[3] > 90.0)) {
    error = "with -I, -te's YMIN and YMAX (latitudes) must lie within -90 and 90 degrees";
    return false;
  }
  return true;
}

}  // namespace

const std::vector<VarnTools::OptionRow> &OptionTable() {
  return kOptionTable;
}

// Returns true with `options` filled, or false with `error` set. With help or version set it also
// returns true, but the paths are then not filled in, so a caller has to look at those two flags
// first.
bool ParseWarpOptions(const std::vector<std::string> &args, WarpOptions &options,
                      std::string &error) {
  VarnTools::Arguments read;
  if (!VarnTools::ReadArguments(args, kOptionTable, read, error))
    return false;
  for (const VarnTools::GivenOption &given : read.options) {
    if (!ReadOption(given, options, error))
      return false;
  }
  // Comes before the checks on combinations and operands, so --help alone succeeds. A malformed
  // option on the same line still fails, as the loop above reads them all first.
  if (options.help || options.version)
    return true;
  if (!CheckTogether(options, error))
    return false;
  const std::vector<std::string> &positional = read.operands;
  // With --crs (or, making the map, -t_srs), or with -I and one map that carries its label, no
  // LABEL is given; a LABEL given with -t_srs anyway is found by its content (TargetCrs.h).
  const bool labelGiven =
      options.crs.empty() && (options.inverse ? positional.size() != 2 : options.targetCrs.empty());
  // Making a map with neither --crs nor -t_srs takes LABEL, INPUT and OUTPUT. With -I and no
  // --crs, exactly two operands are MAP and OUTPUT, while any other number counts as having a
  // label, so a single operand gets the message that asks for all three.
  const size_t least = labelGiven ? 3 : 2;
  if (positional.size() < least) {
    error = labelGiven        ? "LABEL, INPUT and OUTPUT are needed"
            : options.inverse ? "MAP and OUTPUT are needed"
                              : "INPUT and OUTPUT are needed";
    return false;
  }
  if (labelGiven)
    options.label = positional.front();
  // Everything between the optional label and the last operand is an input: "a b c d" with a label
  // gives label a, inputs b and c, output d. The check on `least` guarantees at least one input
  // and keeps `end() - 1` valid. With -t_srs and no -I, `label` stays empty and a label given
  // anyway lands here as the first input.
  options.inputPaths.assign(positional.begin() + (labelGiven ? 1 : 0), positional.end() - 1);
  options.outputPath = positional.back();
  return true;
}

}  // namespace varnwarp
