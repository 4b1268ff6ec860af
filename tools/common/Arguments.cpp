/*
 * Turns a list of arguments into options with their values and a list of operands, guided by a
 * table of option rows. Run walks the arguments once and sends each to the operands, to Long or to
 * Short, which look up its row. Values given as separate arguments are taken by Following, which
 * moves the shared index i over them so that Run does not read them again. The first error ends
 * the walk with a message.
 */
#include "Arguments.h"

#include <string_view>

#include "EscapedText.h"

namespace VarnTools {

namespace {

// Calls visit(spelling) for each of the row's spellings, stopping when it returns true.
template <typename Visit>
bool AnySpelling(const OptionRow &row, Visit visit) {
  std::string_view names = row.names;
  while (!names.empty()) {
    const size_t end = names.find(' ');
    // An end of 0 comes from two blanks in a row; the empty piece is skipped and never reaches
    // visit.
    if (end != 0 && visit(names.substr(0, end)))
      return true;
    if (end == std::string_view::npos)
      break;
    names.remove_prefix(end + 1);
  }
  return false;
}

std::string Canonical(const OptionRow &row) {
  const std::string_view names = row.names;
  const size_t blank = names.rfind(' ');
  return std::string(blank == std::string_view::npos ? names : names.substr(blank + 1));
}

const OptionRow *Exact(const std::vector<OptionRow> &table, std::string_view spelling) {
  for (const OptionRow &row : table) {
    if (AnySpelling(row, [&](std::string_view s) { return s == spelling; }))
      return &row;
  }
  return nullptr;
}

std::string Values(int n) {
  return n == 1 ? std::string("a value") : std::to_string(n) + " values";
}

class Reader {
 public:
  Reader(const std::vector<std::string> &args, const std::vector<OptionRow> &table, Arguments &read,
         std::string &error)
      : args(args), table(table), read(read), error(error) {}

  bool Run() {
    bool optionsEnded = false;
    for (i = 0; i < args.size(); ++i) {
      const std::string &arg = args[i];
      // An empty argument and "-" are operands by their length. "-5" is looked up as an option, so
      // a negative operand has to come after "--".
      if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
        read.operands.push_back(arg);
      } else if (arg == "--") {
        optionsEnded = true;
      } else if (arg[1] == '-') {
        if (!Long(arg))
          return false;
      } else if (!Short(arg)) {
        return false;
      }
    }
    return true;
  }

 private:
  // "--name", "--name=value" or an unambiguous start of a name.
  bool Long(const std::string &arg) {
    // Only the first '=' splits: "--name=a=b" gives the value "a=b", and "--name=" an empty one.
    const size_t equals = arg.find('=');
    const std::string_view name = std::string_view(arg).substr(0, equals);
    const OptionRow *row = Exact(table, name);
    if (row == nullptr && !Abbreviated(arg, name, row))
      return false;
    GivenOption given = Given(*row, name);
    if (equals != std::string::npos) {
      if (row->values == 0) {
        error = "option " + given.canonical + " takes no value";
        return false;
      }
      if (row->values > 1) {
        error = "option " + given.spelled + " takes " + std::to_string(row->values) +
                " values, not one with '='";
        return false;
      }
      given.values.push_back(arg.substr(equals + 1));
      read.options.push_back(std::move(given));
      return true;
    }
    return Following(std::move(given), row->values);
  }

  // The one long option `name` starts, if exactly one; else the message.
  bool Abbreviated(const std::string &arg, std::string_view name, const OptionRow *&found) {
    std::string candidates;
    int count = 0;
    // A bare "--", as in "--=3", would start every long name, so it is refused before the search.
    if (name.size() <= 2) {
      error = "unknown option " + Varn::EscapedText(arg);
      return false;
    }
    for (const OptionRow &row : table) {
      // The visitor stops at a row's first match, so two long spellings of one row do not make a
      // name ambiguous. With several rows, found is left at the last match, but the false return
      // keeps Long from using it.
      AnySpelling(row, [&](std::string_view s) {
        if (s.size() > 2 && s.substr(0, 2) == "--" && s.substr(0, name.size()) == name) {
          found = &row;
          candidates += (count++ == 0 ? "" : ", ") + std::string(s);
          return true;
        }
        return false;
      });
    }
    if (count == 1)
      return true;
    error = count > 1 ? "option " + Varn::EscapedText(name) + " is ambiguous: " + candidates
                      : "unknown option " + Varn::EscapedText(arg);
    return false;
  }

  // "-name" whole, or one-letter options bundled, the last one perhaps with its value.
  bool Short(const std::string &arg) {
    // Whole names go first, so "-te" with a row of its own is not read as "-t" and "-e".
    if (arg.size() > 2) {
      if (const OptionRow *row = Exact(table, arg))
        return Following(Given(*row, arg), row->values);
    }
    for (size_t k = 1; k < arg.size(); ++k) {
      const std::string letter = std::string("-") + arg[k];
      const OptionRow *row = Exact(table, letter);
      if (row == nullptr) {
        // "-Zfoo" is one unknown option; "-IZ" a known flag, then an unknown one.
        error = "unknown option " +
                Varn::EscapedText(k == 1 ? std::string_view(arg) : std::string_view(letter));
        return false;
      }
      GivenOption given = Given(*row, letter);
      if (row->values == 0) {
        read.options.push_back(std::move(given));
        continue;
      }
      if (k + 1 < arg.size()) {
        if (row->values > 1) {
          error = "option " + given.spelled + " takes " + std::to_string(row->values) +
                  " values, as separate arguments";
          return false;
        }
        given.values.push_back(arg.substr(k + 1));
        read.options.push_back(std::move(given));
        return true;
      }
      return Following(std::move(given), row->values);
    }
    return true;
  }

  GivenOption Given(const OptionRow &row, std::string_view spelled) const {
    GivenOption given;
    given.id = row.id;
    given.spelled = Varn::EscapedText(spelled);
    given.canonical = Canonical(row);
    return given;
  }

  // The option with its n values taken from the arguments after it.
  bool Following(GivenOption given, int n) {
    // Flags come here too, with n = 0, and take nothing. For "-te" at i = 0 with n = 4, at least 5
    // arguments must exist; i ends at 4, the last value, and Run's ++i steps past it.
    if (i + static_cast<size_t>(n) >= args.size()) {
      error = "option " + given.spelled + " needs " + Values(n);
      return false;
    }
    for (int k = 0; k < n; ++k)
      given.values.push_back(args[++i]);
    read.options.push_back(std::move(given));
    return true;
  }

  const std::vector<std::string> &args;
  const std::vector<OptionRow> &table;
  Arguments &read;
  std::string &error;
  size_t i = 0;
};

}  // namespace

bool ReadArguments(const std::vector<std::string> &args, const std::vector<OptionRow> &table,
                   Arguments &read, std::string &error) {
  // Drops the results of an earlier call. After a false return, read still holds what came before
  // the error.
  read = Arguments();
  return Reader(args, table, read, error).Run();
}

}  // namespace VarnTools
