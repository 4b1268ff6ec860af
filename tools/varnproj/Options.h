#ifndef VARN_TOOLS_OPTIONS_H
#define VARN_TOOLS_OPTIONS_H

#include <string>
#include <string_view>
#include <vector>

#include "Arguments.h"

#include "NumberFormat.h"
#include "PvlKeyword.h"

namespace varnproj {

/** The command line of varnproj. */
struct Options {
  enum Mode {
    Forward,
    Inverse,
    Range,
    Mapping,
    Graticule,
    ProjString,  ///< --proj-string: the PROJ string, with notes
    Wkt,         ///< --wkt: the projected CRS as WKT2:2019
    Help,
    Version
  } mode = Forward;
  bool allowDefaults = false;
  NumberFormat format;  ///< --precision, -d or -f; the shortest text by default
  std::vector<std::string> pluginDirectories;
  std::string graticuleFile;
  std::string label;                       ///< empty when none was given
  std::string crs;                         ///< --crs: the label made from this CRS instead
  std::vector<std::string> files;          ///< FILE... after the label; none: standard input
  bool swapInput = false;                  ///< -r: longitude first (forward), y first (inverse)
  bool swapOutput = false;                 ///< -s
  bool echo = false;                       ///< -E: the two input fields before the results
  bool factors = false;                    ///< -S: the scale factors after the results
  char comment = '#';                      ///< -t C
  std::string errorText = "*";             ///< -e TEXT: written for each field of a failed point
  std::vector<Varn::PvlKeyword> settings;  ///< --set KEY=VALUE, in the order given
  int threads = 0;                         ///< -j N; 0: chosen by the inputs
};

/**
 * Parses the arguments (without the program's name) by the programs' one
 * grammar (VarnTools::ReadArguments): options in "-x VALUE", "-xVALUE",
 * "--opt VALUE" and "--opt=VALUE" form, bundled short flags, "--" to end the
 * options. Returns false with a one-line message (outside text escaped) in
 * `error` for a usage error.
 */
bool ParseOptions(const std::vector<std::string> &args, Options &options, std::string &error);

/**
 * Reads a --set argument "KEY=VALUE": KEY a keyword name, VALUE a value as
 * the label reader reads it (units, lists and quotes included). False with a
 * one-line reason in `error` otherwise.
 */
bool ParseSetting(std::string_view text, Varn::PvlKeyword &keyword, std::string &error);

/** Every option the command line takes, with its spellings. */
const std::vector<VarnTools::OptionRow> &OptionTable();

/** The help text, written from the manual page at build time. */
const char *UsageText();

}  // namespace varnproj

#endif
