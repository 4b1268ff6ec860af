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
 * The item that holds instead a label whose text is not plain: not
 * well-formed UTF-8, or holding a character that Varn::EscapedText shows
 * escaped other than the line feed and the tab (another control character, a
 * NUL, U+FFFE), which GDAL's JSON and XML readers and rasterio cannot take.
 * Its value is the text with each line in Varn::EscapedText's form (a byte
 * as \xHH, a backslash as \\, the line feeds kept), all of it plain;
 * Varn::UnescapedText gives the text back byte for byte.
 */
inline constexpr const char *kEscapedLabelMetadataItem = "VARN_LABEL_ESCAPED";

/** A metadata item: its name and value. */
struct MetadataItem {
  const char *name;
  std::string value;
};

/**
 * The item that holds `labelText` (a label as Varn::PvlWriter writes it):
 * kLabelMetadataItem with the text itself where it is plain, else
 * kEscapedLabelMetadataItem. Never raises but std::bad_alloc.
 */
MetadataItem LabelMetadataItem(const std::string &labelText);

/**
 * The label text the items hold: `plain` (kLabelMetadataItem's value, or
 * nullptr) where it is not empty, else `escaped`'s (kEscapedLabelMetadataItem's) undone; ""
 * where neither is there. Raises std::runtime_error naming the item for an
 * escaped value that is not in its form.
 */
std::string LabelTextOfItems(const char *plain, const char *escaped);

/**
 * The label of a raster varnwarp made: the label in its metadata (either
 * item, or netCDF's global attribute of that name), else one
 * made from its CRS (Varn::Crs::MappingFromCrs). Raises std::runtime_error
 * for a file GDAL cannot open or with neither, and the vException of the CRS
 * that cannot be a label.
 */
Varn::Pvl LabelOfRaster(const std::string &path);

/** The semi-major and semi-minor axes of a CRS's ellipsoid in metres; false if it has none. */
bool EllipsoidOf(const std::string &wkt, double &semiMajor, double &semiMinor);

/**
 * PROJ's name of the celestial body a CRS's ellipsoid is of ("Earth", "Mars", ...); "" where
 * PROJ cannot tell (its "Non-Earth body") or the text is not a CRS with an ellipsoid.
 */
std::string BodyOf(const std::string &wkt);

}  // namespace varnwarp

#endif
