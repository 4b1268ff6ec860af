#ifndef VARN_TOOLS_OPTIONS_H
#define VARN_TOOLS_OPTIONS_H

#include <string>
#include <vector>

namespace varnproj {

/** The command line of varnproj. */
struct Options {
  enum Mode { Forward, Inverse, Range, Mapping, Graticule, Help, Version } mode = Forward;
  bool allowDefaults = false;
  int precision = 0;  ///< 0: shortest round-trip text
  std::vector<std::string> pluginDirectories;
  std::string graticuleFile;
  std::string label;  ///< empty when none was given
};

/**
 * Parses the arguments (without the program name). Returns false with a
 * message in `error` for a usage error.
 */
bool ParseOptions(const std::vector<std::string> &args, Options &options, std::string &error);

/** The usage text. */
const char *UsageText();

}  // namespace varnproj

#endif
