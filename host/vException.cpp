#include "vException.h"

#include <utility>

#include "EscapedText.h"

namespace Varn {

namespace {

// The chain of the vException being handled on this thread, if any.
std::vector<vException::Entry> HandledChain() {
  std::exception_ptr current = std::current_exception();
  if (!current)
    return {};
  try {
    std::rethrow_exception(current);
  } catch (const vException &handled) {
    return handled.Chain();
  } catch (...) {
  }
  return {};
}

}  // namespace

vException &vException::Message(errType type, const std::string &message, const char *file,
                                int line) {
  thread_local vException error;
  // Take the cause before the object is overwritten: the handled error may
  // itself be a copy of an earlier state of this object.
  error.Fill(type, message, file, line, HandledChain());
  return error;
}

vException vException::Raised(errType type, const std::string &message, const char *file, int line,
                              const vException *cause) {
  vException error;
  error.Fill(type, message, file, line, cause ? cause->chain : std::vector<Entry>());
  return error;
}

void vException::Fill(errType type, const std::string &message, const char *file, int line,
                      std::vector<Entry> cause) {
  std::vector<Entry> entries;
  entries.reserve(cause.size() + 1);
  entries.push_back(
      Entry{type, EscapedText(message), file ? std::string(file) : std::string(), line});
  for (Entry &entry : cause)
    entries.push_back(std::move(entry));
  chain = std::move(entries);
  Rebuild();
}

void vException::Rebuild() {
  whatText.clear();
  for (const Entry &entry : chain) {
    if (!whatText.empty())
      whatText += '\n';
    whatText += entry.message;
  }
}

}  // namespace Varn
