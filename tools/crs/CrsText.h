#ifndef VARN_TOOLS_CRS_CRSTEXT_H
#define VARN_TOOLS_CRS_CRSTEXT_H

#include <string>

#include "Pvl.h"
#include "PvlContainer.h"

namespace Varn::Crs {

/**
 * A label's map in the terms of other geodesy software: WKT2:2019, WKT1
 * (GDAL's), the PROJ string and PROJJSON, made from the label's own values
 * (never from a built projection), every number written with as many
 * significant digits (at most 17) as read back the same double.
 *
 * Every function takes a label's Mapping group with its center keywords
 * ("CenterLatitude", "CenterLongitude": a label built with defaults gives
 * them to its copy; see ProjectionFactory::Create), or a whole label, whose
 * Mapping group is found as the host finds it. Only "PolarStereographic" can
 * be expressed: true scale along a parallel is EPSG's "Polar Stereographic
 * (variant B)" (9829), PROJ's stere with +lat_ts; scale factor 1 at the pole
 * (a "CenterLatitude" at a pole, within the plug-in's rounding) is "(variant
 * A)" (9810), +k_0=1. The center meridian is written as the label gives it
 * (negated for a positive-west label), not brought into a domain.
 *
 * Identity comes from PROJ's database (DatabaseMatch.h says exactly when):
 *  - a label whose map is exactly an EPSG or IAU_2015 projected CRS (the WGS
 *    84 polar stereographic ones: 3031, 3413, 3976, 3995, ...) is written as
 *    that CRS, PROJ's own texts of it with its name, datum and ID, so that
 *    GIS software identifies it (a current code before a deprecated one, which
 *    is named only where no current one is the map: EPSG:3411, 3412 and
 *    5890 on the Hughes 1980 ellipsoid); a label of the Earth may leave out its body
 *    ("Target"): its radii and parameters, matching to the bit, identify it;
 *  - otherwise the CRS is the label's own, named after the body ("Target",
 *    else "TargetName", else "Unnamed body"), on IAU_2015's base CRS or
 *    datum of the body (with their IDs) where one has the label's ellipsoid.
 *    Its base CRS has planetographic latitudes and east longitudes (or
 *    planetocentric ones where it is IAU's planetocentric base); a REMARK
 *    says where the label's conventions differ, in the sentences that
 *    ConventionRemark gives, which MappingFromCrs reads back.
 *
 * Lengths are in the unit of the radii (a label without one: metres, said in
 * a REMARK); units other than those PROJ can name (m, km, cm, mm, dm, ft,
 * us-ft, mi, kmi and their long names) are refused. WKT1 cannot say that
 * latitudes are planetocentric: its base is planetographic.
 *
 * Refusals raise a vException naming the keyword: category InvalidGroup for
 * another projection or a missing keyword, InvalidValue for a value that
 * cannot be written, and the base's own errors for its keywords.
 * Thread-safe.
 */

enum class WktVersion {
  Wkt2_2019,  ///< ISO 19162:2019, several indented lines
  Wkt1Gdal    ///< the WKT1 that GDAL's older readers take, one line
};

/**
 * The projected CRS as WKT; a line break at the end. Its CS's axes (x, y)
 * run along the meridians 90 and 180 (north polar) or 90 and 0 (south polar)
 * degrees east of the center meridian.
 */
std::string Wkt(const PvlContainer &mapping, WktVersion version = WktVersion::Wkt2_2019);
std::string Wkt(const Pvl &label, WktVersion version = WktVersion::Wkt2_2019);

/** The projected CRS as PROJJSON, one line. */
std::string ProjJson(const PvlContainer &mapping);
std::string ProjJson(const Pvl &label);

/**
 * One PROJ string, on one line without a line break, that takes longitude
 * and latitude in degrees in the label's own conventions (planetocentric
 * through +geoc, positive west through an axisswap step of a pipeline) and
 * gives the projection's x and y in the radius's unit (+units or +to_meter).
 */
std::string ProjString(const PvlContainer &mapping);
std::string ProjString(const Pvl &label);

/**
 * The same string after lines starting with "#" that say what it expects
 * and gives, which database CRS it is, and how to run it; every line ends
 * with a line break.
 */
std::string ProjStringWithNotes(const PvlContainer &mapping);

/**
 * The REMARK sentences (each ending with a space) that say a label's
 * latitudes are planetocentric or its longitudes positive west, for a base
 * CRS whose latitudes are planetocentric (baseCentric) or planetographic.
 */
std::string ConventionRemark(bool planetocentric, bool positiveWest, bool baseCentric);

/**
 * The database's identifier of the label's map, "EPSG:3031" or
 * "IAU_2015:49932", when it is a projected CRS of PROJ's database; else "".
 */
std::string Identifier(const PvlContainer &mapping);

}  // namespace Varn::Crs

#endif
