// varnwarp: resamples a latitude-longitude raster onto the map a label
// defines (or, with -I, a map back to latitude and longitude), as a GeoTIFF.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include <cpl_error.h>

#include "EscapedText.h"
#include "ExitStatus.h"
#include "Messages.h"
#include "SignalCleanup.h"
#include "VarnVersion.h"
#include "Warp.h"
#include "WarpOptions.h"
#include "vException.h"

namespace {

// Writes the text to standard output; the exit status.
int WriteOut(const char *text, const VarnTools::Messages &messages) {
  errno = 0;
  if (std::fputs(text, stdout) >= 0 && std::fflush(stdout) == 0)
    return VarnTools::kSuccess;
  messages.Error(VarnTools::IoMessage("unable to write", "standard output", errno));
  return VarnTools::kFailed;
}

// GDAL's messages from threads the warp does not route itself (GDAL's own workers): the
// warp reports failures with the operation that failed, so only warnings are shown here.
void CPL_STDCALL ProcessGdalMessage(CPLErr level, CPLErrorNum, const char *message) {
  if (level == CE_Warning && message != nullptr)
    VarnTools::Messages("varnwarp").Warning("GDAL: " + Varn::EscapedText(message));
}

// A run that succeeded has closed and moved everything it made; what exit would do besides
// is the libraries' own tear-down (GDAL's drivers and caches, PROJ's contexts, the joins of
// GDAL's and the batch pool's threads), a few milliseconds that change nothing outside the
// process. The process ends without it, but where a sanitizer checks the heap at exit.
int EndOfSuccess() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  return VarnTools::kSuccess;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer) || __has_feature(leak_sanitizer)
  return VarnTools::kSuccess;
#endif
#endif
  std::fflush(nullptr);
  std::_Exit(VarnTools::kSuccess);
}

}  // namespace

int main(int argc, char **argv) {
  const VarnTools::Messages messages("varnwarp");
  const std::vector<std::string> args(argv + 1, argv + argc);
  varnwarp::WarpOptions options;
  std::string error;
  if (!varnwarp::ParseWarpOptions(args, options, error)) {
    messages.UsageError(error);
    return VarnTools::kFailed;
  }
  if (options.help)
    return WriteOut(varnwarp::WarpUsage(), messages);
  if (options.version)
    return WriteOut("varnwarp " VARN_VERSION "\n", messages);
  if (options.outputPath.rfind("/vsimem/", 0) == 0) {
    // GDAL's memory files go with the process: such an output is for a program that runs
    // the warp in its own process (the Python package), never for this one.
    messages.Error("[" + options.outputPath +
                   "] is in GDAL's memory, which goes when varnwarp ends: give a path on disk");
    return VarnTools::kFailed;
  }
  varnwarp::InstallSignalCleanup();
  CPLSetErrorHandler(ProcessGdalMessage);
  try {
    varnwarp::RunWarp(options);
    return EndOfSuccess();
  } catch (const Varn::vException &e) {
    messages.Chain(e);
  } catch (const std::bad_alloc &) {
    messages.Error("not enough memory for this warp");
  } catch (const std::exception &e) {
    messages.Exception(e);
  }
  return VarnTools::kFailed;
}
