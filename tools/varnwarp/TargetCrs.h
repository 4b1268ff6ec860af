#ifndef VARN_TOOLS_WARP_TARGETCRS_H
#define VARN_TOOLS_WARP_TARGETCRS_H

#include <string>

#include "Pvl.h"

namespace varnwarp {

/**
 * -t_srs, the output's CRS as gdalwarp's users give it (anything --crs
 * takes), checked against the output varnwarp makes. Each check raises
 * std::runtime_error naming -t_srs's value and the reason.
 *
 * Without -I the output is the label's map. -t_srs alone gives the label, as
 * --crs does; with --crs or a LABEL as well, CheckTargetMap requires that it
 * be their map (SameMap: the same method and parameters, ellipsoid and unit;
 * the names do not count), else the run is refused naming both.
 *
 * With -I the output is a latitude-longitude grid on the label's ellipsoid:
 * geodetic (planetographic) latitude, east longitude, degrees, from the
 * reference meridian. CheckTargetGeographic accepts a geographic CRS that is
 * that grid, whatever its name and axis order (EPSG:4326 for a WGS 84 map),
 * and refuses a projected CRS, planetocentric latitudes on an ellipsoid (a
 * spherical coordinate system), west longitudes, another angular unit, prime
 * meridian or ellipsoid (axes within one part in 1e9).
 */

/**
 * `mapWkt` is the label's map, from `source` ("--crs" or "LABEL") given as
 * `sourceText` (the CRS or the label's path).
 */
void CheckTargetMap(const std::string &targetCrs, const std::string &mapWkt,
                    const std::string &source, const std::string &sourceText);

/** `geographicWkt` is the -I output's CRS (GeographicCrsWkt). */
void CheckTargetGeographic(const std::string &targetCrs, const std::string &geographicWkt);

/**
 * The label made from --crs's or -t_srs's value (`option` names which);
 * raises the CRS library's vException with a first line naming the option
 * and its value.
 */
Varn::Pvl LabelFromOption(const std::string &option, const std::string &crs);

/**
 * Whether `path` is a label rather than a raster: a file that no GDAL driver
 * identifies and that reads as a label with a Mapping group. Never raises.
 * With -t_srs, such a first operand is the LABEL.
 */
bool IsLabelFile(const std::string &path);

}  // namespace varnwarp

#endif
