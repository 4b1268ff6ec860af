// varnwarp: resamples a latitude-longitude raster onto the map a label
// defines (or, with -I, a map back to latitude and longitude), as a GeoTIFF.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include <cpl_error.h>

#include "EscapedText.h"
#include "SignalCleanup.h"
#include "Warp.h"
#include "WarpOptions.h"
#include "vException.h"

#ifndef VARN_VERSION
#define VARN_VERSION "0"
#endif

namespace {

constexpr int kFailure = 2;

// GDAL's messages from threads the warp does not route itself (GDAL's own workers): the
// warp reports failures with the operation that failed, so only warnings are shown here.
void CPL_STDCALL ProcessGdalMessage(CPLErr level, CPLErrorNum, const char *message) {
  if (level == CE_Warning && message != nullptr)
    std::fprintf(stderr, "varnwarp: warning: GDAL: %s\n", Varn::EscapedText(message).c_str());
}

}  // namespace

int main(int argc, char **argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  varnwarp::WarpOptions options;
  std::string error;
  if (!varnwarp::ParseWarpOptions(args, options, error)) {
    std::fprintf(stderr, "varnwarp: %s\n%s", Varn::EscapedText(error).c_str(),
                 varnwarp::WarpUsage());
    return kFailure;
  }
  if (options.help) {
    std::fputs(varnwarp::WarpUsage(), stdout);
    return std::fflush(stdout) == 0 ? 0 : kFailure;
  }
  if (options.version) {
    std::fputs("varnwarp " VARN_VERSION "\n", stdout);
    return std::fflush(stdout) == 0 ? 0 : kFailure;
  }
  varnwarp::InstallSignalCleanup();
  CPLSetErrorHandler(ProcessGdalMessage);
  try {
    varnwarp::RunWarp(options);
    return 0;
  } catch (const Varn::vException &e) {
    // The host's messages escape the outside text they quote already.
    for (const Varn::vException::Entry &entry : e.Chain())
      std::fprintf(stderr, "varnwarp: %s\n", entry.message.c_str());
  } catch (const std::exception &e) {
    // varnwarp's own messages quote paths, values and GDAL's text as given.
    std::fprintf(stderr, "varnwarp: %s\n", Varn::EscapedText(e.what()).c_str());
  }
  return kFailure;
}
