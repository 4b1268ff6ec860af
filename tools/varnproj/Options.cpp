#include "Options.h"

#include <getopt.h>

#include <cstdlib>
#include <cstring>
#include <string_view>

#include "EscapedText.h"
#include "OptionValues.h"
#include "PvlReader.h"
#include "vException.h"

namespace varnproj {

const char *UsageText() {
  return "usage: varnproj [options] LABEL [FILE...]\n"
         "\n"
         "Projects points through the projection that LABEL's Mapping group names.\n"
         "Reads the FILEs in turn (- for standard input; none: standard input), one\n"
         "point a line, and writes one line for each.\n"
         "\n"
         "  (no option)          latitude longitude (degrees, label's conventions) -> x y\n"
         "  -I, --inverse        x y -> latitude longitude\n"
         "  --range              write minX maxX minY maxY for the label's ground range\n"
         "  --mapping            write the projection's Mapping group\n"
         "  --graticule FILE     write an SVG picture of the map's graticule to FILE\n"
         "  --proj-string        write the projection as a PROJ string, with notes\n"
         "  --wkt                write the projected CRS as WKT2:2019\n"
         "  -S, --factors        after the results, the ground point's scale factors:\n"
         "                       h k s omega gamma (as proj -S; omega, gamma in degrees)\n"
         "  --defaults           let construction add missing center keywords\n"
         "  --set KEY=VALUE      add or replace a keyword of the Mapping group (repeatable)\n"
         "  -r                   input in the other order: longitude first (y first with -I)\n"
         "  -s                   output in the other order\n"
         "  -E                   echo the two input fields before the results\n"
         "  -t C                 copy lines whose first non-blank character is C (default #)\n"
         "  -e TEXT              write TEXT for each field of a point not converted (default *)\n"
         "  --precision N        N significant digits (1 to 17); default: shortest exact text\n"
         "  -d N                 N decimals (0 to 100)\n"
         "  -f FORMAT            one %[flags][width][.precision]f, e or g with literal text\n"
         "  -j N                 N threads (default: all cores for regular files, else 1)\n"
         "  --plugin-dir DIR     look for plug-ins in DIR first (repeatable)\n"
         "  -h, --help           this text\n"
         "  --version            the tool's version, and the projection's with a LABEL\n"
         "\n"
         "Fields are separated by blanks, tabs or a comma; further fields are copied.\n"
         "A line that cannot be converted comes out as * * and standard error says why.\n"
         "Exit status: 0 all points converted, 1 some were not (or no finite range),\n"
         "2 a usage, label, read or write error.\n";
}

bool ParseSetting(std::string_view text, Varn::PvlKeyword &keyword, std::string &error) {
  const std::string quoted = "--set [" + Varn::EscapedText(text) + "]";
  const size_t equals = text.find('=');
  if (equals == std::string_view::npos) {
    error = quoted + " needs KEY=VALUE";
    return false;
  }
  std::string_view key = text.substr(0, equals);
  while (!key.empty() && (key.back() == ' ' || key.back() == '\t'))
    key.remove_suffix(1);
  while (!key.empty() && (key.front() == ' ' || key.front() == '\t'))
    key.remove_prefix(1);
  Varn::Pvl parsed;
  try {
    parsed = Varn::PvlReader::FromString(std::string(text), "--set");
  } catch (const Varn::vException &e) {
    error = quoted + ": " + e.Text();
    return false;
  }
  if (parsed.Keywords() != 1 || !parsed.Groups().empty() || !parsed.Objects().empty() ||
      parsed[0].Name() != key) {
    error = quoted + " must be one keyword, KEY=VALUE";
    return false;
  }
  keyword = parsed[0];
  return true;
}

namespace {

// Long options without a short form.
enum LongOnly {
  kRange = 256,
  kMapping,
  kGraticule,
  kDefaults,
  kPrecision,
  kPluginDir,
  kVersion,
  kSet,
  kProjString,
  kWkt,
};

const option kLongOptions[] = {
    {"inverse", no_argument, nullptr, 'I'},
    {"help", no_argument, nullptr, 'h'},
    {"range", no_argument, nullptr, kRange},
    {"mapping", no_argument, nullptr, kMapping},
    {"graticule", required_argument, nullptr, kGraticule},
    {"defaults", no_argument, nullptr, kDefaults},
    {"precision", required_argument, nullptr, kPrecision},
    {"plugin-dir", required_argument, nullptr, kPluginDir},
    {"version", no_argument, nullptr, kVersion},
    {"set", required_argument, nullptr, kSet},
    {"proj-string", no_argument, nullptr, kProjString},
    {"wkt", no_argument, nullptr, kWkt},
    {"factors", no_argument, nullptr, 'S'},
    {nullptr, 0, nullptr, 0},
};
const char kShortOptions[] = ":IhrsESt:e:f:d:j:";

// The option's name as a user writes it, for messages.
std::string OptionName(int code) {
  for (const option &o : kLongOptions) {
    if (o.name != nullptr && o.val == code)
      return std::string("--") + o.name;
  }
  return std::string("-") + static_cast<char>(code);
}

// A whole number from min to max, or false.
bool WholeNumber(const char *text, long min, long max, long &value) {
  char *end = nullptr;
  errno = 0;
  value = std::strtol(text, &end, 10);
  return end != text && *end == '\0' && errno == 0 && value >= min && value <= max &&
         text[0] >= '0' && text[0] <= '9';
}

}  // namespace

bool ParseOptions(int argc, char *const *argv, Options &options, std::string &error) {
  bool modeSet = false;
  std::string modeOption;
  auto setMode = [&](Options::Mode mode, int code) {
    if (modeSet && options.mode != mode) {
      error = "options " + modeOption + " and " + OptionName(code) + " exclude one another";
      return false;
    }
    options.mode = mode;
    modeSet = true;
    modeOption = OptionName(code);
    return true;
  };
  std::string formatOption;  // the option that set the number format
  auto setFormat = [&](int code) {
    if (!formatOption.empty() && formatOption != OptionName(code)) {
      error = "options " + formatOption + " and " + OptionName(code) + " exclude one another";
      return false;
    }
    formatOption = OptionName(code);
    return true;
  };
  bool help = false, version = false;

  opterr = 0;
  optind = 0;  // a full reset of getopt's state
  for (;;) {
    const int code = getopt_long(argc, argv, kShortOptions, kLongOptions, nullptr);
    if (code == -1)
      break;
    const char *value = optarg;
    const std::string quotedValue = value ? "[" + Varn::EscapedText(value) + "]" : "";
    const char *current = argv[optind - 1];
    const bool longForm = std::strncmp(current, "--", 2) == 0;
    long number = 0;
    switch (code) {
      case 'h':
        help = true;
        break;
      case kVersion:
        version = true;
        break;
      case 'I':
        if (!setMode(Options::Inverse, code))
          return false;
        break;
      case kRange:
        if (!setMode(Options::Range, code))
          return false;
        break;
      case kMapping:
        if (!setMode(Options::Mapping, code))
          return false;
        break;
      case kGraticule:
        if (!setMode(Options::Graticule, code))
          return false;
        options.graticuleFile = value;
        break;
      case kProjString:
        if (!setMode(Options::ProjString, code))
          return false;
        break;
      case kWkt:
        if (!setMode(Options::Wkt, code))
          return false;
        break;
      case 'S':
        options.factors = true;
        break;
      case kDefaults:
        options.allowDefaults = true;
        break;
      case kPrecision:
        if (!setFormat(code))
          return false;
        if (!WholeNumber(value, 1, 17, number)) {
          error = "--precision takes a whole number from 1 to 17, not " + quotedValue;
          return false;
        }
        options.format = NumberFormat::Significant(static_cast<int>(number));
        break;
      case 'd':
        if (!setFormat(code))
          return false;
        if (!WholeNumber(value, 0, NumberFormat::kMaxDigits, number)) {
          error = "-d takes a whole number from 0 to 100, not " + quotedValue;
          return false;
        }
        options.format = NumberFormat::Decimals(static_cast<int>(number));
        break;
      case 'f':
        if (!setFormat(code) || !NumberFormat::Parse(value, options.format, error))
          return false;
        break;
      case 'j':
        if (!VarnTools::ReadThreadCount(value, options.threads, error))
          return false;
        break;
      case kPluginDir:
        options.pluginDirectories.emplace_back(value);
        break;
      case kSet: {
        Varn::PvlKeyword keyword;
        if (!ParseSetting(value, keyword, error))
          return false;
        options.settings.push_back(keyword);
        break;
      }
      case 'r':
        options.swapInput = true;
        break;
      case 's':
        options.swapOutput = true;
        break;
      case 'E':
        options.echo = true;
        break;
      case 't':
        if (std::strlen(value) != 1 ||
            std::string_view(" \t\r,+-.0123456789").find(value[0]) != std::string_view::npos) {
          error = "-t takes one character that cannot start a number or a separator, not " +
                  quotedValue;
          return false;
        }
        options.comment = value[0];
        break;
      case 'e':
        options.errorText = value;
        break;
      case ':':
        error = "option " + (longForm ? Varn::EscapedText(current) : OptionName(optopt)) +
                " needs a value";
        return false;
      case '?':
      default:
        if (optopt == 0 || !longForm) {
          error = "unknown option " +
                  (longForm || optopt == 0
                       ? Varn::EscapedText(current)
                       : "-" + Varn::EscapedText(std::string(1, static_cast<char>(optopt))));
        } else {
          error = "option " + OptionName(optopt) + " takes no value";
        }
        return false;
    }
  }
  for (int i = optind; i < argc; ++i) {
    if (options.label.empty())
      options.label = argv[i];
    else
      options.files.emplace_back(argv[i]);
  }
  if (options.factors && options.mode != Options::Forward && options.mode != Options::Inverse) {
    error = "options " + modeOption + " and --factors exclude one another";
    return false;
  }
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
