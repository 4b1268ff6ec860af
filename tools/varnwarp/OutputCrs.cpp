#include "OutputCrs.h"

#include <memory>
#include <stdexcept>

#include <cpl_conv.h>
#include <ogr_spatialref.h>

#include <gdal_priv.h>

#include "CrsText.h"
#include "MappingFromCrs.h"
#include "PvlReader.h"

namespace varnwarp {

namespace {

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

Varn::Pvl LabelOfRaster(const std::string &path) {
  GDALDatasetUniquePtr dataset(GDALDataset::Open(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY));
  if (!dataset)
    throw std::runtime_error("cannot open [" + path + "] to read its label");
  // netCDF holds it as a global attribute.
  const char *label = dataset->GetMetadataItem(kLabelMetadataItem);
  if (label == nullptr)
    label = dataset->GetMetadataItem((std::string("NC_GLOBAL#") + kLabelMetadataItem).c_str());
  if (label != nullptr && *label != '\0')
    return Varn::PvlReader::FromString(label, path + " (" + kLabelMetadataItem + ")");
  const OGRSpatialReference *srs = dataset->GetSpatialRef();
  if (srs == nullptr)
    throw std::runtime_error("[" + path + "] has neither a label nor a CRS: give a LABEL");
  return Varn::Crs::LabelFromCrs(ToWkt2(*srs));
}

bool EllipsoidOf(const std::string &wkt, double &semiMajor, double &semiMinor) {
  OGRSpatialReference srs;
  if (wkt.empty() || srs.importFromWkt(wkt.c_str()) != OGRERR_NONE)
    return false;
  OGRErr a = OGRERR_NONE, b = OGRERR_NONE;
  semiMajor = srs.GetSemiMajor(&a);
  semiMinor = srs.GetSemiMinor(&b);
  return a == OGRERR_NONE && b == OGRERR_NONE && semiMajor > 0.0 && semiMinor > 0.0;
}

}  // namespace varnwarp
