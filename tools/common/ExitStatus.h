#ifndef VARN_TOOLS_EXITSTATUS_H
#define VARN_TOOLS_EXITSTATUS_H

namespace VarnTools {

/**
 * The exit statuses of both programs. varnwarp has no partial result (an
 * output pixel whose ground point does not convert is nodata, as documented),
 * so it exits with kSuccess or kFailed.
 */
enum ExitStatus {
  kSuccess = 0,     ///< done; every point converted
  kSomeFailed = 1,  ///< done, but some points (or the range) could not be converted
  kFailed = 2       ///< a usage, label, read or write error: the run did not finish
};

}  // namespace VarnTools

#endif
