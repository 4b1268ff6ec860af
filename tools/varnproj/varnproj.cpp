// varnproj: projects points through the projection a label names, from
// standard input to standard output, one output line for each input line.
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "EscapedText.h"
#include "MappingFromCrs.h"
#include "ModeRunner.h"
#include "Options.h"
#include "PvlReader.h"
#include "VarnVersion.h"
#include "vException.h"

int main(int argc, char **argv) {
  // A file size limit (ulimit -f) makes a write fail with EFBIG, reported as
  // any failed write is, instead of ending the process with SIGXFSZ before
  // it can remove the graticule's temporary file.
  std::signal(SIGXFSZ, SIG_IGN);
  varnproj::Options options;
  std::string error;
  const varnproj::Streams streams;
  if (!varnproj::ParseOptions(std::vector<std::string>(argv + 1, argv + argc), options, error)) {
    varnproj::Messages(streams).UsageError(error);
    return VarnTools::kFailed;
  }
  if (options.mode == varnproj::Options::Help) {
    return varnproj::WriteOutput(varnproj::UsageText(), streams) ? VarnTools::kSuccess
                                                                 : VarnTools::kFailed;
  }
  if (options.mode == varnproj::Options::Version && options.label.empty()) {
    return varnproj::WriteOutput("varnproj " VARN_VERSION "\n", streams) ? VarnTools::kSuccess
                                                                         : VarnTools::kFailed;
  }
  try {
    Varn::Pvl label = options.crs.empty() ? Varn::PvlReader::FromFile(options.label)
                                          : Varn::Crs::LabelFromCrs(options.crs);
    return varnproj::RunOnLabel(options, label, streams);
  } catch (const Varn::vException &e) {
    varnproj::Messages(streams).Chain(e);
    return VarnTools::kFailed;
  } catch (const std::exception &e) {
    varnproj::Messages(streams).Exception(e);
    return VarnTools::kFailed;
  }
}
