#include "Method.h"

#include <strings.h>

namespace varnwarp {

namespace {

// Each method with the name ParseMethod takes and MethodName gives.
struct NamedMethod {
  Method method;
  const char *name;
};

constexpr NamedMethod kMethods[] = {
    {Method::Nearest, "nearest"}, {Method::Bilinear, "bilinear"}, {Method::Cubic, "cubic"},
    {Method::Lanczos, "lanczos"}, {Method::Average, "average"},   {Method::Mode, "mode"},
};

}  // namespace

bool ParseMethod(const std::string &name, Method &method) {
  // In any case, as gdalwarp compares them (-r NEAR, -r Bilinear).
  if (::strcasecmp(name.c_str(), "near") == 0) {  // gdalwarp's name for nearest
    method = Method::Nearest;
    return true;
  }
  for (const NamedMethod &m : kMethods) {
    if (::strcasecmp(name.c_str(), m.name) == 0) {
      method = m.method;
      return true;
    }
  }
  return false;
}

const char *MethodName(Method method) {
  for (const NamedMethod &m : kMethods) {
    if (m.method == method)
      return m.name;
  }
  return "?";
}

const char *MethodNames() {
  return "nearest (or near), bilinear, cubic, lanczos, average or mode";
}

}  // namespace varnwarp
