#include "GdalErrors.h"

#include <cpl_error.h>

namespace varnwarp {

GdalErrors::GdalErrors(WarningSink sink) : warn(std::move(sink)) {}

std::string GdalErrors::Take() {
  std::lock_guard<std::mutex> guard(lock);
  std::string message;
  message.swap(last);
  return message;
}

std::string GdalErrors::Describe(const std::string &what) {
  const std::string gdal = Take();
  return gdal.empty() ? what : what + ": " + gdal;
}

void GdalErrors::Warning(const char *message) {
  if (warn)
    warn(message);
  else
    CPLDefaultErrorHandler(CE_Warning, CPLE_AppDefined, message);
}

void GdalErrors::Failure(const char *message) {
  std::lock_guard<std::mutex> guard(lock);
  last = message;
}

namespace {

void CPL_STDCALL Handler(CPLErr level, CPLErrorNum number, const char *message) {
  // GDAL hands the handler's own user data to it through the thread's context.
  GdalErrorScope::Forward(static_cast<int>(level), static_cast<int>(number), message);
}

}  // namespace

void GdalErrorScope::Forward(int level, int, const char *message) {
  auto *errors = static_cast<GdalErrors *>(CPLGetErrorHandlerUserData());
  if (errors == nullptr || message == nullptr)
    return;
  if (level == CE_Warning)
    errors->Warning(message);
  else if (level == CE_Failure || level == CE_Fatal)
    errors->Failure(message);
}

GdalErrorScope::GdalErrorScope(GdalErrors &errors) {
  CPLPushErrorHandlerEx(Handler, &errors);
}

GdalErrorScope::~GdalErrorScope() {
  CPLPopErrorHandler();
}

}  // namespace varnwarp
