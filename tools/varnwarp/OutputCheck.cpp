#include "OutputCheck.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

#include <cpl_conv.h>
#include <cpl_string.h>
#include <gdal_priv.h>
#include <ogr_spatialref.h>

#include "KeptMetadata.h"
#include "OutputCrs.h"
#include "ZarrBands.h"

namespace varnwarp {

namespace {

bool SameValue(double a, double b) {
  return a == b || (std::isnan(a) && std::isnan(b));
}

std::string Number(double value) {
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

// The same map on the same ellipsoid, whatever the names (a format that writes ESRI's WKT
// renames the datum): the same PROJ string.
bool SameMap(const OGRSpatialReference &a, const OGRSpatialReference &b) {
  char *one = nullptr, *two = nullptr;
  const bool same = a.exportToProj4(&one) == OGRERR_NONE && b.exportToProj4(&two) == OGRERR_NONE &&
                    one != nullptr && two != nullptr && *one != '\0' && std::strcmp(one, two) == 0;
  CPLFree(one);
  CPLFree(two);
  return same;
}

void CheckGeoreferencing(GDALDataset &out, GDALDataset &source, const OutputSettings &settings,
                         const std::string &what) {
  double gt[6] = {}, expected[6] = {};
  settings.grid.GeoTransform(expected);
  if (out.GetGeoTransform(gt) != CE_None)
    throw std::runtime_error(what + " would lose the geotransform");
  const double pixel = std::min(std::fabs(expected[1]), std::fabs(expected[5]));
  for (int k = 0; k < 6; ++k) {
    if (!(std::fabs(gt[k] - expected[k]) <= 1e-9 * pixel))
      throw std::runtime_error(what + " would move the geotransform: coefficient " +
                               std::to_string(k) + " reads back as " + Number(gt[k]) + ", not " +
                               Number(expected[k]));
  }
  const OGRSpatialReference *srs = out.GetSpatialRef();
  if (srs == nullptr)
    throw std::runtime_error(what + " would lose the CRS");
  OGRSpatialReference ours;
  ours.importFromWkt(settings.crsWkt.c_str());
  const char *const criteria[] = {"IGNORE_DATA_AXIS_TO_SRS_AXIS_MAPPING=YES", nullptr};
  const OGRSpatialReference *tiff = source.GetSpatialRef();
  if (!srs->IsSame(&ours, criteria) && !(tiff != nullptr && srs->IsSame(tiff, criteria)) &&
      !SameMap(*srs, ours))
    throw std::runtime_error(what + " would change the CRS: it reads back as [" +
                             std::string(srs->GetName() != nullptr ? srs->GetName() : "") + "]");
}

void CheckBands(GDALDataset &out, const OutputSettings &settings, const std::string &what) {
  if (out.GetRasterXSize() != settings.grid.width || out.GetRasterYSize() != settings.grid.height ||
      out.GetRasterCount() != settings.bands)
    throw std::runtime_error(
        what + " would read back as " + std::to_string(out.GetRasterCount()) + " bands of " +
        std::to_string(out.GetRasterXSize()) + " x " + std::to_string(out.GetRasterYSize()) +
        " pixels, not " + std::to_string(settings.bands) + " of " +
        std::to_string(settings.grid.width) + " x " + std::to_string(settings.grid.height));
  const GDALDataType type = static_cast<GDALDataType>(settings.dataType);
  for (int b = 1; b <= settings.bands; ++b) {
    GDALRasterBand *band = out.GetRasterBand(b);
    if (band->GetRasterDataType() != type)
      throw std::runtime_error(what + " would store band " + std::to_string(b) + " as " +
                               GDALGetDataTypeName(band->GetRasterDataType()) + ", not " +
                               GDALGetDataTypeName(type));
    int has = 0;
    const double nodata = band->GetNoDataValue(&has);
    if (!has)
      throw std::runtime_error(what + " would lose the nodata value " + Number(settings.nodata));
    if (!SameValue(nodata, settings.nodata))
      throw std::runtime_error(what + " would change the nodata value " + Number(settings.nodata) +
                               " to " + Number(nodata));
    if (static_cast<std::size_t>(b) > settings.metadata.bands.size())
      continue;
    const KeptBand &kept = settings.metadata.bands[static_cast<std::size_t>(b - 1)];
    int hasScale = 0, hasOffset = 0;
    const double scale = band->GetScale(&hasScale), offset = band->GetOffset(&hasOffset);
    if ((kept.hasScale && kept.scale != 1.0 && !(hasScale && scale == kept.scale)) ||
        (kept.hasOffset && kept.offset != 0.0 && !(hasOffset && offset == kept.offset)))
      throw std::runtime_error(what + " would lose band " + std::to_string(b) +
                               "'s scale and offset, which say what its values mean");
  }
}

// The first value that differs, as "band B pixel (X, Y) reads back as V, not W", or "": band by
// band, about 8 MB of each file at a time.
std::string FirstDifference(GDALDataset &out, GDALDataset &source, const OutputSettings &settings) {
  const long long width = settings.grid.width, height = settings.grid.height;
  const long long rows = std::max<long long>(1, (1 << 20) / std::max<long long>(1, width));
  std::vector<double> a, b;
  for (int band = 1; band <= settings.bands; ++band) {
    for (long long y0 = 0; y0 < height; y0 += rows) {
      const int h = static_cast<int>(std::min(rows, height - y0));
      const std::size_t count = static_cast<std::size_t>(width) * h;
      a.resize(count);
      b.resize(count);
      for (auto pair : {std::make_pair(&out, &a), std::make_pair(&source, &b)}) {
        if (pair.first->GetRasterBand(band)->RasterIO(
                GF_Read, 0, static_cast<int>(y0), static_cast<int>(width), h, pair.second->data(),
                static_cast<int>(width), h, GDT_Float64, 0, 0, nullptr) != CE_None)
          return "it cannot be read back";
      }
      for (std::size_t i = 0; i < count; ++i) {
        if (!SameValue(a[i], b[i]))
          return "band " + std::to_string(band) + " pixel (" + std::to_string(i % width) + ", " +
                 std::to_string(y0 + static_cast<long long>(i / width)) + ") reads back as " +
                 Number(a[i]) + ", not " + Number(b[i]);
      }
    }
  }
  return "";
}

// The kept metadata that does not read back the same, as a list of what it is.
std::string LostMetadata(const KeptMetadata &back, const KeptMetadata &kept, bool netcdf) {
  std::vector<std::string> lost;
  auto note = [&lost](const std::string &what) {
    if (std::find(lost.begin(), lost.end(), what) == lost.end())
      lost.push_back(what);
  };
  for (const auto &item : kept.dataset) {
    const auto found = std::find_if(back.dataset.begin(), back.dataset.end(), [&](const auto &b) {
      return (b.first == item.first || (netcdf && (b.first == "NC_GLOBAL#" + item.first ||
                                                   b.first == "NC_GLOBAL#GDAL_" + item.first))) &&
             b.second == item.second;
    });
    if (found == back.dataset.end())
      note("the dataset's metadata items");
  }
  for (std::size_t i = 0; i < kept.bands.size() && i < back.bands.size(); ++i) {
    const KeptBand &k = kept.bands[i], &b = back.bands[i];
    if (!k.description.empty() && b.description != k.description)
      note("band descriptions");
    if (!k.unitType.empty() && b.unitType != k.unitType)
      note("unit types");
    if (!k.colorTable.empty() && b.colorTable != k.colorTable)
      note("colour tables");
    // Grey is what a band without one means.
    const auto meaning = [](int c) { return c == GCI_GrayIndex ? GCI_Undefined : c; };
    if (meaning(b.colorInterpretation) != meaning(k.colorInterpretation))
      note("colour interpretations");
    if (!k.categories.empty() && b.categories != k.categories)
      note("category names");
    for (const auto &item : k.items) {
      if (std::find(b.items.begin(), b.items.end(), item) == b.items.end())
        note("the bands' metadata items");
    }
  }
  std::string text;
  for (std::size_t i = 0; i < lost.size(); ++i)
    text += (i == 0 ? "" : i + 1 == lost.size() ? " and " : ", ") + lost[i];
  return text;
}

}  // namespace

std::string LabelItemOf(const OutputFormat &format, const char *item) {
  return format.driver == "netCDF" ? std::string("NC_GLOBAL#") + item : std::string(item);
}

void CheckWrittenOutput(const std::string &written, const std::string &sourcePath,
                        const OutputSettings &settings, const OutputFormat &format, bool lossy,
                        GdalErrors &errors, const FormatWarning &warn) {
  const std::string what = "[" + settings.path + "] as " + format.driver;
  errors.Take();
  std::unique_ptr<GDALDataset> out = OpenRaster(written);
  if (!out)
    throw std::runtime_error(errors.Describe(what + " does not read back"));
  std::unique_ptr<GDALDataset> source = OpenRaster(sourcePath);
  if (!source)
    throw std::runtime_error(errors.Describe("cannot read [" + sourcePath + "] again"));
  CheckBands(*out, settings, what);
  CheckGeoreferencing(*out, *source, settings, what);
  if (!lossy) {
    const std::string difference = FirstDifference(*out, *source, settings);
    if (!difference.empty())
      throw std::runtime_error(what + " would change the values: " + difference);
  }
  if (!settings.labelText.empty()) {
    const MetadataItem item = LabelMetadataItem(settings.labelText);
    const char *label = out->GetMetadataItem(LabelItemOf(format, item.name).c_str());
    if (label == nullptr || item.value != label)
      warn(what + " does not keep the label in its metadata item " +
           LabelItemOf(format, item.name) + "; the CRS alone describes the map");
  }
  out.reset();
  const std::string lost =
      LostMetadata(KeptMetadata::Read(written, true), settings.metadata, format.driver == "netCDF");
  if (!lost.empty())
    warn(what + " does not keep the input's " + lost + ": left out");
}

}  // namespace varnwarp
