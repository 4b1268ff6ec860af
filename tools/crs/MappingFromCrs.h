#ifndef VARN_TOOLS_CRS_MAPPINGFROMCRS_H
#define VARN_TOOLS_CRS_MAPPINGFROMCRS_H

#include <string>

#include "Pvl.h"
#include "PvlContainer.h"

namespace Varn::Crs {

/**
 * A label's Mapping group from a CRS that this projection can express, in
 * any text PROJ reads: an authority's code ("EPSG:3031", "IAU_2015:49932"),
 * WKT (2 or 1), a PROJ string (with or without +type=crs), PROJJSON. A
 * bound CRS counts as its source CRS, a compound one as its horizontal part.
 * Of PROJ pipelines, which are no CRS, only the one that ProjString writes
 * for a positive-west label is read: "+proj=pipeline +step +proj=axisswap
 * +order=-1,2 +step +proj=stere ..." (the axisswap negates the longitude),
 * a positive-west map whose CenterLongitude is -lon_0; another is refused.
 * PROJ rounds a PROJ string's angles as it reads them (+lat_ts=60.000000001
 * becomes 60): the string's own decimals of lat_ts, lat_0, lon_0 and k_0 are
 * taken where they lie within 1e-8 of PROJ's values. PROJ writes a database
 * CRS's WKT and PROJJSON with 15 significant digits: text that names a
 * database CRS by its ID and agrees with it within 1e-12 takes the
 * database's own angles and scale, so that EPSG:3286's WKT reads back to its
 * -80.23861111111111.
 *
 * The group: ProjectionName PolarStereographic; Target, the body (PROJ's
 * celestial body, else the body the CRS's own name or ellipsoid gives, else
 * none); EquatorialRadius and PolarRadius in the map's unit (metres as
 * "meters", else the unit's symbol: km, ft, ...), the polar radius the one
 * whose a / (a - b) is the CRS's inverse flattening to the bit where it gives
 * one; LatitudeType Planetocentric where the base CRS's coordinate system is
 * spherical or a REMARK says that the label's latitudes are planetocentric
 * (ConventionRemark), else Planetographic; LongitudeDirection likewise;
 * LongitudeDomain 180 for east longitudes, 360 for west ones; CenterLatitude
 * and CenterLongitude (east longitude negated for west, exactly); and a
 * ground range: the CRS's area of use where it lies in the map's hemisphere,
 * else the whole hemisphere of the map's pole, all longitudes (-180 to 180,
 * or 0 to 360 west).
 *
 * Variant B's parallel of true scale becomes CenterLatitude (for a
 * planetocentric label the latitude whose planetographic value is the
 * parallel, to the bit); variant A with scale factor 1 gives +-90; variant A
 * with a scale factor k0 below 1 at the pole (UPS's 0.994) is the same map
 * as true scale along the parallel whose pole scale m e4 / (2 t) is k0,
 * found by bisection to the double nearest the root: the map's pole scale
 * in the plug-in's arithmetic lies within 4e-16 of k0 (relative), the exact
 * one (in long double) within 1e-15 (measured for UPS's 0.994).
 *
 * Refused with a vException (category InvalidValue) whose message names the
 * reason: text PROJ cannot read (with PROJ's reason), a CRS that is not
 * projected (a geographic CRS, say), another method, a false easting or
 * northing other than 0 (naming it and its value), a scale factor above 1,
 * axes that are not easting then northing, a unit a label cannot name, a
 * prime meridian other than the reference meridian, an ellipsoid or a value
 * that a label's own rules refuse (a polar radius below a tenth of the
 * equatorial one, say: the message quotes the label's reason).
 */
PvlContainer MappingFromCrs(const std::string &crs);

/** The same group in a new label (an object "DataCube" holding it). */
Pvl LabelFromCrs(const std::string &crs);

}  // namespace Varn::Crs

#endif
