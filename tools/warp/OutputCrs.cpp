/*
 * Derives WKT2 for the map a label defines and for the latitude-longitude system beneath it, and
 * reads ellipsoid axes out of WKT. The map's WKT comes from the CRS library when that is built in,
 * otherwise from a polar stereographic PROJ string made from the label's centre and radii. The
 * geographic WKT is taken from the map's, so both share one ellipsoid.
 */
#include "OutputCrs.h"

#include <memory>
#include <stdexcept>

#include <cpl_conv.h>
#include <ogr_spatialref.h>

#ifdef VARN_HAVE_CRS
#include "CrsText.h"
#else
#include <cmath>
#include <cstdio>
#endif

namespace varnwarp {

namespace {

// GDAL allocates the text, so it is copied and then released with CPLFree on success and failure
// alike. An empty result throws, so callers never receive an empty WKT.
std::string ToWkt2(const OGRSpatialReference &srs) {
  char *text = nullptr;
  const char *options[] = {"FORMAT=WKT2_2019", "MULTILINE=NO", nullptr};
  std::string wkt;
  if (srs.exportToWkt(&text, options) == OGRERR_NONE && text != nullptr)
    wkt = text;
  CPLFree(text);
  if (wkt.empty())
    throw std::runtime_error("cannot express the CRS as WKT");
  return wkt;
}

}  // namespace

std::string MapCrsWkt(const Varn::Projection &projection, const Varn::PvlContainer &mapping) {
#ifdef VARN_HAVE_CRS
  return Varn::Crs::Wkt(projection, mapping);
#else
  const double centerLat = mapping.FindKeyword("CenterLatitude")[0].ToDouble();
  double centerLon = mapping.FindKeyword("CenterLongitude")[0].ToDouble();
  // PROJ counts longitude positive east, so a centre of 45 on a positive-west label becomes -45.
  if (projection.LongitudeDirectionValue() == Varn::Projection::PositiveWest)
    centerLon = -centerLon;
  // PROJ's lat_ts is a planetographic latitude, so a planetocentric centre latitude is converted
  // first.
  double trueScale = centerLat;
  if (projection.LatitudeTypeValue() == Varn::Projection::Planetocentric)
    trueScale = projection.ToPlanetographic(centerLat);
  char text[512];
  // With the centre exactly at a pole the scale is 1 there and k_0 states it; any other centre
  // latitude becomes the latitude of true scale, with its sign choosing the pole.
  if (std::fabs(centerLat) == 90.0)
    std::snprintf(text, sizeof text,
                  "+proj=stere +lat_0=%d +lon_0=%.17g +k_0=1 +a=%.17g +b=%.17g +units=m +no_defs",
                  centerLat > 0 ? 90 : -90, centerLon, projection.EquatorialRadius(),
                  projection.PolarRadius());
  else
    std::snprintf(
        text, sizeof text,
        "+proj=stere +lat_0=%d +lat_ts=%.17g +lon_0=%.17g +a=%.17g +b=%.17g +units=m +no_defs",
        centerLat > 0 ? 90 : -90, trueScale, centerLon, projection.EquatorialRadius(),
        projection.PolarRadius());
  OGRSpatialReference srs;
  if (srs.importFromProj4(text) != OGRERR_NONE)
    throw std::runtime_error(std::string("cannot read the PROJ string ") + text);
  return ToWkt2(srs);
#endif
}

std::string GeographicCrsWkt(const Varn::Projection &projection,
                             const Varn::PvlContainer &mapping) {
  OGRSpatialReference map;
  if (map.importFromWkt(MapCrsWkt(projection, mapping).c_str()) != OGRERR_NONE)
    throw std::runtime_error("the label's CRS does not read back");
  // CloneGeogCS hands over a new object, which the pointer owns and frees.
  std::unique_ptr<OGRSpatialReference> geographic(map.CloneGeogCS());
  if (!geographic)
    throw std::runtime_error("the label's CRS has no geographic base");
  return ToWkt2(*geographic);
}

bool EllipsoidOf(const std::string &wkt, double &semiMajor, double &semiMinor) {
  OGRSpatialReference srs;
  if (wkt.empty() || srs.importFromWkt(wkt.c_str()) != OGRERR_NONE)
    return false;
  // The error codes matter because GDAL returns default axes when the WKT has none. The two
  // outputs may have been overwritten even when the result is false.
  OGRErr a = OGRERR_NONE, b = OGRERR_NONE;
  semiMajor = srs.GetSemiMajor(&a);
  semiMinor = srs.GetSemiMinor(&b);
  return a == OGRERR_NONE && b == OGRERR_NONE && semiMajor > 0.0 && semiMinor > 0.0;
}

}  // namespace varnwarp
