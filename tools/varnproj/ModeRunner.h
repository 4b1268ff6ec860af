#ifndef VARN_TOOLS_MODERUNNER_H
#define VARN_TOOLS_MODERUNNER_H

#include <cstdio>
#include <string>

#include "ExitStatus.h"
#include "Messages.h"
#include "Options.h"
#include "Pvl.h"
#include "vException.h"

namespace varnproj {

/** The streams of a run, and the output's name for messages. */
struct Streams {
  std::FILE *in = stdin;
  std::FILE *out = stdout;
  std::FILE *err = stderr;
  std::string outName = "standard output";
  std::string inName = "standard input";
};

/**
 * Writes `text` to the output and flushes it; on failure reports it once on
 * the error stream, naming the output and the system's reason, and returns
 * false.
 */
bool WriteOutput(const std::string &text, const Streams &streams);

/** The voice of varnproj's messages on the run's error stream. */
inline VarnTools::Messages Messages(const Streams &streams) {
  return VarnTools::Messages("varnproj", streams.err);
}

/**
 * Runs the mode that `options` select on a label that has been read (every
 * mode but Help): applies --set, constructs the projection (a refused label is
 * reported, with a hint when --defaults would fill in missing center
 * keywords), then converts, or writes the range, mapping, picture or version.
 * Returns the exit status; an error raised later passes out as a vException
 * (exit status VarnTools::kFailed).
 */
int RunOnLabel(const Options &options, Varn::Pvl &label, const Streams &streams);

}  // namespace varnproj

#endif
