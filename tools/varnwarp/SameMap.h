#ifndef VARN_TOOLS_WARP_SAMEMAP_H
#define VARN_TOOLS_WARP_SAMEMAP_H

#include <string>

namespace varnwarp {

/**
 * Whether a projected input (varnwarp -I) is in the label's map: both CRSs
 * as WKT. Equal when GDAL finds them the same, or when they have the same
 * projection method and parameters (numbers within 1e-9, relative; the
 * longitude of origin modulo 360), the same ellipsoid (axes within one part
 * in 1e9) and the same unit of length; the names and the direction of the
 * axes, which a GeoTIFF does not keep exactly, do not count. On a
 * difference, returns false with `difference` naming both (name and PROJ
 * string). Never raises.
 */
bool SameMap(const std::string &inputWkt, const std::string &labelWkt, std::string &difference);

}  // namespace varnwarp

#endif
