#ifndef VARN_TOOLS_WARP_WARP_H
#define VARN_TOOLS_WARP_WARP_H

#include "WarpOptions.h"

namespace varnwarp {

/** The output size, in pixels, past which RunWarp needs --allow-large. */
constexpr double kLargeOutputPixels = 1e11;

/**
 * Runs one warp as the options say: opens the label's projection and the
 * input, checks them, makes the output grid and writes the output. An
 * output of more than kLargeOutputPixels pixels is refused, before anything
 * is written, unless options.allowLarge. Warnings
 * go to standard error. Raises Varn::vException for the label and
 * std::runtime_error for everything else; no output file is left behind
 * then.
 */
void RunWarp(const WarpOptions &options);

}  // namespace varnwarp

#endif
