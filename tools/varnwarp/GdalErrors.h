#ifndef VARN_TOOLS_WARP_GDALERRORS_H
#define VARN_TOOLS_WARP_GDALERRORS_H

#include <functional>
#include <mutex>
#include <string>

namespace varnwarp {

/**
 * GDAL's messages for one warp, without a process-wide handler, so that the
 * warp can run inside a process (Python, Dask) whose handlers are its own.
 * A GdalErrorScope made in a thread routes that thread's GDAL messages here
 * for as long as it lives (GDAL's per-thread handler stack): failures are
 * kept for the next message that names a fault, warnings go to the warning
 * sink (GDAL's default handler when there is none). Messages of threads
 * without a scope go to whatever handler the process has. Thread-safe.
 */
class GdalErrors {
 public:
  using WarningSink = std::function<void(const std::string &message)>;
  explicit GdalErrors(WarningSink warn = nullptr);
  /** The most recent failure of any scoped thread since the last call, or "". */
  std::string Take();
  /** Whether a failure waits to be taken. */
  bool Failed();
  /**
   * `what` and the reason: the system's (the errno of a failed write, such
   * as "No space left on device", that GDAL's failure followed, else
   * `systemReason` when not empty) with GDAL's message in brackets, or
   * GDAL's message alone: "WHAT: REASON (GDAL's)", "WHAT: GDAL's" or WHAT.
   * Takes the failure as Take does.
   */
  std::string Describe(const std::string &what, const std::string &systemReason = "");

 private:
  friend class GdalErrorScope;
  void Warning(const char *message);
  void Failure(const char *message, int code);
  WarningSink warn;
  std::mutex lock;
  std::string last;
  int lastCode = 0;  // a write's errno that the last failure followed, or 0
};

/** Routes the calling thread's GDAL messages to `errors` until destroyed (in the same thread). */
class GdalErrorScope {
 public:
  explicit GdalErrorScope(GdalErrors &errors);
  ~GdalErrorScope();
  GdalErrorScope(const GdalErrorScope &) = delete;
  GdalErrorScope &operator=(const GdalErrorScope &) = delete;

  /** What the scope's GDAL handler calls; not for other callers. */
  static void Forward(int level, int number, const char *message);
};

}  // namespace varnwarp

#endif
