#ifndef VARN_TOOLS_MESSAGES_H
#define VARN_TOOLS_MESSAGES_H

#include <cstdio>
#include <exception>
#include <string>
#include <string_view>

#include "vException.h"

namespace VarnTools {

/**
 * The one voice of both programs on standard error: each message one line,
 * "PROGRAM: message". A message holds outside text (file names, values,
 * label text) escaped by the code that quotes it (Varn::EscapedText), once;
 * these functions add nothing but the program's name and the line's end.
 * Write failures on the error stream are ignored: there is nowhere to say so.
 */
class Messages {
 public:
  explicit Messages(const char *program, std::FILE *err = stderr) : program(program), err(err) {}

  /** "PROGRAM: message". */
  void Error(std::string_view message) const;

  /** A usage error: "PROGRAM: message (see PROGRAM --help)", one line. */
  void UsageError(std::string_view message) const;

  /** An error's chain, one line a message, the outermost first (the host escapes its own). */
  void Chain(const Varn::vException &error) const;

  /**
   * Any other exception: its text escaped whole, since the libraries and the
   * warp core quote outside text as given; std::bad_alloc as "out of memory".
   */
  void Exception(const std::exception &error) const;

  /** "PROGRAM: warning: message". */
  void Warning(std::string_view message) const;

  std::FILE *Stream() const { return err; }

 private:
  const char *program;
  std::FILE *err;
};

/**
 * An input or output failure, "WHAT NAME: REASON": NAME escaped, REASON the
 * system's text for `error` (left out when it is 0).
 */
std::string IoMessage(std::string_view what, std::string_view name, int error);

}  // namespace VarnTools

#endif
