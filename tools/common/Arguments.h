#ifndef VARN_TOOLS_ARGUMENTS_H
#define VARN_TOOLS_ARGUMENTS_H

#include <string>
#include <vector>

namespace VarnTools {

/**
 * One row of a program's option table, one option it takes: its code, its spellings and how many
 * values follow it. `names` lists the spellings separated by blanks, the canonical one (used in
 * messages) last, e.g. "-I --inverse", "-d", "--extent",
 * "-te": a dash and one letter, two dashes and a name, or (as gdalwarp
 * writes them) one dash and a name of several letters.
 */
struct OptionRow {
  int id;
  const char *names;
  int values;  ///< 0: a flag
};

/** An option as the command line gave it. */
struct GivenOption {
  int id = 0;
  std::string spelled;    ///< as written ("-d", "--prec" for --precision), escaped
  std::string canonical;  ///< the row's last spelling
  std::vector<std::string> values;
};

/** The command line read against a table of options. */
struct Arguments {
  std::vector<GivenOption> options;   ///< in the order given
  std::vector<std::string> operands;  ///< the other arguments, in order
};

/**
 * Reads `args` (without the program's name) against `table`, the one command
 * line grammar of both programs:
 *  - "-x": a one-letter option; flags bundle ("-Ir"); a value follows
 *    attached ("-d3") or as the next argument ("-d 3"), also after bundled
 *    flags ("-Ij4");
 *  - "-name": a several-letter name after one dash, matched whole, its values
 *    the next arguments ("-te XMIN YMIN XMAX YMAX");
 *  - "--name": a long option, or an unambiguous start of one ("--inv"); one
 *    value attached with '=' ("--precision=3") or the next arguments;
 *  - "--" ends the options; "-" and every argument not starting with '-' are
 *    operands; options and operands may come in any order.
 * A value is taken as written, even when it starts with '-' ("-e -1").
 * False, with a one-line message (outside text escaped) in `error`, for an
 * unknown or ambiguous option, a missing value, or a value given to a flag.
 */
bool ReadArguments(const std::vector<std::string> &args, const std::vector<OptionRow> &table,
                   Arguments &read, std::string &error);

}  // namespace VarnTools

#endif
