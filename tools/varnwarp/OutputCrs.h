#ifndef VARN_TOOLS_WARP_OUTPUTCRS_H
#define VARN_TOOLS_WARP_OUTPUTCRS_H

#include <string>

#include "Projection.h"
#include "Pvl.h"
#include "PvlContainer.h"

namespace varnwarp {

/**
 * The coordinate reference systems of varnwarp's outputs, as WKT2:2019.
 * `mapping` is the label's Mapping group after construction. Raise a
 * vException when the projection cannot be expressed.
 */

/** The label's map: its projection on its body's ellipsoid, x and y in the radius's unit. */
std::string MapCrsWkt(const Varn::Projection &projection, const Varn::PvlContainer &mapping);

/**
 * The geographic CRS the map is based on: the same ellipsoid, geodetic
 * (planetographic) latitude, east-positive longitude, degrees.
 */
std::string GeographicCrsWkt(const Varn::Projection &projection, const Varn::PvlContainer &mapping);

/**
 * The metadata item (default domain) of varnwarp's outputs that holds the
 * label itself, so that the map is known exactly where the GeoTIFF keys
 * cannot carry it (IAU identifiers, planetocentric bases, remarks).
 */
inline constexpr const char *kLabelMetadataItem = "VARN_LABEL";

/**
 * The label of a raster varnwarp made: the label in its metadata (or
 * netCDF's global attribute of that name), else one
 * made from its CRS (Varn::Crs::MappingFromCrs). Raises std::runtime_error
 * for a file GDAL cannot open or with neither, and the vException of the CRS
 * that cannot be a label.
 */
Varn::Pvl LabelOfRaster(const std::string &path);

/** The semi-major and semi-minor axes of a CRS's ellipsoid in metres; false if it has none. */
bool EllipsoidOf(const std::string &wkt, double &semiMajor, double &semiMinor);

}  // namespace varnwarp

#endif
