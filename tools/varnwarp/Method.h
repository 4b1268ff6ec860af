#ifndef VARN_TOOLS_WARP_METHOD_H
#define VARN_TOOLS_WARP_METHOD_H

#include <string>

namespace varnwarp {

/**
 * The resampling methods (see Kernels.h for what each computes). The point
 * kernels take the source at the output pixel's centre; the area methods
 * (average, mode) over the output pixel's footprint.
 */
enum class Method { Nearest, Bilinear, Cubic, Lanczos, Average, Mode };

/**
 * The method named "nearest" (or "near"), "bilinear", "cubic", "lanczos",
 * "average" or "mode", in any case (as gdalwarp takes them); false for
 * another name.
 */
bool ParseMethod(const std::string &name, Method &method);
/** The name ParseMethod takes for `method`. */
const char *MethodName(Method method);
/** The names ParseMethod takes, for messages: "nearest, bilinear, ... or mode". */
const char *MethodNames();

/** Whether the method works on the output pixel's footprint (average, mode). */
inline bool IsAreaMethod(Method method) {
  return method == Method::Average || method == Method::Mode;
}

}  // namespace varnwarp

#endif
