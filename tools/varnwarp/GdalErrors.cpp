#include "GdalErrors.h"

#include <cerrno>
#include <cstring>

#include <cpl_error.h>

namespace varnwarp {

GdalErrors::GdalErrors(WarningSink sink) : warn(std::move(sink)) {}

std::string GdalErrors::Take() {
  std::lock_guard<std::mutex> guard(lock);
  std::string message;
  message.swap(last);
  lastCode = 0;
  return message;
}

bool GdalErrors::Failed() {
  std::lock_guard<std::mutex> guard(lock);
  return !last.empty();
}

std::string GdalErrors::Describe(const std::string &what, const std::string &systemReason) {
  int code = 0;
  {
    std::lock_guard<std::mutex> guard(lock);
    code = lastCode;
  }
  const std::string gdal = Take();
  const std::string reason = code != 0 ? std::string(std::strerror(code)) : systemReason;
  if (reason.empty())
    return gdal.empty() ? what : what + ": " + gdal;
  return gdal.empty() ? what + ": " + reason : what + ": " + reason + " (" + gdal + ")";
}

void GdalErrors::Warning(const char *message) {
  if (warn)
    warn(message);
  else
    CPLDefaultErrorHandler(CE_Warning, CPLE_AppDefined, message);
}

void GdalErrors::Failure(const char *message, int code) {
  std::lock_guard<std::mutex> guard(lock);
  last = message;
  lastCode = code;
}

namespace {

void CPL_STDCALL Handler(CPLErr level, CPLErrorNum number, const char *message) {
  // GDAL hands the handler's own user data to it through the thread's context.
  GdalErrorScope::Forward(static_cast<int>(level), static_cast<int>(number), message);
}

}  // namespace

void GdalErrorScope::Forward(int level, int, const char *message) {
  // GDAL reports a failed write (libtiff's "Write error", a short VSI write) right after it,
  // with the system's errno still standing; only the codes a write gives are taken from it.
  const int code = errno;
  const bool writeCode =
      code == ENOSPC || code == EDQUOT || code == EFBIG || code == EIO || code == EROFS;
  auto *errors = static_cast<GdalErrors *>(CPLGetErrorHandlerUserData());
  if (errors == nullptr || message == nullptr)
    return;
  if (level == CE_Warning)
    errors->Warning(message);
  else if (level == CE_Failure || level == CE_Fatal)
    errors->Failure(message, writeCode ? code : 0);
}

GdalErrorScope::GdalErrorScope(GdalErrors &errors) {
  CPLPushErrorHandlerEx(Handler, &errors);
}

GdalErrorScope::~GdalErrorScope() {
  CPLPopErrorHandler();
}

}  // namespace varnwarp
