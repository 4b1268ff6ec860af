#include "Method.h"

namespace varnwarp {

bool ParseMethod(const std::string &name, Method &method) {
  if (name == "nearest" || name == "near")
    method = Method::Nearest;
  else if (name == "bilinear")
    method = Method::Bilinear;
  else if (name == "cubic")
    method = Method::Cubic;
  else if (name == "lanczos")
    method = Method::Lanczos;
  else if (name == "average")
    method = Method::Average;
  else if (name == "mode")
    method = Method::Mode;
  else
    return false;
  return true;
}

const char *MethodName(Method method) {
  switch (method) {
    case Method::Nearest:
      return "nearest";
    case Method::Bilinear:
      return "bilinear";
    case Method::Cubic:
      return "cubic";
    case Method::Lanczos:
      return "lanczos";
    case Method::Average:
      return "average";
    case Method::Mode:
      return "mode";
  }
  return "?";
}

const char *MethodNames() {
  return "nearest (or near), bilinear, cubic, lanczos, average or mode";
}

}  // namespace varnwarp
