#ifndef VARN_TOOLS_WARP_METHOD_H
#define VARN_TOOLS_WARP_METHOD_H

#include <string>

namespace varnwarp {

/** The resampling methods (see Kernels.h for what each computes). */
enum class Method { Nearest, Bilinear, Cubic, Average };

/** The method named "nearest", "bilinear", "cubic" or "average"; false for another name. */
bool ParseMethod(const std::string &name, Method &method);
/** The name ParseMethod takes for `method`. */
const char *MethodName(Method method);

}  // namespace varnwarp

#endif
