/*
 * Writes one-line messages to the error stream, each led by the program's name. Chain and
 * Exception reduce exceptions to calls of Error, while IoMessage only builds a text and leaves
 * printing to its caller.
 */
#include "Messages.h"

#include <cstring>
#include <new>

#include "EscapedText.h"

namespace VarnTools {

void Messages::Error(std::string_view message) const {
  // A string_view need not end in a null byte, so its length is passed as the precision.
  std::fprintf(err, "%s: %.*s\n", program, static_cast<int>(message.size()), message.data());
}

void Messages::UsageError(std::string_view message) const {
  std::fprintf(err, "%s: %.*s (see %s --help)\n", program, static_cast<int>(message.size()),
               message.data(), program);
}

void Messages::Chain(const Varn::vException &error) const {
  for (const Varn::vException::Entry &entry : error.Chain())
    Error(entry.message);
}

void Messages::Exception(const std::exception &error) const {
  // Recognized by type, since the library chooses the wording of its what().
  if (dynamic_cast<const std::bad_alloc *>(&error) != nullptr)
    Error("out of memory");
  else
    Error(Varn::EscapedText(error.what()));
}

void Messages::Warning(std::string_view message) const {
  std::fprintf(err, "%s: warning: %.*s\n", program, static_cast<int>(message.size()),
               message.data());
}

std::string IoMessage(std::string_view what, std::string_view name, int error) {
  std::string message(what);
  message += ' ';
  message += Varn::EscapedText(name);
  if (error != 0) {
    message += ": ";
    message += std::strerror(error);
  }
  return message;
}

}  // namespace VarnTools
