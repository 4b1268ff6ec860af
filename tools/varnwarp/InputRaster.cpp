#include "InputRaster.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <stdexcept>
#include <string>

#include <cpl_error.h>
#include <gdal_priv.h>
#include <ogr_spatialref.h>

#include "Angles.h"
#include "BandTypes.h"
#include "InputProjection.h"
#include "ZarrBands.h"

namespace varnwarp {

namespace {

std::string GdalMessage() {
  const char *message = CPLGetLastErrorMsg();
  return message != nullptr && *message != '\0' ? std::string(": ") + message : std::string();
}

// Why GDAL cannot open `path` as a raster, as ": REASON" ("Permission denied", "No such file or
// directory", "not recognized as a supported file format"), or "": GDALOpenEx says why only
// when asked for verbose errors.
std::string WhyNotOpened(const std::string &path) {
  CPLErrorReset();
  CPLPushErrorHandler(CPLQuietErrorHandler);
  GDALDatasetH dataset =
      GDALOpenEx(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY | GDAL_OF_VERBOSE_ERROR, nullptr,
                 nullptr, nullptr);
  CPLPopErrorHandler();
  if (dataset != nullptr)
    GDALClose(dataset);
  return GdalMessage();
}

// A band's value of full opacity as an alpha band, as gdalwarp takes it.
double AlphaMaxOf(GDALRasterBand &band) {
  const char *bits = band.GetMetadataItem("NBITS", "IMAGE_STRUCTURE");
  if (bits != nullptr && std::atoi(bits) > 0 && std::atoi(bits) < 32)
    return std::ldexp(1.0, std::atoi(bits)) - 1.0;
  if (band.GetRasterDataType() == GDT_Int16)
    return 32767.0;
  if (band.GetRasterDataType() == GDT_UInt16)
    return 65535.0;
  return 255.0;
}

// Each band's type and nodata value, and the type the bands share; throws
// for a type varnwarp does not handle.
void ReadBands(GDALDataset &dataset, const std::string &path, InputInfo &info) {
  std::vector<int> types;
  for (int b = 1; b <= info.bands; ++b) {
    GDALRasterBand *band = dataset.GetRasterBand(b);
    const GDALDataType bandType = band->GetRasterDataType();
    if (!HandledType(bandType))
      throw std::runtime_error("[" + path + "] band " + std::to_string(b) + " is of type " +
                               GDALGetDataTypeName(bandType) +
                               "; varnwarp handles Byte, UInt16, Int16, UInt32, Int32, Float32 "
                               "and Float64");
    const char *pixelType = band->GetMetadataItem("PIXELTYPE", "IMAGE_STRUCTURE");
    if (bandType == GDT_Byte && pixelType != nullptr && EQUAL(pixelType, "SIGNEDBYTE"))
      throw std::runtime_error("[" + path + "] band " + std::to_string(b) +
                               " holds signed bytes, which varnwarp does not handle (translate "
                               "it to Int16 first)");
    types.push_back(bandType);
    int has = 0;
    double value = band->GetNoDataValue(&has);
    // As GDAL compares it: in the band's type, so that a Float32 band's nodata given in
    // double precision (-9999.9) matches the pixels that hold it.
    if (has != 0 && bandType == GDT_Float32 && std::isfinite(value) &&
        std::fabs(value) <= std::numeric_limits<float>::max())
      value = static_cast<double>(static_cast<float>(value));
    info.hasNodata.push_back(has != 0);
    info.nodata.push_back(value);
  }
  info.dataType = CommonType(types);
  info.bandTypes = types;
  for (int b = 0; b < info.bands; ++b)
    info.fileBands.push_back(b);
  // gdalwarp's test, on the first band: a mask of the whole dataset that is not an alpha band.
  const int maskFlags = dataset.GetRasterBand(1)->GetMaskFlags();
  info.datasetMask = (maskFlags & GMF_PER_DATASET) != 0 && (maskFlags & GMF_ALPHA) == 0;
  GDALRasterBand *last = dataset.GetRasterBand(info.bands);
  info.lastBandAlpha = last->GetColorInterpretation() == GCI_AlphaBand;
  info.lastBandAlphaMax = AlphaMaxOf(*last);
}

// The geotransform, which must be there, along the axes and finite.
void ReadGeoTransform(GDALDataset &dataset, const std::string &path, double *gt) {
  if (dataset.GetGeoTransform(gt) != CE_None)
    throw std::runtime_error("[" + path + "] has no geotransform (no georeferencing)");
  if (gt[2] != 0.0 || gt[4] != 0.0)
    throw std::runtime_error("[" + path + "] has a rotated or sheared geotransform; varnwarp " +
                             "needs rows and columns along the axes");
  if (!(gt[1] != 0.0 && gt[5] != 0.0 && std::isfinite(gt[0]) && std::isfinite(gt[1]) &&
        std::isfinite(gt[3]) && std::isfinite(gt[5])))
    throw std::runtime_error("[" + path + "] has a degenerate geotransform");
}

// Whether the CRS says its latitudes are planetocentric: IAU's "Mars (2015) / Ocentric" and
// other names of the kind ("... planetocentric", not "geocentric"), or a latitude axis so named.
bool SaysPlanetocentric(const OGRSpatialReference &srs) {
  auto centric = [](const char *text) {
    std::string word = text != nullptr ? text : "";
    for (char &c : word)
      c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (std::size_t at = word.find("ocentric"); at != std::string::npos;
         at = word.find("ocentric", at + 1)) {
      if (at < 2 || word.compare(at - 2, 2, "ge") != 0)
        return true;
    }
    return false;
  };
  if (centric(srs.GetName()))
    return true;
  for (int axis = 0; axis < srs.GetAxesCount(); ++axis) {
    OGRAxisOrientation orientation = OAO_Other;
    const char *name = srs.GetAxis(nullptr, axis, &orientation);
    if (orientation == OAO_North && centric(name))
      return true;
  }
  return false;
}

// The CRS as WKT2 and its ellipsoid's semi-axes (0 where it has none).
void ReadCrsTerms(const OGRSpatialReference &srs, InputInfo &info) {
  char *wkt = nullptr;
  const char *options[] = {"FORMAT=WKT2_2019", nullptr};
  if (srs.exportToWkt(&wkt, options) == OGRERR_NONE && wkt != nullptr)
    info.crsWkt = wkt;
  CPLFree(wkt);
  OGRErr err = OGRERR_NONE;
  info.semiMajor = srs.GetSemiMajor(&err);
  if (err != OGRERR_NONE)
    info.semiMajor = 0.0;
  info.semiMinor = srs.GetSemiMinor(&err);
  if (err != OGRERR_NONE)
    info.semiMinor = 0.0;
}

}  // namespace

InputInfo InputInfo::Open(const std::string &path, InputKind kind, const std::string &crs) {
  InputInfo info;
  info.path = path;
  CPLErrorReset();
  std::unique_ptr<GDALDataset> dataset = OpenRaster(path);
  if (!dataset) {
    const std::string why = GdalMessage();
    throw std::runtime_error("cannot open [" + path + "] as a raster" +
                             (why.empty() ? WhyNotOpened(path) : why));
  }
  info.width = dataset->GetRasterXSize();
  info.height = dataset->GetRasterYSize();
  info.bands = dataset->GetRasterCount();
  if (info.bands < 1 || info.width < 1 || info.height < 1)
    throw std::runtime_error("[" + path + "] has no raster bands");
  ReadBands(*dataset, path, info);
  double *gt = info.grid.gt;
  ReadGeoTransform(*dataset, path, gt);
  const OGRSpatialReference *srs = dataset->GetSpatialRef();
  OGRSpatialReference given;
  if (!crs.empty()) {
    CPLErrorReset();
    if (given.SetFromUserInput(crs.c_str()) != OGRERR_NONE || given.IsEmpty())
      throw std::runtime_error("-s_srs: GDAL cannot read [" + crs + "] as a CRS" + GdalMessage());
    given.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    srs = &given;
  }
  info.hasCrs = srs != nullptr && !srs->IsEmpty();
  OGRSpatialReference geographic;
  if (kind == InputKind::Ground && info.hasCrs && !srs->IsGeographic() && !srs->IsProjected() &&
      !srs->IsGeocentric() && srs->GetAxesCount() == 2 && SaysPlanetocentric(*srs)) {
    // A geodetic CRS of planetocentric latitude and longitude (IAU_2015:49902): as the
    // geographic CRS its WKT1 makes, which GDAL reads as one.
    char *wkt = nullptr;
    if (srs->exportToWkt(&wkt) == OGRERR_NONE && wkt != nullptr &&
        geographic.importFromWkt(wkt) == OGRERR_NONE && geographic.IsGeographic()) {
      geographic.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
      srs = &geographic;
    }
    CPLFree(wkt);
  }
  const double w = static_cast<double>(info.width), h = static_cast<double>(info.height);
  if (info.hasCrs) {
    ReadCrsTerms(*srs, info);
    info.crsName = srs->GetName() != nullptr ? srs->GetName() : "";
  }
  if (kind == InputKind::Ground && info.hasCrs && srs->IsGeographic())
    info.planetocentricCrs = SaysPlanetocentric(*srs) && info.semiMinor > 0.0 &&
                             info.semiMinor < info.semiMajor * (1.0 - 1e-12);
  if (kind == InputKind::Ground && info.hasCrs && !srs->IsGeographic()) {
    // A map: through PROJ, as the latitude-longitude grid it is (equirectangular), or point
    // by point.
    auto projection = std::make_shared<const InputProjection>(info.crsWkt, path);
    double degrees[6];
    if (!projection->AsLatitudeLongitudeGrid(info.width, info.height, gt, degrees)) {
      info.projection = projection;
      info.linearUnit = srs->GetLinearUnits();
      info.grid.width = info.width;
      info.grid.height = info.height;
      info.grid.geographic = false;
      info.grid.Classify();
      return info;
    }
    std::copy(degrees, degrees + 6, gt);
  } else if (kind == InputKind::Ground && info.hasCrs) {
    // Degrees on the axes: rescale a geotransform in another angular unit.
    const double toDegrees = srs->GetAngularUnits() * 180.0 / Varn::kPi;
    if (std::fabs(toDegrees - 1.0) > 1e-12) {
      for (int i : {0, 1, 3, 5})
        gt[i] *= toDegrees;
    }
    // Longitudes east of the body's prime meridian, from the CRS's own (+pm=paris: 2.337
    // degrees east; GDAL gives it in degrees).
    gt[0] += srs->GetPrimeMeridian();
  }
  if (kind == InputKind::Ground) {
    const double top = gt[3], bottom = gt[3] + h * gt[5];
    const double tolerance = 1e-6 * std::fabs(gt[5]) + 1e-9;
    if (std::fmax(std::fabs(top), std::fabs(bottom)) > 90.0 + tolerance ||
        std::fabs(w * gt[1]) > 360.0 + 1e-6 * std::fabs(gt[1]) + 1e-9)
      throw std::runtime_error(
          "[" + path + "] is not a latitude-longitude grid: its extent goes beyond 90 degrees " +
          "of latitude or 360 of longitude" +
          (!crs.empty() ? std::string(" in -s_srs's CRS")
                        : std::string(info.hasCrs ? "; if its CRS is wrong" : "; it has no CRS") +
                              ": give -s_srs the CRS its coordinates are in (IAU_2015:49910 "
                              "for equirectangular metres on Mars, say)"));
    info.grid.geographic = true;
  } else {
    if (info.hasCrs && srs->IsGeographic())
      throw std::runtime_error("[" + path + "] is a latitude-longitude grid; varnwarp -I " +
                               "takes a map in the label's projection");
    info.grid.geographic = false;
  }
  info.grid.width = info.width;
  info.grid.height = info.height;
  info.grid.Classify();
  return info;
}

InputReader::InputReader(const InputInfo &i)
    : info(i), dataset(OpenRaster(i.path).release()), mask(i) {
  if (dataset == nullptr)
    throw std::runtime_error("cannot open [" + info.path + "] again" + GdalMessage());
  for (int b = 1; b <= dataset->GetRasterCount(); ++b)
    bandList.push_back(b);
  if (info.datasetMask) {
    maskBand = dataset->GetRasterBand(1)->GetMaskBand();
    if (maskBand == nullptr)
      throw std::runtime_error("cannot open the mask band of [" + info.path + "]" + GdalMessage());
  }
}

InputReader::~InputReader() {
  if (dataset != nullptr)
    GDALClose(GDALDataset::ToHandle(dataset));
}

void InputReader::ReadInto(const Window &window, const int *bands, int bandCount, double *data) {
  // A window across the seam of a wrapping input is read in two pieces.
  long long done = 0;
  while (done < window.columns) {
    const long long start = (window.column0 + done) % info.width;
    const long long count = std::min(window.columns - done, info.width - start);
    const GSpacing pixelSpace = sizeof(double);
    const GSpacing lineSpace = pixelSpace * window.columns;
    const GSpacing bandSpace = lineSpace * window.rows;
    CPLErrorReset();
    if (dataset->RasterIO(GF_Read, static_cast<int>(start), static_cast<int>(window.row0),
                          static_cast<int>(count), static_cast<int>(window.rows), data + done,
                          static_cast<int>(count), static_cast<int>(window.rows), GDT_Float64,
                          bandCount, const_cast<int *>(bands), pixelSpace, lineSpace, bandSpace,
                          nullptr) != CE_None)
      throw std::runtime_error("cannot read [" + info.path + "]" + GdalMessage());
    done += count;
  }
}

void InputReader::ReadMask(const Window &window, unsigned char *mask) {
  long long done = 0;
  while (done < window.columns) {  // in two pieces across the seam, as ReadInto
    const long long start = (window.column0 + done) % info.width;
    const long long count = std::min(window.columns - done, info.width - start);
    CPLErrorReset();
    if (maskBand->RasterIO(GF_Read, static_cast<int>(start), static_cast<int>(window.row0),
                           static_cast<int>(count), static_cast<int>(window.rows), mask + done,
                           static_cast<int>(count), static_cast<int>(window.rows), GDT_Byte, 1,
                           static_cast<GSpacing>(window.columns), nullptr) != CE_None)
      throw std::runtime_error("cannot read the mask band of [" + info.path + "]" + GdalMessage());
    done += count;
  }
}

void InputReader::Read(Window &window, int firstBand, int bandCount) {
  window.bands = bandCount;
  window.sourceWidth = info.width;
  const std::size_t plane = window.Pixels();
  window.data.resize(plane * static_cast<std::size_t>(bandCount));
  if (plane == 0)
    return;
  // The warp's bands are file bands in order but for one dropped alpha band and an added one
  // at the end: each run of consecutive file bands is read at once.
  auto fileBand = [&](int k) {
    return info.fileBands[static_cast<std::size_t>(firstBand) + static_cast<std::size_t>(k)];
  };
  int b = 0;
  while (b < bandCount) {
    const int file = fileBand(b);
    int run = 1;
    if (file < 0) {
      ++b;
      continue;  // an added alpha band: SourceMask fills it
    }
    while (b + run < bandCount && fileBand(b + run) == file + run)
      ++run;
    ReadInto(window, bandList.data() + file, run, window.data.data() + plane * b);
    b += run;
  }
  mask.Apply(
      window, firstBand,
      [&](int file, double *out) { ReadInto(window, bandList.data() + file, 1, out); },
      [&](unsigned char *out) { ReadMask(window, out); });
}

}  // namespace varnwarp
