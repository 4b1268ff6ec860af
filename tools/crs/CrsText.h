#ifndef VARN_TOOLS_CRS_CRSTEXT_H
#define VARN_TOOLS_CRS_CRSTEXT_H

#include <string>

#include "Projection.h"
#include "PvlContainer.h"

namespace Varn::Crs {

/**
 * A constructed projection described in the terms of PROJ and of WKT2:2019,
 * for other geodesy software.
 *
 * Every function takes the projection and the Mapping group of the label it
 * was built from (after construction, so that defaults it added are there).
 * From the group come "CenterLongitude" (degrees, the label's direction) and
 * the body's name ("Target", else "TargetName", else "Unnamed body"); from
 * the projection its name, radii, radius unit, latitude type, longitude
 * direction and latitude of true scale.
 *
 * Only "PolarStereographic" can be expressed: true scale along a parallel is
 * PROJ's stere with +lat_ts, EPSG's "Polar Stereographic (variant B)"
 * (9829); scale factor 1 at the pole is +k_0=1, "(variant A)" (9810).
 * Lengths are in the unit of the equatorial radius (a label without a unit
 * is taken as meters); units other than those of length PROJ can name
 * (m, km, cm, mm, dm, ft, us-ft, mi, kmi and their long names) are refused.
 *
 * Refusals raise a vException: category InvalidGroup for a projection that
 * cannot be expressed, InvalidValue (naming the keyword) for a unit or a
 * value that cannot be written; a missing "CenterLongitude" raises as
 * PvlContainer::FindKeyword does. Thread-safe; nothing is kept.
 */

/**
 * One PROJ string, on one line without a line break, that takes longitude
 * and latitude in degrees in the label's own conventions (planetocentric
 * through +geoc, positive west through an axisswap step of a pipeline) and
 * gives the projection's x and y in the radius's unit (+units or +to_meter).
 */
std::string ProjString(const Projection &projection, const PvlContainer &mapping);

/**
 * The same string after lines starting with "#" that say what it expects
 * and gives and how to run it; every line ends with a line break.
 */
std::string ProjStringWithNotes(const Projection &projection, const PvlContainer &mapping);

/**
 * The projected CRS as WKT2:2019: PROJCRS on a BASEGEOGCRS whose ELLIPSOID
 * has the label's radii and the body's name, the polar stereographic
 * CONVERSION with EPSG's method and parameter names and codes, and a
 * Cartesian CS in the radius's unit whose axes run along the meridians 90
 * and 180 (north polar) or 90 and 0 (south polar) degrees east of the center
 * meridian. The base's latitudes are planetographic and its longitudes
 * positive east whatever the label's conventions (a REMARK says how the
 * label's differ). Several lines, ending with a line break.
 */
std::string Wkt(const Projection &projection, const PvlContainer &mapping);

}  // namespace Varn::Crs

#endif
