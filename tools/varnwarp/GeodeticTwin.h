#ifndef VARN_TOOLS_WARP_GEODETICTWIN_H
#define VARN_TOOLS_WARP_GEODETICTWIN_H

#include <memory>
#include <string>
#include <vector>

#include "Projection.h"
#include "Pvl.h"

namespace varnwarp {

/**
 * The same map as `projection` (built from `label`), made by the same plug-in
 * from a copy of the label rewritten in geodetic conventions: planetographic
 * latitudes, positive-east longitudes, 360 domain. Center and range keywords
 * are converted with the projection's own conversions and written with 17
 * significant digits, so the twin's constants are the original's to the bit;
 * its ground points then need no per-point conversion of latitude type or
 * longitude direction (and lose none of the precision such a round trip
 * costs). Raises what ProjectionFactory::Create raises.
 */
std::unique_ptr<Varn::Projection> GeodeticTwin(const Varn::Projection &projection,
                                               const Varn::Pvl &label,
                                               const std::vector<std::string> &pluginDirectories);

}  // namespace varnwarp

#endif
