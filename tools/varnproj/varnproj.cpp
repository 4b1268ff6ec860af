// varnproj: projects points through the projection a label names, from
// standard input to standard output, one output line for each input line.
#include <cstdio>
#include <string>

#include "Commands.h"
#include "EscapedText.h"
#include "Options.h"
#include "PvlReader.h"
#include "vException.h"

int main(int argc, char **argv) {
  varnproj::Options options;
  std::string error;
  if (!varnproj::ParseOptions(argc, argv, options, error)) {
    std::fprintf(stderr, "varnproj: %s (see varnproj --help)\n", error.c_str());
    return varnproj::kFailed;
  }
  const varnproj::Streams streams;
  if (options.mode == varnproj::Options::Help) {
    return varnproj::WriteOutput(varnproj::UsageText(), streams) ? varnproj::kAllConverted
                                                                 : varnproj::kFailed;
  }
  if (options.mode == varnproj::Options::Version && options.label.empty()) {
    return varnproj::WriteOutput("varnproj " VARN_VERSION "\n", streams) ? varnproj::kAllConverted
                                                                         : varnproj::kFailed;
  }
  try {
    Varn::Pvl label = Varn::PvlReader::FromFile(options.label);
    return varnproj::RunOnLabel(options, label, streams);
  } catch (const Varn::vException &e) {
    varnproj::ReportError(e, stderr);
    return varnproj::kFailed;
  } catch (const std::exception &e) {
    std::fprintf(stderr, "varnproj: %s\n", Varn::EscapedText(e.what()).c_str());
    return varnproj::kFailed;
  }
}
