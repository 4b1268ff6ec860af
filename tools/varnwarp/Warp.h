#ifndef VARN_TOOLS_WARP_WARP_H
#define VARN_TOOLS_WARP_WARP_H

#include "WarpOptions.h"

namespace varnwarp {

/**
 * Runs one warp as the options say: opens the label's projection and the
 * input, checks them, makes the output grid and writes the output. Warnings
 * go to standard error. Raises Varn::vException for the label and
 * std::runtime_error for everything else; no output file is left behind
 * then.
 */
void RunWarp(const WarpOptions &options);

}  // namespace varnwarp

#endif
