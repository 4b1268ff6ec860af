/*
 * Turns the command line into an Options value, or into one error message and false. The arguments
 * are first split by one table of options; each option found then goes to one of three readers,
 * for the mode, the number format or everything else. The readers share a Choices object, which
 * remembers what earlier options chose so that a conflict can name both. Operands and rules that
 * span several options wait until all options are read, so these do not depend on the order given.
 */
#include "Options.h"

#include <string_view>

#include "Arguments.h"
#include "EscapedText.h"
#include "OptionValues.h"
#include "PvlReader.h"
#include "VarnprojHelp.h"
#include "vException.h"

namespace varnproj {

const char *UsageText() {
  return kHelpText;
}

// Reads the text as a small label of its own and accepts it only when that yields exactly the
// keyword named before the first equals sign. The keyword is assigned only on success.
bool ParseSetting(std::string_view text, Varn::PvlKeyword &keyword, std::string &error) {
  const std::string quoted = "--set [" + Varn::EscapedText(text) + "]";
  const size_t equals = text.find('=');
  if (equals == std::string_view::npos) {
    error = quoted + " needs KEY=VALUE";
    return false;
  }
  // Blanks around the key are dropped because the parsed name is compared with it below: "Key = 5"
  // gives "Key". Later equals signs stay in the value.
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
  // The count comes first, so parsed[0] is read only when there is one keyword.
  if (parsed.Keywords() != 1 || !parsed.Groups().empty() || !parsed.Objects().empty() ||
      parsed[0].Name() != key) {
    error = quoted + " must be one keyword, KEY=VALUE";
    return false;
  }
  keyword = parsed[0];
  return true;
}

namespace {

using VarnTools::Quoted;

enum OptionId {
  kInverse,
  kHelp,
  kRange,
  kMapping,
  kGraticule,
  kDefaults,
  kPrecision,
  kPluginDir,
  kVersion,
  kSet,
  kProjString,
  kWkt,
  kFactors,
  kSwapInput,
  kSwapOutput,
  kEcho,
  kComment,
  kErrorText,
  kFormat,
  kDecimals,
  kThreads,
  kCrs,
};

// The last number is how many values the option takes. The readers use values[0] unchecked for
// --graticule and the format options, so those rows must keep their 1.
const std::vector<VarnTools::OptionRow> kOptionTable = {
    {kInverse, "-I --inverse", 0},
    {kHelp, "-h --help", 0},
    {kRange, "--range", 0},
    {kMapping, "--mapping", 0},
    {kGraticule, "--graticule", 1},
    {kDefaults, "--defaults", 0},
    {kPrecision, "--precision", 1},
    {kPluginDir, "--plugin-dir", 1},
    {kVersion, "--version", 0},
    {kSet, "--set", 1},
    {kProjString, "--proj-string", 0},
    {kWkt, "--wkt", 0},
    {kFactors, "-S --factors", 0},
    {kSwapInput, "-r", 0},
    {kSwapOutput, "-s", 0},
    {kEcho, "-E", 0},
    {kComment, "-t", 1},
    {kErrorText, "-e", 1},
    {kFormat, "-f", 1},
    {kDecimals, "-d", 1},
    {kThreads, "-j", 1},
    {kCrs, "--crs", 1},
};

// What the options read so far have chosen, to find options that exclude one another.
struct Choices {
  Choices(Options &options, std::string &error) : options(options), error(error) {}
  Options &options;
  std::string &error;
  // Tells a mode chosen by an option from the one options started with, so the first mode option
  // cannot conflict.
  bool modeSet = false;
  std::string modeOption;    // the option that chose the mode
  std::string formatOption;  // the option that chose the number format
  // Kept apart from the mode, so that either goes with any mode option and takes effect at the
  // end.
  bool help = false, version = false;

  // Compares modes, so repeating one is accepted; --range followed by --wkt fails, naming both.
  bool Mode(Options::Mode mode, const std::string &option) {
    if (modeSet && options.mode != mode)
      return Exclusive(modeOption, option);
    options.mode = mode;
    modeSet = true;
    modeOption = option;
    return true;
  }
  // Compares option names, not values: "-d 3 -d 5" passes and leaves 5 decimals, while "-d 3
  // --precision 5" is refused.
  bool Format(const std::string &option) {
    if (!formatOption.empty() && formatOption != option)
      return Exclusive(formatOption, option);
    formatOption = option;
    return true;
  }
  bool Exclusive(const std::string &first, const std::string &second) {
    error = "options " + first + " and " + second + " exclude one another";
    return false;
  }
};

// The options that choose what the run does.
bool ReadModeOption(const VarnTools::GivenOption &given, Choices &choices) {
  Options &options = choices.options;
  switch (given.id) {
    case kHelp:
      choices.help = true;
      return true;
    case kVersion:
      choices.version = true;
      return true;
    case kInverse:
      return choices.Mode(Options::Inverse, given.canonical);
    case kRange:
      return choices.Mode(Options::Range, given.canonical);
    case kMapping:
      return choices.Mode(Options::Mapping, given.canonical);
    case kGraticule:
      // A repeated --graticule replaces the file name, so the last one is written.
      options.graticuleFile = given.values[0];
      return choices.Mode(Options::Graticule, given.canonical);
    case kProjString:
      return choices.Mode(Options::ProjString, given.canonical);
    case kWkt:
      return choices.Mode(Options::Wkt, given.canonical);
    default:
      return false;
  }
}

// The options that say how numbers are written.
bool ReadFormatOption(const VarnTools::GivenOption &given, Choices &choices) {
  Options &options = choices.options;
  std::string &error = choices.error;
  const std::string &value = given.values[0];
  long long number = 0;
  // Conflicts are found before the value is read: "-d 3 --precision 99" reports the exclusion, not
  // the range.
  if (!choices.Format(given.canonical))
    return false;
  switch (given.id) {
    case kPrecision:
      if (!VarnTools::ReadWholeNumber(value, 1, 17, number)) {
        error = "--precision takes a whole number from 1 to 17, not " + Quoted(value);
        return false;
      }
      options.format = NumberFormat::Significant(static_cast<int>(number));
      return true;
    case kDecimals:
      if (!VarnTools::ReadWholeNumber(value, 0, NumberFormat::kMaxDigits, number)) {
        error = "-d takes a whole number from 0 to 100, not " + Quoted(value);
        return false;
      }
      options.format = NumberFormat::Decimals(static_cast<int>(number));
      return true;
    case kFormat:
    default:
      return NumberFormat::Parse(value, options.format, error);
  }
}

// Every other option: how lines are read and written, the label and the run.
bool ReadOtherOption(const VarnTools::GivenOption &given, Choices &choices) {
  Options &options = choices.options;
  std::string &error = choices.error;
  // Options without a value reach this reader too, and values[0] must not be read for them.
  const std::string value = given.values.empty() ? std::string() : given.values[0];
  switch (given.id) {
    case kFactors:
      options.factors = true;
      return true;
    case kDefaults:
      options.allowDefaults = true;
      return true;
    case kThreads:
      return VarnTools::ReadThreadCount(value, options.threads, error);
    case kPluginDir:
      options.pluginDirectories.push_back(value);
      return true;
    case kCrs:
      return VarnTools::ReadCrs(value, options.crs, error);
    case kSet: {
      Varn::PvlKeyword keyword;
      if (!ParseSetting(value, keyword, error))
        return false;
      // Kept in the order given; they are later applied with Replace, so the last setting of a
      // keyword wins.
      options.settings.push_back(keyword);
      return true;
    }
    case kSwapInput:
      options.swapInput = true;
      return true;
    case kSwapOutput:
      options.swapOutput = true;
      return true;
    case kEcho:
      options.echo = true;
      return true;
    case kComment:
      // The length test guards value[0]. The refused characters can begin a data line: with '-' as
      // the comment character, "-12.5 30" would be copied instead of converted.
      if (value.size() != 1 ||
          std::string_view(" \t\r,+-.0123456789").find(value[0]) != std::string_view::npos) {
        error = "-t takes one character that cannot start a number or a separator, not " +
                Quoted(value);
        return false;
      }
      options.comment = value[0];
      return true;
    case kErrorText:
    // Any option id without a case of its own ends here and would overwrite the error text, so a
    // new table row needs its own case.
    default:
      options.errorText = value;
      return true;
  }
}

}  // namespace

const std::vector<VarnTools::OptionRow> &OptionTable() {
  return kOptionTable;
}

// On failure, options may already hold the values of the options read before the faulty one.
bool ParseOptions(const std::vector<std::string> &args, Options &options, std::string &error) {
  VarnTools::Arguments read;
  if (!VarnTools::ReadArguments(args, kOptionTable, read, error))
    return false;
  Choices choices(options, error);
  for (const VarnTools::GivenOption &given : read.options) {
    bool ok = true;
    switch (given.id) {
      case kHelp:
      case kVersion:
      case kInverse:
      case kRange:
      case kMapping:
      case kGraticule:
      case kProjString:
      case kWkt:
        ok = ReadModeOption(given, choices);
        break;
      case kPrecision:
      case kDecimals:
      case kFormat:
        ok = ReadFormatOption(given, choices);
        break;
      default:
        ok = ReadOtherOption(given, choices);
        break;
    }
    if (!ok)
      return false;
  }
  // Without --crs the first operand is the label: "a b c" gives label a and inputs b and c. With
  // --crs, even one placed after the operands, all three are inputs.
  for (const std::string &operand : read.operands) {
    if (options.label.empty() && options.crs.empty())
      options.label = operand;
    else
      options.files.push_back(operand);
  }
  // Tested after the loop, so "--factors --range" and "--range --factors" fail alike, and before
  // help, which does not excuse the conflict.
  if (options.factors && options.mode != Options::Forward && options.mode != Options::Inverse)
    return choices.Exclusive(choices.modeOption, "--factors");
  // Help wins over version, and both replace a chosen mode. Neither needs a label, so the test for
  // one comes last.
  if (choices.help) {
    options.mode = Options::Help;
  } else if (choices.version) {
    options.mode = Options::Version;
  } else if (options.label.empty() && options.crs.empty()) {
    error = "a LABEL (or --crs CRS) is needed";
    return false;
  }
  return true;
}

}  // namespace varnproj
