#include "WarpOptions.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "Arguments.h"
#include "EscapedText.h"
#include "OptionValues.h"
#include "VarnwarpHelp.h"

namespace varnwarp {

const char *WarpUsage() {
  return kHelpText;
}

namespace {

enum OptionId {
  kHelp,
  kVersion,
  kInverse,
  kQuiet,
  kStrict,
  kOverwrite,
  kAllowLarge,
  kDefaults,
  kMethod,
  kResolution,
  kSize,
  kExtent,
  kDstNodata,
  kCreationOption,
  kInputLatitudeType,
  kInputLongitudeDirection,
  kThreads,
  kPluginDir,
};

const std::vector<VarnTools::OptionSpec> kOptionTable = {
    {kHelp, "-h --help", 0},
    {kVersion, "--version", 0},
    {kInverse, "-I --inverse", 0},
    {kQuiet, "-q --quiet", 0},
    {kStrict, "--strict", 0},
    {kOverwrite, "--overwrite", 0},
    {kAllowLarge, "--allow-large", 0},
    {kDefaults, "--defaults", 0},
    {kMethod, "-r --resampling", 1},
    {kResolution, "--resolution", 1},
    {kSize, "--size", 2},
    {kExtent, "--extent", 4},
    {kDstNodata, "--dstnodata", 1},
    {kCreationOption, "--co", 1},
    {kInputLatitudeType, "--input-latitude-type", 1},
    {kInputLongitudeDirection, "--input-longitude-direction", 1},
    {kThreads, "-j", 1},
    {kPluginDir, "--plugin-dir", 1},
};

std::string Quoted(const std::string &value) {
  return "[" + Varn::EscapedText(value) + "]";
}

// A number in strtod's grammar (nan and inf included), the whole text.
bool ReadNumber(const std::string &text, double &value) {
  if (text.empty())
    return false;
  errno = 0;
  char *end = nullptr;
  value = std::strtod(text.c_str(), &end);
  return end == text.c_str() + text.size() && errno != ERANGE;
}

// A pixel count from 1 to 2147483647, in digits alone.
bool ReadPixelCount(const std::string &text, long long &value) {
  return VarnTools::ReadWholeNumber(text, 1, 2147483647LL, value);
}

// The options that describe the output grid.
bool ReadGridOption(const VarnTools::GivenOption &given, WarpOptions &options, std::string &error) {
  const std::vector<std::string> &v = given.values;
  GridRequest &grid = options.grid;
  switch (given.id) {
    case kResolution: {
      double r = 0.0;
      if (!ReadNumber(v[0], r) || !(r > 0.0) || !std::isfinite(r)) {
        error = "--resolution takes a positive number, not " + Quoted(v[0]);
        return false;
      }
      grid.resolution = r;
      return true;
    }
    case kSize:
      if (!ReadPixelCount(v[0], grid.sizeWidth) || !ReadPixelCount(v[1], grid.sizeHeight)) {
        error = "--size takes two whole numbers from 1 to 2147483647, not " + Quoted(v[0]) + " " +
                Quoted(v[1]);
        return false;
      }
      return true;
    case kExtent:
    default:
      for (int k = 0; k < 4; ++k) {
        if (!ReadNumber(v[k], grid.extent[k]) || !std::isfinite(grid.extent[k])) {
          error =
              "--extent takes four numbers MINX MAXX MINY MAXY; " + Quoted(v[k]) + " is not one";
          return false;
        }
      }
      if (!(grid.extent[0] < grid.extent[1] && grid.extent[2] < grid.extent[3])) {
        error = "--extent needs MINX < MAXX and MINY < MAXY";
        return false;
      }
      grid.hasExtent = true;
      return true;
  }
}

// The options that say how the input is read and the output written.
bool ReadValueOption(const VarnTools::GivenOption &given, WarpOptions &options,
                     std::string &error) {
  const std::string &value = given.values[0];
  switch (given.id) {
    case kMethod:
      if (!ParseMethod(value, options.method)) {
        error = std::string("-r takes ") + MethodNames() + ", not " + Quoted(value);
        return false;
      }
      return true;
    case kDstNodata:
      if (!ReadNumber(value, options.dstNodata)) {
        error = "--dstnodata takes a number (or nan), not " + Quoted(value);
        return false;
      }
      options.hasDstNodata = true;
      return true;
    case kCreationOption:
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
      options.input.planetocentric = value == "planetocentric";
      options.inputConventionsGiven = true;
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
    case kPluginDir:
    default:
      options.pluginDirectories.push_back(value);
      return true;
  }
}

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
    case kAllowLarge:
      options.allowLarge = true;
      return true;
    case kDefaults:
      options.allowDefaults = true;
      return true;
    case kResolution:
    case kSize:
    case kExtent:
      return ReadGridOption(given, options, error);
    default:
      return ReadValueOption(given, options, error);
  }
}

// The rules between options, once all are read.
bool CheckTogether(const WarpOptions &options, std::string &error) {
  if (options.grid.resolution > 0.0 && options.grid.sizeWidth > 0) {
    error = "--resolution and --size exclude each other";
    return false;
  }
  if (options.inverse && options.inputConventionsGiven) {
    error =
        "--input-latitude-type and --input-longitude-direction describe a "
        "latitude-longitude INPUT; with -I the input is a map";
    return false;
  }
  if (options.inverse && options.grid.hasExtent &&
      (options.grid.extent[2] < -90.0 || options.grid.extent[3] > 90.0)) {
    error = "with -I, --extent's MINLAT and MAXLAT must lie within -90 and 90 degrees";
    return false;
  }
  return true;
}

}  // namespace

const std::vector<VarnTools::OptionSpec> &OptionTable() {
  return kOptionTable;
}

bool ParseWarpOptions(const std::vector<std::string> &args, WarpOptions &options,
                      std::string &error) {
  VarnTools::Arguments read;
  if (!VarnTools::ReadArguments(args, kOptionTable, read, error))
    return false;
  for (const VarnTools::GivenOption &given : read.options) {
    if (!ReadOption(given, options, error))
      return false;
  }
  if (options.help || options.version)
    return true;
  if (!CheckTogether(options, error))
    return false;
  const std::vector<std::string> &positional = read.operands;
  if (positional.size() != 3) {
    error = positional.size() < 3
                ? "LABEL, INPUT and OUTPUT are needed"
                : "only LABEL, INPUT and OUTPUT may be given, not also " + Quoted(positional[3]);
    return false;
  }
  options.label = positional[0];
  options.inputPath = positional[1];
  options.outputPath = positional[2];
  return true;
}

}  // namespace varnwarp
