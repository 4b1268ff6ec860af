/*
 * Turns the command line into an Options value in one pass over the arguments, then settles what
 * the whole line means. Two lambdas carry the shared rules: setMode lets only one kind of output
 * be chosen, and value takes the argument that follows an option. A usage error stops the pass
 * with a message in error, and options then keeps whatever was set before it.
 */
#include "Options.h"

#include "EscapedText.h"
#include "vString.h"

namespace varnproj {

const char *UsageText() {
  // The precision limits repeat the test in ParseOptions, and the exit statuses those returned by
  // the commands, so a change there has to be made here too.
  return "usage: varnproj [options] LABEL\n"
         "\n"
         "Projects points through the projection that LABEL's Mapping group names.\n"
         "Reads standard input, one point a line, and writes one line for each.\n"
         "\n"
         "  (no option)          latitude longitude (degrees, label's conventions) -> x y\n"
         "  -I, --inverse        x y -> latitude longitude\n"
         "  --range              write minX maxX minY maxY for the label's ground range\n"
         "  --mapping            write the projection's Mapping group\n"
         "  --graticule FILE     write an SVG picture of the map's graticule to FILE\n"
         "  --defaults           let construction add missing center keywords\n"
         "  --precision N        N significant digits (1 to 17); default: shortest exact text\n"
         "  --plugin-dir DIR     look for plug-ins in DIR first (repeatable)\n"
         "  -h, --help           this text\n"
         "  --version            the tool's version, and the projection's with a LABEL\n"
         "\n"
         "Fields are separated by blanks, tabs or a comma; further fields are copied.\n"
         "A line that cannot be converted comes out as * * and standard error says why.\n"
         "Exit status: 0 all points converted, 1 some were not (or no finite range),\n"
         "2 a usage, label, read or write error.\n";
}

bool ParseOptions(const std::vector<std::string> &args, Options &options, std::string &error) {
  // Needed because options.mode already holds Forward: the flag tells this default from a mode
  // that was asked for.
  bool modeSet = false;
  auto setMode = [&](Options::Mode mode, const std::string &arg) {
    // Repeating a mode is allowed, so "-I --inverse" passes, while "--range --mapping" is a
    // conflict.
    if (modeSet && options.mode != mode) {
      error = "option " + Varn::EscapedText(arg) + " conflicts with an earlier option";
      return false;
    }
    options.mode = mode;
    modeSet = true;
    return true;
  };
  bool help = false, version = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string &arg = args[i];
    auto value = [&](std::string &out) {
      if (i + 1 >= args.size()) {
        error = "option " + Varn::EscapedText(arg) + " needs a value";
        return false;
      }
      // Moves i on, so the loop does not read the value as an argument of its own. Whatever
      // follows is taken, even with a leading dash: "--plugin-dir -x" names the directory "-x".
      out = args[++i];
      return true;
    };
    if (arg == "-h" || arg == "--help") {
      help = true;
    } else if (arg == "--version") {
      version = true;
    } else if (arg == "-I" || arg == "--inverse") {
      if (!setMode(Options::Inverse, arg))
        return false;
    } else if (arg == "--range") {
      if (!setMode(Options::Range, arg))
        return false;
    } else if (arg == "--mapping") {
      if (!setMode(Options::Mapping, arg))
        return false;
    } else if (arg == "--graticule") {
      // The mode is checked first, so a conflict is reported before a missing file name.
      if (!setMode(Options::Graticule, arg) || !value(options.graticuleFile))
        return false;
    } else if (arg == "--defaults") {
      options.allowDefaults = true;
    } else if (arg == "--precision") {
      std::string text;
      if (!value(text))
        return false;
      double n = 0;
      // The range is tested before the cast, since converting a number such as 1e300 to int is
      // undefined. 2.5 becomes 2, differs from it and is refused.
      if (!Varn::vString::ParseDouble(text.data(), text.data() + text.size(), n) || n < 1 ||
          n > 17 || n != static_cast<int>(n)) {
        error =
            "--precision takes a whole number from 1 to 17, not [" + Varn::EscapedText(text) + "]";
        return false;
      }
      options.precision = static_cast<int>(n);
    } else if (arg == "--plugin-dir") {
      std::string dir;
      if (!value(dir))
        return false;
      options.pluginDirectories.push_back(dir);
    } else if (arg.size() > 1 && arg[0] == '-') {
      // A single "-" is too short to count as an option and is taken as the label.
      error = "unknown option " + Varn::EscapedText(arg);
      return false;
    } else if (options.label.empty()) {
      options.label = arg;
    } else {
      error = "only one LABEL may be given, not also [" + Varn::EscapedText(arg) + "]";
      return false;
    }
  }
  // Decided after the loop, so --help and --version override any mode wherever they stand, and
  // help wins over version. Neither needs a label, but a usage error elsewhere on the line has
  // already been returned.
  if (help) {
    options.mode = Options::Help;
  } else if (version) {
    options.mode = Options::Version;
  } else if (options.label.empty()) {
    error = "a LABEL is needed";
    return false;
  }
  return true;
}

}  // namespace varnproj
