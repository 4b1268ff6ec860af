/*
 * Translates between labels and coordinate reference systems, in both directions. Towards the
 * output, it derives map and geographic WKT from a Mapping group and packs the label text into a
 * metadata item, escaped if need be. Back from a raster, LabelOfRaster prefers that stored label
 * and builds one from the CRS only when there is none. Two further functions ask OGR for a CRS's
 * axes and PROJ for its celestial body, and report failure by their return value rather than by
 * throwing.
 */
#include "OutputCrs.h"

#include <memory>
#include <stdexcept>

#include <cpl_conv.h>
#include <ogr_spatialref.h>
#include <proj.h>

#include <gdal_priv.h>

#include "CrsText.h"
#include "EscapedText.h"
#include "MappingFromCrs.h"
#include "PvlReader.h"
#include "ZarrBands.h"

namespace varnwarp {

namespace {

// The exported text belongs to the caller, so it is copied and freed before the check that may
// throw.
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

std::string MapCrsWkt(const Varn::Projection &, const Varn::PvlContainer &mapping) {
  return Varn::Crs::Wkt(mapping);
}

// Takes the geographic base out of the map's own WKT instead of building it separately, so both
// CRSs rest on the same ellipsoid.
std::string GeographicCrsWkt(const Varn::Projection &projection,
                             const Varn::PvlContainer &mapping) {
  OGRSpatialReference map;
  if (map.importFromWkt(MapCrsWkt(projection, mapping).c_str()) != OGRERR_NONE)
    throw std::runtime_error("the label's CRS does not read back");
  std::unique_ptr<OGRSpatialReference> geographic(map.CloneGeogCS());
  if (!geographic)
    throw std::runtime_error("the label's CRS has no geographic base");
  return ToWkt2(*geographic);
}

MetadataItem LabelMetadataItem(const std::string &labelText) {
  // Plain: escaping changes nothing once the line feeds, tabs and backslashes (which are
  // plain) stand aside; a space in their place keeps the bytes around them apart.
  std::string rest = labelText;
  for (char &c : rest) {
    if (c == '\n' || c == '\t' || c == '\\')
      c = ' ';
  }
  if (Varn::EscapedText(rest) == rest)
    return {kLabelMetadataItem, labelText};
  std::string escaped;
  size_t start = 0;
  // Escapes each line on its own and puts the line feeds back unescaped. The last piece gets none
  // added, so their number is unchanged: a text ending in a line feed yields an empty last piece
  // and still ends in one.
  for (;;) {
    const size_t end = labelText.find('\n', start);
    escaped += Varn::EscapedText(std::string_view(labelText).substr(
        start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos)
      break;
    escaped += '\n';
    start = end + 1;
  }
  return {kEscapedLabelMetadataItem, escaped};
}

std::string LabelTextOfItems(const char *plain, const char *escaped) {
  // An empty plain item counts as absent, so the escaped one still gets its turn.
  if (plain != nullptr && *plain != '\0')
    return plain;
  std::string text;
  if (escaped != nullptr && !Varn::UnescapedText(escaped, text)) {
    throw std::runtime_error(std::string("the metadata item ") + kEscapedLabelMetadataItem +
                             " holds a backslash followed by neither a backslash nor x and two "
                             "hexadecimal digits");
  }
  return text;
}

Varn::Pvl LabelOfRaster(const std::string &path) {
  std::unique_ptr<GDALDataset> dataset = OpenRaster(path);
  if (!dataset)
    throw std::runtime_error("cannot open [" + path + "] to read its label");
  // netCDF holds them as global attributes.
  const auto item = [&dataset](const char *name) {
    // The name is tried as it stands first, and with netCDF's prefix only if that finds nothing.
    // The pointers returned belong to the dataset, which stays open while they are used.
    const char *value = dataset->GetMetadataItem(name);
    return value != nullptr ? value
                            : dataset->GetMetadataItem((std::string("NC_GLOBAL#") + name).c_str());
  };
  const char *plain = item(kLabelMetadataItem);
  const bool isPlain = plain != nullptr && *plain != '\0';
  std::string label;
  try {
    label = LabelTextOfItems(plain, item(kEscapedLabelMetadataItem));
  } catch (const std::runtime_error &e) {
    // LabelTextOfItems knows only the item, so the file's name is added here.
    throw std::runtime_error("[" + path + "]: " + e.what());
  }
  if (!label.empty()) {
    return Varn::PvlReader::FromString(
        label, path + " (" + (isPlain ? kLabelMetadataItem : kEscapedLabelMetadataItem) + ")");
  }
  const OGRSpatialReference *srs = dataset->GetSpatialRef();
  if (srs == nullptr)
    throw std::runtime_error("[" + path + "] has neither a label nor a CRS: give a LABEL");
  return Varn::Crs::LabelFromCrs(ToWkt2(*srs));
}

// The axes may have been overwritten even when the result is false, so use them only after true.
bool EllipsoidOf(const std::string &wkt, double &semiMajor, double &semiMinor) {
  OGRSpatialReference srs;
  if (wkt.empty() || srs.importFromWkt(wkt.c_str()) != OGRERR_NONE)
    return false;
  OGRErr a = OGRERR_NONE, b = OGRERR_NONE;
  // For a CRS without an ellipsoid OGR returns WGS 84's axes together with an error code; testing
  // the values alone would accept them.
  semiMajor = srs.GetSemiMajor(&a);
  semiMinor = srs.GetSemiMinor(&b);
  return a == OGRERR_NONE && b == OGRERR_NONE && semiMajor > 0.0 && semiMinor > 0.0;
}

std::string BodyOf(const std::string &wkt) {
  std::string body;
  // A private context with logging off keeps PROJ quiet about text that is not a CRS, which here
  // simply gives "".
  PJ_CONTEXT *context = proj_context_create();
  proj_log_level(context, PJ_LOG_NONE);
  PJ *crs = wkt.empty() ? nullptr : proj_create(context, wkt.c_str());
  PJ *ellipsoid = crs != nullptr ? proj_get_ellipsoid(context, crs) : nullptr;
  const char *name =
      ellipsoid != nullptr ? proj_get_celestial_body_name(context, ellipsoid) : nullptr;
  // The name is copied before the PROJ objects and the context are destroyed. proj_destroy accepts
  // null, so one clean-up path serves every outcome.
  if (name != nullptr && std::string(name) != "Non-Earth body")
    body = name;
  proj_destroy(ellipsoid);
  proj_destroy(crs);
  proj_context_destroy(context);
  return body;
}

}  // namespace varnwarp
