#ifndef VARN_RAISE_H
#define VARN_RAISE_H

// The host's one way to raise an error: VARN_RAISE(category, text) throws a
// vException of that category and text, carrying the raising source file's
// name (its base name, "Projection.cpp", as every error of the host has
// carried it) and the line of the VARN_RAISE.
// VARN_RAISE_FROM(cause, category, text) does the same with `cause` (a
// vException) as the new error's cause; plain VARN_RAISE gives an error
// without a cause even inside a handler. Internal to the host library.

#include "vException.h"

namespace Varn {

/** The part of a path after its last '/' (the whole path when it has none), at compile time. */
constexpr const char *SourceName(const char *path) {
  const char *name = path;
  for (const char *p = path; *p != '\0'; ++p) {
    if (*p == '/')
      name = p + 1;
  }
  return name;
}

}  // namespace Varn

// The name an error carries: the raising file's own, unless the file names
// another before it includes this header (errors raised on behalf of another
// file's operation keep that file's name).
#ifdef VARN_RAISING_FILE
#define VARN_RAISE_FILE_NAME VARN_RAISING_FILE
#else
#define VARN_RAISE_FILE_NAME ::Varn::SourceName(__FILE__)
#endif

#define VARN_RAISE(category, text) \
  throw ::Varn::vException::Raised((category), (text), VARN_RAISE_FILE_NAME, __LINE__, nullptr)
#define VARN_RAISE_FROM(cause, category, text) \
  throw ::Varn::vException::Raised((category), (text), VARN_RAISE_FILE_NAME, __LINE__, &(cause))

#endif
