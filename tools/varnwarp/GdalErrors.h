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
  /** `what`, followed by ": " and the failure Take gives, if there is one. */
  std::string Describe(const std::string &what);

 private:
  friend class GdalErrorScope;
  void Warning(const char *message);
  void Failure(const char *message);
  WarningSink warn;
  std::mutex lock;
  std::string last;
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
