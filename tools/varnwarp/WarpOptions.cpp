#include "WarpOptions.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "OptionValues.h"

namespace varnwarp {

const char *WarpUsage() {
  return "usage: varnwarp [options] LABEL INPUT OUTPUT\n"
         "\n"
         "Resamples INPUT, a raster on a latitude-longitude grid, onto the map that\n"
         "LABEL's Mapping group defines, and writes OUTPUT, a GeoTIFF.\n"
         "\n"
         "  -r METHOD            nearest (default), bilinear, cubic or average\n"
         "  --resolution R       pixel size in map units (degrees with -I)\n"
         "  --size W H           W columns and H rows\n"
         "  --extent MINX MAXX MINY MAXY\n"
         "                       the grid's edges (degrees with -I: MINLON MAXLON MINLAT MAXLAT);\n"
         "                       default: the label's range widened to whole pixels\n"
         "  --dstnodata V        the output's nodata value (default: the input's,\n"
         "                       else nan for floating types, 0 for integer types)\n"
         "  --co KEY=VALUE       a GeoTIFF creation option (repeatable)\n"
         "  --input-latitude-type planetographic|planetocentric\n"
         "  --input-longitude-direction positive-east|positive-west\n"
         "                       how to read INPUT's coordinates (default: as its CRS\n"
         "                       says: planetographic, positive east)\n"
         "  --strict             an input ellipsoid unlike the label's is an error\n"
         "  -I, --inverse        INPUT is a map in LABEL's projection; OUTPUT a\n"
         "                       latitude-longitude grid\n"
         "  -j N                 N threads (default: all cores)\n"
         "  -q, --quiet          no progress bar\n"
         "  --overwrite          replace OUTPUT if it exists\n"
         "  --defaults           let construction add missing center keywords\n"
         "  --plugin-dir DIR     look for plug-ins in DIR first (repeatable)\n"
         "  -h, --help           this text\n"
         "  --version            the tool's version\n"
         "\n"
         "Exit status: 0 on success, 2 on any error (OUTPUT then is not written).\n";
}

namespace {

bool Number(const std::string &text, double &value) {
  if (text.empty())
    return false;
  errno = 0;
  char *end = nullptr;
  value = std::strtod(text.c_str(), &end);
  return end == text.c_str() + text.size() && errno != ERANGE;
}

bool Count(const std::string &text, long long &value) {
  double d = 0.0;
  if (!Number(text, d) || !(d >= 1.0 && d <= 2147483647.0) || d != std::floor(d))
    return false;
  value = static_cast<long long>(d);
  return true;
}

}  // namespace

bool ParseWarpOptions(const std::vector<std::string> &args, WarpOptions &options,
                      std::string &error) {
  std::vector<std::string> positional;
  bool onlyPositional = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string arg = args[i];
    std::string attached;  // --name=value, -jN, -rNAME
    bool hasAttached = false;
    if (!onlyPositional && arg.rfind("--", 0) == 0 && arg.find('=') != std::string::npos) {
      attached = arg.substr(arg.find('=') + 1);
      arg = arg.substr(0, arg.find('='));
      hasAttached = true;
    } else if (!onlyPositional && arg.size() > 2 && arg[0] == '-' &&
               (arg[1] == 'j' || arg[1] == 'r')) {
      attached = arg.substr(2);
      arg = arg.substr(0, 2);
      hasAttached = true;
    }
    // The next n values of an option.
    auto values = [&](std::size_t n, std::vector<std::string> &out) {
      out.clear();
      if (hasAttached) {
        if (n != 1) {
          error = "option " + arg + " takes " + std::to_string(n) + " values, not one with '='";
          return false;
        }
        out.push_back(attached);
        return true;
      }
      if (i + n >= args.size()) {
        error = "option " + arg + " needs " +
                (n == 1 ? std::string("a value") : std::to_string(n) + " values");
        return false;
      }
      for (std::size_t k = 0; k < n; ++k)
        out.push_back(args[++i]);
      return true;
    };
    std::vector<std::string> v;
    if (onlyPositional || arg.empty() || arg[0] != '-' || arg == "-") {
      positional.push_back(args[i]);
    } else if (arg == "--") {
      onlyPositional = true;
    } else if (arg == "-h" || arg == "--help") {
      options.help = true;
    } else if (arg == "--version") {
      options.version = true;
    } else if (arg == "-I" || arg == "--inverse") {
      options.inverse = true;
    } else if (arg == "-q" || arg == "--quiet") {
      options.quiet = true;
    } else if (arg == "--strict") {
      options.strict = true;
    } else if (arg == "--overwrite") {
      options.overwrite = true;
    } else if (arg == "--defaults") {
      options.allowDefaults = true;
    } else if (arg == "-r" || arg == "--resampling") {
      if (!values(1, v))
        return false;
      if (!ParseMethod(v[0], options.method)) {
        error = "-r takes nearest, bilinear, cubic or average, not [" + v[0] + "]";
        return false;
      }
    } else if (arg == "--resolution") {
      if (!values(1, v))
        return false;
      double r = 0.0;
      if (!Number(v[0], r) || !(r > 0.0) || !std::isfinite(r)) {
        error = "--resolution takes a positive number, not [" + v[0] + "]";
        return false;
      }
      options.grid.resolution = r;
    } else if (arg == "--size") {
      if (!values(2, v))
        return false;
      if (!Count(v[0], options.grid.sizeWidth) || !Count(v[1], options.grid.sizeHeight)) {
        error = "--size takes two whole numbers from 1 to 2147483647, not [" + v[0] + "] [" + v[1] +
                "]";
        return false;
      }
    } else if (arg == "--extent") {
      if (!values(4, v))
        return false;
      for (int k = 0; k < 4; ++k) {
        if (!Number(v[k], options.grid.extent[k]) || !std::isfinite(options.grid.extent[k])) {
          error = "--extent takes four numbers MINX MAXX MINY MAXY; [" + v[k] + "] is not one";
          return false;
        }
      }
      if (!(options.grid.extent[0] < options.grid.extent[1] &&
            options.grid.extent[2] < options.grid.extent[3])) {
        error = "--extent needs MINX < MAXX and MINY < MAXY";
        return false;
      }
      options.grid.hasExtent = true;
    } else if (arg == "--dstnodata") {
      if (!values(1, v))
        return false;
      if (!Number(v[0], options.dstNodata)) {
        error = "--dstnodata takes a number (or nan), not [" + v[0] + "]";
        return false;
      }
      options.hasDstNodata = true;
    } else if (arg == "--co") {
      if (!values(1, v))
        return false;
      const std::size_t equals = v[0].find('=');
      if (equals == std::string::npos || equals == 0) {
        error = "--co takes KEY=VALUE, not [" + v[0] + "]";
        return false;
      }
      options.creationOptions.push_back(v[0]);
    } else if (arg == "--input-latitude-type") {
      if (!values(1, v))
        return false;
      if (v[0] != "planetocentric" && v[0] != "planetographic") {
        error = "--input-latitude-type takes planetocentric or planetographic, not [" + v[0] + "]";
        return false;
      }
      options.input.planetocentric = v[0] == "planetocentric";
      options.inputConventionsGiven = true;
    } else if (arg == "--input-longitude-direction") {
      if (!values(1, v))
        return false;
      if (v[0] != "positive-east" && v[0] != "positive-west") {
        error =
            "--input-longitude-direction takes positive-east or positive-west, not [" + v[0] + "]";
        return false;
      }
      options.input.positiveWest = v[0] == "positive-west";
      options.inputConventionsGiven = true;
    } else if (arg == "-j") {
      if (!values(1, v))
        return false;
      if (!VarnTools::ReadThreadCount(v[0], options.threads, error))
        return false;
    } else if (arg == "--plugin-dir") {
      if (!values(1, v))
        return false;
      options.pluginDirectories.push_back(v[0]);
    } else {
      error = "unknown option " + args[i];
      return false;
    }
  }
  if (options.help || options.version)
    return true;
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
  if (positional.size() != 3) {
    error = positional.size() < 3
                ? "LABEL, INPUT and OUTPUT are needed"
                : "only LABEL, INPUT and OUTPUT may be given, not also [" + positional[3] + "]";
    return false;
  }
  options.label = positional[0];
  options.inputPath = positional[1];
  options.outputPath = positional[2];
  return true;
}

}  // namespace varnwarp
