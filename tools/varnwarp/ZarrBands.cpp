/*
 * Copies a finished raster into a Zarr store as a single three-dimensional array, and opens such a
 * store as an ordinary dataset again. ZarrBandsRefusal tells beforehand whether the bands' scales,
 * offsets and units can share one array. WriteZarrBands sorts the options, creates the dimensions
 * and coordinates, then the array and its attributes, and last copies the values, checking GDAL's
 * steps with Require. OpenRaster tries the classic open first and falls back on OpenZarrBands,
 * which uses Regular to recognise a map's axes.
 */
#include "ZarrBands.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>

#include <cpl_string.h>
#include <ogr_spatialref.h>

#include "CreationOptions.h"
#include "OutputCrs.h"
#include "OutputPaths.h"

namespace varnwarp {

namespace {

constexpr int kChunk = 256;

// The store's own options; the rest are the array's.
bool IsStoreOption(const std::string &key) {
  // EQUAL ignores case, so a lower-case key is sorted the same way.
  return EQUAL(key.c_str(), "FORMAT") || EQUAL(key.c_str(), "CREATE_ZMETADATA");
}

std::string KeyOf(const std::string &option) {
  // An option without "=" is its own key: find gives npos, and substr then takes the whole string.
  return option.substr(0, option.find('='));
}

// -co BLOCKSIZE as the array's: Y,X (the classic writer's) gets a band of its own in front.
std::string ChunkOption(const std::vector<std::string> &options, const OutputSettings &settings,
                        const std::string &what) {
  const std::string given = CreationOptionValue(options, "BLOCKSIZE", "");
  // The default chunk is cut to the grid, so it is never larger than the array: a grid 1000 rows
  // high and 100 columns wide gives BLOCKSIZE=1,256,100.
  if (given.empty()) {
    return "BLOCKSIZE=1," + std::to_string(std::min<long long>(kChunk, settings.grid.height)) +
           "," + std::to_string(std::min<long long>(kChunk, settings.grid.width));
  }
  const CPLStringList sizes(CSLTokenizeString2(given.c_str(), ",", 0));
  // Two sizes are rows and columns, so "512,512" becomes "BLOCKSIZE=1,512,512"; three are passed
  // on as given. Only their number is checked here, not their values.
  if (sizes.size() == 2)
    return "BLOCKSIZE=1," + given;
  if (sizes.size() == 3)
    return "BLOCKSIZE=" + given;
  throw std::runtime_error(what + ": -co BLOCKSIZE=" + given +
                           " takes the chunk's rows and columns (Y,X) or its bands, rows and "
                           "columns (BAND,Y,X)");
}

void Require(bool ok, GdalErrors &errors, const std::string &what, const std::string &step) {
  // A step that reports success still throws if `errors` has recorded a failure, so errors that
  // GDAL only signals through its messages are caught too.
  if (!ok || errors.Failed())
    throw std::runtime_error(errors.Describe(what + ": " + step));
}

// The dimension's indexing variable, of `type`, holding `values`.
std::shared_ptr<GDALMDArray> Coordinate(GDALGroup &root, const std::shared_ptr<GDALDimension> &dim,
                                        GDALDataType type, const std::vector<double> &values,
                                        GdalErrors &errors, const std::string &what) {
  // The array takes the dimension's own name, which is why WriteZarrBands refuses those names for
  // the map's array.
  auto array =
      root.CreateMDArray(dim->GetName(), {dim}, GDALExtendedDataType::Create(type), nullptr);
  Require(array != nullptr, errors, what, "its coordinate " + dim->GetName());
  const GUInt64 start = 0;
  const size_t count = values.size();
  // The values are handed over as doubles and GDAL converts them to the array's type, so the
  // integer band numbers and the real X and Y can share this function.
  Require(array->Write(&start, &count, nullptr, nullptr, GDALExtendedDataType::Create(GDT_Float64),
                       values.data()) &&
              dim->SetIndexingVariable(array),
          errors, what, "its coordinate " + dim->GetName());
  return array;
}

void StringAttribute(GDALMDArray &array, const std::string &name, const std::string &value,
                     GdalErrors &errors, const std::string &what) {
  // The empty list of dimensions makes the attribute a single value, the kind that OpenZarrBands
  // reads back.
  auto attribute = array.CreateAttribute(name, {}, GDALExtendedDataType::CreateString());
  Require(attribute != nullptr && attribute->Write(value.c_str()), errors, what,
          "its attribute " + name);
}

// The bands' one value of a per-band property, where they share it.
template <typename Value, typename Get>
bool Shared(const KeptMetadata &metadata, Get get, Value &value) {
  // Without bands there is nothing to share, and `value` stays as the caller set it.
  if (metadata.bands.empty())
    return false;
  // `value` is set to the first band's even when the others differ, so a caller may use it only
  // when the result is true.
  value = get(metadata.bands.front());
  return std::all_of(metadata.bands.begin(), metadata.bands.end(),
                     [&](const KeptBand &band) { return get(band) == value; });
}

// A regular coordinate: n values, the last two dimensions of a map.
bool Regular(const std::shared_ptr<GDALDimension> &dim) {
  const auto variable = dim->GetIndexingVariable();
  if (!variable || variable->GetDimensionCount() != 1 || dim->GetSize() < 1)
    return false;
  const size_t n = static_cast<size_t>(dim->GetSize());
  std::vector<double> values(n);
  const GUInt64 start = 0;
  if (!variable->Read(&start, &n, nullptr, nullptr, GDALExtendedDataType::Create(GDT_Float64),
                      values.data()))
    return false;
  // A single value has no step to compare, so it only has to be finite.
  if (n < 2)
    return std::isfinite(values[0]);
  // The mean step between the ends is the measure for each single step: for 0, 10, 20, 30 it is
  // 10, and a neighbour may be off by 1e-5 at most.
  const double step = (values[n - 1] - values[0]) / static_cast<double>(n - 1);
  for (size_t i = 1; i < n; ++i) {
    // Written as a negated <= so that a NaN, for which each comparison is false, counts as
    // irregular.
    if (!(std::fabs(values[i] - values[i - 1] - step) <= 1e-6 * std::fabs(step)))
      return false;
  }
  // Equal values pass the loop with a step of 0, but they cannot place pixels on a map.
  return step != 0.0;
}

}  // namespace

// A band without a scale counts as 1 and one without an offset as 0, so a band that states these
// defaults agrees with a band that states nothing. Fewer than two bands cannot disagree and are
// accepted at once.
std::string ZarrBandsRefusal(const OutputSettings &settings) {
  const KeptMetadata &metadata = settings.metadata;
  double scale = 0.0, offset = 0.0;
  std::string unit;
  if (metadata.bands.size() < 2)
    return "";
  if (!Shared(
          metadata, [](const KeptBand &b) { return b.hasScale ? b.scale : 1.0; }, scale) ||
      !Shared(
          metadata, [](const KeptBand &b) { return b.hasOffset ? b.offset : 0.0; }, offset))
    return "its bands' scales or offsets differ, and a Zarr array holds one of each for all its "
           "bands (they say what the values mean); write GTiff or netCDF";
  if (!Shared(
          metadata, [](const KeptBand &b) { return b.unitType; }, unit))
    return "its bands' unit types differ, and a Zarr array holds one unit for all its bands; "
           "write GTiff or netCDF";
  return "";
}

// The options, the array's name and the source are checked before the store is created, so a
// refusal on their account leaves nothing at `path`. The dimensions must exist before their
// coordinates and before the array that is laid on them.
void WriteZarrBands(const std::string &sourcePath, const std::string &path,
                    const OutputSettings &settings, const std::vector<std::string> &options,
                    GdalErrors &errors, const std::string &what) {
  GDALDriver *driver = GetGDALDriverManager()->GetDriverByName("Zarr");
  if (driver == nullptr)
    throw std::runtime_error("GDAL has no Zarr driver");
  CPLStringList storeOptions, arrayOptions;
  for (const std::string &option : options) {
    const std::string key = KeyOf(option);
    if (EQUAL(key.c_str(), "APPEND_SUBDATASET"))
      throw std::runtime_error(what +
                               ": -co APPEND_SUBDATASET does not apply: varnwarp writes a new "
                               "store and moves it into place");
    // Neither is passed on as given: the name goes to CreateMDArray, and BLOCKSIZE is added after
    // the loop in the array's three-part form.
    if (EQUAL(key.c_str(), "ARRAY_NAME") || EQUAL(key.c_str(), "BLOCKSIZE"))
      continue;
    (IsStoreOption(key) ? storeOptions : arrayOptions).AddString(option.c_str());
  }
  arrayOptions.AddString(ChunkOption(options, settings, what).c_str());
  std::string directory, stem, extension;
  // The stem comes from settings.path, not from `path`, so the array's name does not depend on
  // where the store is being built.
  SplitPath(settings.path, directory, stem, extension);
  const std::string name = CreationOptionValue(options, "ARRAY_NAME", stem);
  // The coordinates are arrays of the same group, so the map's array cannot take one of their
  // names.
  if (name == "band" || name == "X" || name == "Y")
    throw std::runtime_error(what + ": its array would be named " + name +
                             ", the name of a coordinate; give -co ARRAY_NAME=NAME");

  std::unique_ptr<GDALDataset> source(GDALDataset::FromHandle(GDALOpenEx(
      sourcePath.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY, nullptr, nullptr, nullptr)));
  Require(source != nullptr, errors, what, "cannot read [" + sourcePath + "] again");
  std::unique_ptr<GDALDataset> store(
      driver->CreateMultiDimensional(path.c_str(), nullptr, storeOptions.List()));
  Require(store != nullptr, errors, what, "cannot create the store");
  std::shared_ptr<GDALGroup> root = store->GetRootGroup();
  Require(root != nullptr, errors, what, "cannot create the store");

  const Grid &grid = settings.grid;
  const GUInt64 bands = static_cast<GUInt64>(settings.bands);
  const GUInt64 height = static_cast<GUInt64>(grid.height),
                width = static_cast<GUInt64>(grid.width);
  auto bandDim = root->CreateDimension("band", "", "", bands, nullptr);
  auto yDim = root->CreateDimension("Y", GDAL_DIM_TYPE_HORIZONTAL_Y, "", height, nullptr);
  auto xDim = root->CreateDimension("X", GDAL_DIM_TYPE_HORIZONTAL_X, "", width, nullptr);
  Require(bandDim && yDim && xDim, errors, what, "its dimensions");
  double gt[6];
  grid.GeoTransform(gt);
  std::vector<double> numbers(settings.bands), ys(grid.height), xs(grid.width);
  for (int b = 0; b < settings.bands; ++b)
    numbers[static_cast<size_t>(b)] = b + 1;
  // The half pixel moves from the pixel's edge to its centre: with gt[3] = 5000 and gt[5] = -10,
  // the first row's Y is 4995 and the second's 4985.
  for (long long j = 0; j < grid.height; ++j)
    ys[static_cast<size_t>(j)] = gt[3] + (static_cast<double>(j) + 0.5) * gt[5];
  for (long long i = 0; i < grid.width; ++i)
    xs[static_cast<size_t>(i)] = gt[0] + (static_cast<double>(i) + 0.5) * gt[1];
  Coordinate(*root, bandDim, GDT_Int32, numbers, errors, what);
  Coordinate(*root, yDim, GDT_Float64, ys, errors, what);
  Coordinate(*root, xDim, GDT_Float64, xs, errors, what);

  const GDALDataType type = static_cast<GDALDataType>(settings.dataType);
  const GDALExtendedDataType valueType = GDALExtendedDataType::Create(type);
  auto array = root->CreateMDArray(name, {bandDim, yDim, xDim}, valueType, arrayOptions.List());
  Require(array != nullptr, errors, what, "cannot create its array " + name);
  OGRSpatialReference srs;
  srs.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  if (srs.importFromWkt(settings.crsWkt.c_str()) == OGRERR_NONE) {
    // The CRS's axes on the array's dimensions (1-based): x on X (the third), y on Y.
    std::vector<int> mapping = srs.GetDataAxisToSRSAxisMapping();
    // Each entry gives the data axis of one CRS axis, where 1 was x and 2 was y. A projected CRS
    // with {1, 2} becomes {3, 2}, and a geographic one with latitude first, {2, 1}, becomes {2,
    // 3}. Other axes get 0, for no dimension.
    for (int &axis : mapping)
      axis = axis == 1 ? 3 : axis == 2 ? 2 : 0;
    srs.SetDataAxisToSRSAxisMapping(mapping);
    Require(array->SetSpatialRef(&srs), errors, what, "its CRS");
  }
  if (settings.nodataDeclared)
    Require(array->SetNoDataValue(settings.nodata), errors, what, "its nodata value");
  const KeptMetadata &metadata = settings.metadata;
  double scale = 1.0, offset = 0.0;
  std::string unit;
  // Scale, offset and unit are written only when the bands share them and they differ from the
  // default. Differing ones are left out here without an error, so ZarrBandsRefusal has to be
  // asked before.
  if (Shared(
          metadata, [](const KeptBand &b) { return b.hasScale ? b.scale : 1.0; }, scale) &&
      scale != 1.0)
    Require(array->SetScale(scale), errors, what, "its scale");
  if (Shared(
          metadata, [](const KeptBand &b) { return b.hasOffset ? b.offset : 0.0; }, offset) &&
      offset != 0.0)
    Require(array->SetOffset(offset), errors, what, "its offset");
  if (Shared(
          metadata, [](const KeptBand &b) { return b.unitType; }, unit) &&
      !unit.empty())
    Require(array->SetUnit(unit), errors, what, "its unit");
  for (const auto &item : metadata.dataset)
    StringAttribute(*array, item.first, item.second, errors, what);
  if (!settings.labelText.empty()) {
    const MetadataItem label = LabelMetadataItem(settings.labelText);
    StringAttribute(*array, label.name, label.value, errors, what);
  }

  // The values, a band at a time, in whole rows of chunks of about 8 MB.
  const std::vector<GUInt64> chunks = array->GetBlockSize();
  // Where the array does not state a usable chunk height, rows are grouped as if a chunk were one
  // row high.
  const long long chunkRows =
      chunks.size() == 3 && chunks[1] > 0 ? static_cast<long long>(chunks[1]) : 1;
  // 8 MB divided by a row's 8 * width bytes, then by the rows of a chunk. A width of 1000 gives
  // 1048 rows, so 4 chunks of 256, or 1024 rows at a time. At a width of 10000 only 104 rows would
  // fit, and the minimum of one chunk row makes it 256 rows, about 20 MB.
  const long long fit = std::max<long long>(1, (8LL << 20) / (8 * grid.width) / chunkRows);
  const long long rows = std::min<long long>(grid.height, fit * chunkRows);
  std::vector<double> values(static_cast<size_t>(rows * grid.width));
  const GDALExtendedDataType doubles = GDALExtendedDataType::Create(GDT_Float64);
  for (int b = 1; b <= settings.bands; ++b) {
    // Each step starts on a chunk boundary, so a row of chunks is not split between two writes;
    // only the last block can be lower than `rows`.
    for (long long y0 = 0; y0 < grid.height; y0 += rows) {
      const int h = static_cast<int>(std::min(rows, grid.height - y0));
      Require(source->GetRasterBand(b)->RasterIO(
                  GF_Read, 0, static_cast<int>(y0), static_cast<int>(grid.width), h, values.data(),
                  static_cast<int>(grid.width), h, GDT_Float64, 0, 0, nullptr) == CE_None,
              errors, what, "cannot read [" + sourcePath + "] again");
      // The source counts its bands from 1, the array's first dimension from 0.
      const GUInt64 start[3] = {static_cast<GUInt64>(b - 1), static_cast<GUInt64>(y0), 0};
      const size_t count[3] = {1, static_cast<size_t>(h), static_cast<size_t>(grid.width)};
      Require(array->Write(start, count, nullptr, nullptr, doubles, values.data()), errors, what,
              "its values");
    }
  }
  array.reset();
  root.reset();
  store.reset();  // writes the store's metadata (.zmetadata)
  // Closing the store returns no result to test, so the step passes as true and only a failure
  // recorded in `errors` can throw here.
  Require(true, errors, what, "cannot finish the store");
}

std::unique_ptr<GDALDataset> OpenZarrBands(const std::string &path) {
  // Only the Zarr driver may try the path, so any other format gives null here even if GDAL could
  // open it.
  const char *const drivers[] = {"Zarr", nullptr};
  std::unique_ptr<GDALDataset> store(GDALDataset::FromHandle(GDALOpenEx(
      path.c_str(), GDAL_OF_MULTIDIM_RASTER | GDAL_OF_READONLY, drivers, nullptr, nullptr)));
  const std::shared_ptr<GDALGroup> root = store ? store->GetRootGroup() : nullptr;
  if (!root)
    return nullptr;
  std::shared_ptr<GDALMDArray> found;
  for (const std::string &name : root->GetMDArrayNames()) {
    auto array = root->OpenMDArray(name);
    // This passes over the coordinates, which have one dimension each, and any other array that
    // cannot be (band, Y, X).
    if (!array || array->GetDimensionCount() != 3)
      continue;
    if (found)
      return nullptr;  // two of them: which would be the map's is not plain
    found = array;
  }
  if (!found)
    return nullptr;
  const auto &dims = found->GetDimensions();
  // Only the Y and X axes are tested; the first dimension may have any coordinate or none.
  if (!Regular(dims[1]) || !Regular(dims[2]))
    return nullptr;
  // The arguments are the indices of the X and Y dimensions; the one left over, 0, becomes the
  // bands.
  std::unique_ptr<GDALDataset> bands(found->AsClassicDataset(2, 1));
  if (!bands)
    return nullptr;
  CPLStringList items;
  for (const auto &attribute : found->GetAttributes()) {
    const std::string &name = attribute->GetName();
    // Names with a leading underscore and attributes of several elements are left out, since a
    // metadata item is one name with one text.
    if (name.empty() || name[0] == '_' || attribute->GetTotalElementsCount() != 1)
      continue;
    const GDALExtendedDataType &kind = attribute->GetDataType();
    if (kind.GetClass() == GEDTC_STRING) {
      const char *value = attribute->ReadAsString();
      if (value != nullptr)
        items.SetNameValue(name.c_str(), value);
    } else if (kind.GetClass() == GEDTC_NUMERIC) {
      // 17 significant digits are enough for a double to be read back from the text unchanged.
      items.SetNameValue(name.c_str(), CPLSPrintf("%.17g", attribute->ReadAsDouble()));
    }
  }
  bands->SetMetadata(items.List());
  return bands;
}

std::unique_ptr<GDALDataset> OpenRaster(const std::string &path) {
  std::unique_ptr<GDALDataset> dataset(GDALDataset::FromHandle(
      GDALOpenEx(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY, nullptr, nullptr, nullptr)));
  // A dataset with bands is returned as it is, so the multidimensional open is tried only when the
  // classic one found none.
  if (dataset && dataset->GetRasterCount() > 0)
    return dataset;
  // Another format without bands, such as a container of subdatasets, is also returned as it is,
  // and the caller has to expect a raster count of 0.
  if (dataset && !EQUAL(dataset->GetDriverName(), "Zarr"))
    return dataset;
  std::unique_ptr<GDALDataset> bands = OpenZarrBands(path);
  // If the store does not hold one clear map array, the classic result is returned after all: a
  // Zarr dataset without bands, or null.
  return bands ? std::move(bands) : std::move(dataset);
}

}  // namespace varnwarp
