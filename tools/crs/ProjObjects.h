#ifndef VARN_TOOLS_CRS_PROJOBJECTS_H
#define VARN_TOOLS_CRS_PROJOBJECTS_H

// PROJ's C objects owned the C++ way, and what the CRS library reads from a
// projected CRS. Internal to the CRS library.

#include <memory>
#include <string>

#include <proj.h>

namespace Varn::Crs {

struct PjDeleter {
  void operator()(PJ *p) const { proj_destroy(p); }
};
using Pj = std::unique_ptr<PJ, PjDeleter>;

/** A PROJ context of its own (one thread's), logging nothing. */
class ProjContext {
 public:
  ProjContext();
  ~ProjContext();
  ProjContext(const ProjContext &) = delete;
  ProjContext &operator=(const ProjContext &) = delete;
  PJ_CONTEXT *get() const { return context; }
  /** PROJ's last error on this context, as text ("" when none). */
  std::string LastError() const;

 private:
  PJ_CONTEXT *context;
};

/** A projected CRS's terms, as far as a polar stereographic map needs them. */
struct ProjectedTerms {
  std::string name;
  std::string authority, code;  ///< its identifier, "" when it has none
  std::string methodName;
  int methodCode = 0;     ///< EPSG's method code, 0 when not one
  bool variantA = false;  ///< 9810; else 9829
  bool hasLatitudeOfOrigin = false, hasStandardParallel = false, hasScale = false;
  double latitudeOfOrigin = 0.0;                   ///< degrees (8801)
  double standardParallel = 0.0;                   ///< degrees (8832)
  double centerLongitude = 0.0;                    ///< degrees (8802 or 8833)
  double scale = 1.0;                              ///< 8805
  double falseEasting = 0.0, falseNorthing = 0.0;  ///< in the map's unit
  bool anglesInDegrees = true;                     ///< every angle parameter was given in degrees
  std::string otherParameter;  ///< the name of a parameter of another kind, "" when none
  // The ellipsoid, metres; rf 0 for a sphere or a semi-minor axis given as such.
  double a = 0.0, b = 0.0, rf = 0.0;
  bool bComputed = false;
  bool ellipsoidFromAuthority = false;  ///< the ellipsoid carries an identifier
  double primeMeridian = 0.0;           ///< degrees east of the reference meridian
  std::string bodyName;                 ///< PROJ's celestial body ("Earth", "Mars", ...)
  std::string ellipsoidName;
  // The base CRS's axes.
  bool baseCentric = false;  ///< a spherical coordinate system: planetocentric latitudes
  bool baseWest = false;     ///< its longitude axis runs west
  bool baseAxesKnown = false;
  // The map's axes: x along the easting, y along the northing.
  bool axesEastNorth = false;
  std::string axisProblem;  ///< why they are not, "" when they are
  double unitMetres = 1.0;  ///< the map's length unit
  std::string unitName;
};

/** Reads a projected CRS; false (with `why`) when `crs` is no projected CRS or lacks a part. */
bool ReadProjectedTerms(PJ_CONTEXT *context, PJ *crs, ProjectedTerms &terms, std::string &why);

/** PROJ's texts of an object ("" when it has none): WKT2:2019, WKT1 (GDAL's), PROJJSON. */
std::string ProjWkt2(PJ_CONTEXT *context, PJ *object);
std::string ProjWkt1(PJ_CONTEXT *context, PJ *object);
std::string ProjJson(PJ_CONTEXT *context, PJ *object);

}  // namespace Varn::Crs

#endif
