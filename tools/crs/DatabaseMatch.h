#ifndef VARN_TOOLS_CRS_DATABASEMATCH_H
#define VARN_TOOLS_CRS_DATABASEMATCH_H

// What PROJ's database knows of a label's map. Internal to the CRS library.

#include <string>

#include "MapDefinition.h"

namespace Varn::Crs {

/** An identifier as WKT2 writes it: ID["EPSG",3031], or ID["IAU",49902,2015] for IAU_2015. */
std::string WktId(const std::string &authority, const std::string &code);

struct DatabaseMatch {
  enum Level {
    None,       ///< nothing in the database is the label's
    Projected,  ///< a projected CRS of the database is the label's map exactly
    Base,       ///< a geographic CRS of the database is the map's base
    Datum       ///< only the body's datum is known
  };
  Level level = None;
  std::string authority, code, name;  ///< the projected CRS (Projected) or base CRS (Base)
  std::string wkt2, wkt1, projJson;   ///< Projected: PROJ's own texts of the database's CRS
  bool deprecated = false;            ///< Projected: a code its authority has deprecated
  // Base and Datum: what the written base CRS takes from the database.
  std::string datumName, datumAuthority, datumCode;
  std::string ellipsoidName, primeMeridianName;
  bool baseCentric = false;  ///< Base: its latitudes are planetocentric
};

/**
 * Looks the map up in PROJ's database, each step only on an exact match of
 * the label's own doubles (longitudes modulo 360):
 *  - a label of the Earth (Target "Earth" in any case, or no body at all)
 *    with radii in metres: EPSG's projected CRSs of the two polar
 *    stereographic methods, on the same ellipsoid (a and b), prime meridian
 *    Greenwich, geodetic latitudes and east longitudes, false easting and
 *    northing 0, axes easting then northing in metres;
 *  - a named body: the same among IAU_2015's projected CRSs of that body
 *    (found by name, ignoring case); else IAU_2015's geographic CRS of the
 *    body whose ellipsoid is the label's and whose axes have the label's
 *    latitude type and longitude direction (either type on a sphere); else
 *    the datum of the body whose ellipsoid is the label's.
 * Where several projected CRSs match, the lowest code among the current ones;
 * a code the authority has deprecated (EPSG's NSIDC and JAXA maps on the
 * Hughes 1980 ellipsoid, 3411, 3412 and 5890, which 3413 and 3976 on WGS 84
 * replace for new data) only where no current one is the map: it names the
 * map exactly, and the data made on it. The database's
 * candidates are read once a process. Never raises for a map it cannot
 * find; raises std::bad_alloc only.
 */
DatabaseMatch MatchInDatabase(const MapDefinition &map);

}  // namespace Varn::Crs

#endif
