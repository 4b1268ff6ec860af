#ifndef VARN_TOOLS_WARP_WARP_H
#define VARN_TOOLS_WARP_WARP_H

#include "WarpOptions.h"
#include "WarpSession.h"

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

/**
 * The same, for a caller in its own process (Python): the warnings go to
 * `warn` (without the program's name), not to standard error, and a
 * progress bar only without options.quiet.
 */
void RunWarp(const WarpOptions &options, const WarningSink &warn);

}  // namespace varnwarp

#endif
