#include "Method.h"

namespace varnwarp {

bool ParseMethod(const std::string &name, Method &method) {
  if (name == "nearest")
    method = Method::Nearest;
  else if (name == "bilinear")
    method = Method::Bilinear;
  else if (name == "cubic")
    method = Method::Cubic;
  else if (name == "average")
    method = Method::Average;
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
    case Method::Average:
      return "average";
  }
  return "?";
}

}  // namespace varnwarp
