#ifndef VARN_TOOLS_WARP_INPUTAGREEMENT_H
#define VARN_TOOLS_WARP_INPUTAGREEMENT_H

#include <functional>
#include <string>
#include <vector>

#include "KeptMetadata.h"
#include "Method.h"

namespace varnwarp {

/**
 * What the inputs' metadata says about the job, beyond the first input's
 * that the output keeps.
 *
 * A mosaic's inputs whose bands state different meanings for their values
 * (scale and offset, unit, colour table, category names) cannot share the
 * first input's: each such item of `kept` is dropped, as gdalwarp drops it,
 * and `warn` is given one line an item naming the inputs and their values
 * (the output holds each input's raw values). `others` are the metadata of
 * the inputs after the first, named by `paths` (the first's path first).
 */
void DropDisagreeingMeanings(KeptMetadata &kept, const std::vector<KeptMetadata> &others,
                             const std::vector<std::string> &paths,
                             const std::function<void(const std::string &)> &warn);

/**
 * A warning, as gdalwarp gives it, when a band of an input (metadata
 * `input`, at `path`) has a colour table and `method` blends values
 * (bilinear, cubic, lanczos, average): the blended indices are not classes
 * of the table. Nothing for nearest and mode.
 */
void WarnOfBlendedPalette(const KeptMetadata &input, const std::string &path, Method method,
                          const std::function<void(const std::string &)> &warn);

}  // namespace varnwarp

#endif
