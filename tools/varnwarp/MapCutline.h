#ifndef VARN_TOOLS_WARP_MAPCUTLINE_H
#define VARN_TOOLS_WARP_MAPCUTLINE_H

#include <memory>
#include <string>

#include "Cutline.h"
#include "Projection.h"
#include "PvlContainer.h"

namespace varnwarp {

/**
 * The cutline `path` (Cutline::Read) carried onto the label's map: its
 * latitudes and longitudes (geodetic, east positive) through the
 * projection's Forward, with the rule varnwarp applies to ground points
 * (Varn::CheckedPoints, built from `mapping`, the label's Mapping group);
 * edges followed to `tolerance` map units. Raises std::runtime_error as
 * Cutline::Read does (a point at the opposite pole has no place on the map).
 */
std::unique_ptr<Cutline> ReadMapCutline(const std::string &path, const Varn::Projection &projection,
                                        const Varn::PvlContainer &mapping, double tolerance);

}  // namespace varnwarp

#endif
