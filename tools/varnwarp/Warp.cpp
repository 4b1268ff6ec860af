#include "Warp.h"

#include <sys/stat.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <stdexcept>

#include <cpl_conv.h>
#include <gdal_priv.h>

#include "Angles.h"
#include "BandTypes.h"
#include "CompletedProjection.h"
#include "CreationOptions.h"
#include "EscapedText.h"
#include "GdalErrors.h"
#include "GeoTiffWriter.h"
#include "GeodeticTwin.h"
#include "InputRaster.h"
#include "MosaicWarper.h"
#include "OutputCrs.h"
#include "PixelMapping.h"
#include "ProgressBar.h"
#include "PvlReader.h"
#include "SameMap.h"
#include "ThreadCount.h"
#include "TileScheduler.h"
#include "UnreadKeywords.h"

namespace varnwarp {

namespace {

void Warn(const std::string &message) {
  std::fprintf(stderr, "varnwarp: warning: %s\n", Varn::EscapedText(message).c_str());
}

// Warns (or, strict, refuses) when the input's ellipsoid is not the label's.
void CheckEllipsoid(const InputInfo &input, const std::string &labelWkt, bool strict) {
  if (!input.hasCrs) {
    Warn("[" + input.path + "] has no CRS; its coordinates are taken as " +
         (input.grid.geographic ? std::string("latitude and longitude in degrees")
                                : std::string("the label's map coordinates")) +
         " on the label's body");
    return;
  }
  double a = 0.0, b = 0.0;
  if (!EllipsoidOf(labelWkt, a, b) || !(input.semiMajor > 0.0 && input.semiMinor > 0.0))
    return;
  const double da = std::fabs(input.semiMajor - a) / a, db = std::fabs(input.semiMinor - b) / b;
  if (da <= 1e-6 && db <= 1e-6)
    return;
  char text[400];
  std::snprintf(text, sizeof text,
                "the ellipsoid of [%s] (radii %.10g and %.10g m) differs from the label's "
                "(%.10g and %.10g m) by more than one part in a million: the input may be of "
                "another body",
                input.path.c_str(), input.semiMajor, input.semiMinor, a, b);
  if (strict)
    throw std::runtime_error(std::string(text) + " (--strict)");
  Warn(text);
}

bool Exists(const std::string &path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

// The label, the projection it builds and its map's CRS.
struct OpenedLabel {
  Varn::Pvl label;
  std::unique_ptr<Varn::Projection> projection;
  std::string mapWkt;
  const Varn::PvlContainer &Mapping() const {
    return label.FindGroup("Mapping", Varn::Pvl::Traverse);
  }
};

OpenedLabel OpenLabel(const WarpOptions &options) {
  OpenedLabel opened;
  opened.label = Varn::PvlReader::FromFile(options.label);
  opened.projection = Varn::CreateCompletedProjection(opened.label, options.allowDefaults,
                                                      options.pluginDirectories);
  opened.mapWkt = MapCrsWkt(*opened.projection, opened.Mapping());
  const std::string unread = Varn::UnreadMapKeywordsWarning(*opened.projection, opened.Mapping());
  if (!unread.empty())
    Warn(unread);
  return opened;
}

// An input, checked against the label's map and body.
InputInfo OpenInput(const WarpOptions &options, const OpenedLabel &opened,
                    const std::string &path) {
  InputInfo input =
      InputInfo::Open(path, options.inverse ? InputKind::LabelMap : InputKind::Ground);
  std::string difference;
  if (options.inverse && input.hasCrs && !SameMap(input.crsWkt, opened.mapWkt, difference))
    throw std::runtime_error("[" + input.path + "] is not in the label's projection: " +
                             difference + "; varnwarp -I takes a map in the label's projection");
  CheckEllipsoid(input, opened.mapWkt, options.strict);
  return input;
}

// The inputs in the order given, each checked; all with the first one's number of bands.
std::vector<InputInfo> OpenInputs(const WarpOptions &options, const OpenedLabel &opened) {
  std::vector<InputInfo> inputs;
  inputs.reserve(options.inputPaths.size());
  for (const std::string &path : options.inputPaths) {
    inputs.push_back(OpenInput(options, opened, path));
    const InputInfo &first = inputs.front(), &input = inputs.back();
    if (input.bands != first.bands)
      throw std::runtime_error("[" + input.path + "] has " + std::to_string(input.bands) +
                               " bands and [" + first.path + "] " + std::to_string(first.bands) +
                               ": every input needs the same number of bands");
  }
  return inputs;
}

// The output's type: the smallest that holds every input's values exactly.
int OutputType(const std::vector<InputInfo> &inputs) {
  std::vector<int> types;
  types.reserve(inputs.size());
  for (const InputInfo &input : inputs)
    types.push_back(input.dataType);
  return CommonType(types);
}

// The output grid: the label's map range, or with -I its ground range in degrees; by default
// about as fine as the input.
Grid OutputGrid(const WarpOptions &options, Varn::Projection &projection, const InputInfo &input) {
  double range[4];
  double defaultResolution = 0.0;
  const double a = projection.EquatorialRadius();
  if (!options.inverse) {
    // The opposite pole is infinitely far on the map: a range that reaches it has no extent.
    const bool north = projection.TrueScaleLatitude() > 0.0;
    if (!options.grid.hasExtent &&
        (north ? projection.MinimumLatitude() <= -90.0 : projection.MaximumLatitude() >= 90.0))
      throw std::runtime_error(std::string("the label's ground range reaches the opposite pole (") +
                               (north ? "MinimumLatitude -90" : "MaximumLatitude 90") +
                               "), which has no finite map coordinates, so the map has no "
                               "default extent: give -te");
    if (!projection.XYRange(range[0], range[1], range[2], range[3]))
      throw std::runtime_error("the projection reports no coordinate range for the label");
    // The input's row spacing on the ground: degrees on the equatorial radius, or a map's.
    defaultResolution = input.grid.geographic ? std::fabs(input.grid.gt[5]) * Varn::kDegToRad * a
                                              : std::fabs(input.grid.gt[5]) * input.linearUnit;
  } else {
    // The label's ground range in geodetic degrees (a west range's bounds change places).
    const double eastOfMin = projection.EastLongitude(projection.MinimumLongitude());
    const double eastOfMax = projection.EastLongitude(projection.MaximumLongitude());
    const bool west = projection.LongitudeDirectionValue() == Varn::Projection::PositiveWest;
    range[0] = west ? eastOfMax : eastOfMin;
    range[1] = west ? eastOfMin : eastOfMax;
    range[2] = projection.PlanetographicLatitude(projection.MinimumLatitude());
    range[3] = projection.PlanetographicLatitude(projection.MaximumLatitude());
    defaultResolution = std::fabs(input.grid.gt[1]) / a / Varn::kDegToRad;
  }
  Grid grid;
  std::string error;
  if (!MakeGrid(range, options.grid, defaultResolution, grid, error))
    throw std::runtime_error(error);
  const double pixels = static_cast<double>(grid.width) * static_cast<double>(grid.height);
  if (pixels > kLargeOutputPixels && !options.allowLarge) {
    char text[300];
    std::snprintf(text, sizeof text,
                  "the output would be %lld x %lld = %.3g pixels, more than %.0e; give "
                  "--allow-large to write an output that size",
                  grid.width, grid.height, pixels, kLargeOutputPixels);
    throw std::runtime_error(text);
  }
  return grid;
}

// The output's nodata value: --dstnodata, else the first input's first band's that has one,
// else 0 on integer types and NaN on floating ones; refused when the output's type cannot hold
// it.
double OutputNodata(const WarpOptions &options, const InputInfo &input, int type) {
  const auto firstNodata = std::find(input.hasNodata.begin(), input.hasNodata.end(), true);
  double nodata = PixelValues::IsInteger(type) ? 0.0 : NAN;
  if (options.hasDstNodata)
    nodata = options.dstNodata;
  else if (firstNodata != input.hasNodata.end())
    nodata = input.nodata[static_cast<std::size_t>(firstNodata - input.hasNodata.begin())];
  std::string error;
  if (PixelValues::CheckNodata(type, nodata, error))
    return nodata;
  if (options.hasDstNodata)
    throw std::runtime_error(error);
  // The value came from the input: name it, not an option the user never gave.
  char value[40];
  std::snprintf(value, sizeof value, "%.17g", nodata);
  throw std::runtime_error("the nodata value " + std::string(value) + " of [" + input.path +
                           "] does not fit " +
                           (type == input.dataType ? "its type " : "the output's type ") +
                           GDALGetDataTypeName(static_cast<GDALDataType>(type)) +
                           (type == input.dataType ? ", the output's" : "") + "; give --dstnodata");
}

OutputSettings OutputFor(const WarpOptions &options, const OpenedLabel &opened,
                         const std::vector<InputInfo> &inputs, const Grid &grid) {
  OutputSettings settings;
  settings.path = options.outputPath;
  settings.grid = grid;
  settings.bands = inputs.front().bands;
  settings.dataType = OutputType(inputs);
  settings.nodata = OutputNodata(options, inputs.front(), settings.dataType);
  settings.crsWkt =
      options.inverse ? GeographicCrsWkt(*opened.projection, opened.Mapping()) : opened.mapWkt;
  CheckCreationOptions(options.creationOptions, settings.dataType);
  settings.creationOptions = options.creationOptions;
  settings.threads = Varn::ResolveThreads(options.threads);
  settings.overwrite = options.overwrite;
  return settings;
}

// Warps the grid tile by tile on the threads into the writer; tiles fill whole blocks of
// the file, of at least 64 Ki pixels.
void WriteTiles(const WarpOptions &options, const std::vector<const PixelMapping *> &pixels,
                const std::vector<InputInfo> &inputs, GeoTiffWriter &writer, GdalErrors &errors) {
  const Grid &grid = writer.Settings().grid;
  const int threads = writer.Settings().threads;
  int tileWidth = writer.BlockWidth(), tileHeight = writer.BlockHeight();
  if (tileWidth <= 0 || tileHeight <= 0)
    tileWidth = tileHeight = 256;
  constexpr long long kMaxTilePixels = 1 << 23;  // 64 MB of values a band
  if (static_cast<long long>(tileWidth) * tileHeight > kMaxTilePixels) {
    // A block that large (a wide strip): tiles of whole rows of it, written through GDAL's cache.
    tileWidth = static_cast<int>(std::min<long long>(tileWidth, kMaxTilePixels));
    tileHeight = static_cast<int>(std::max<long long>(1, kMaxTilePixels / tileWidth));
  }
  while (static_cast<long long>(tileWidth) * tileHeight < 65536 && tileHeight < grid.height)
    tileHeight += writer.BlockHeight() > 0 ? writer.BlockHeight() : 1;
  // A window budget per thread that keeps the whole run's reads within about 1 GB.
  const std::size_t windowBytes =
      std::max<std::size_t>(16U << 20, (1024U << 20) / static_cast<std::size_t>(threads));

  // Bands in groups, so that a tile's values stay within about 64 MB whatever the band count;
  // at most 64, the kernels' fast paths.
  TileLayout layout;
  layout.width = grid.width;
  layout.height = grid.height;
  layout.tileWidth = tileWidth;
  layout.tileHeight = tileHeight;
  layout.bands = inputs.front().bands;
  const double tileBytes = static_cast<double>(tileWidth) * tileHeight * sizeof(double);
  layout.groupBands = static_cast<int>(std::max(1.0, std::min(64.0, (64 << 20) / tileBytes)));

  ProgressBar bar(options.quiet);
  TileScheduler::Run(
      layout, threads,
      [&]() -> TileScheduler::Worker {
        auto scope = std::make_shared<GdalErrorScope>(errors);
        auto warper = std::make_shared<MosaicWarper>(pixels, inputs, options.method, windowBytes);
        auto values = std::make_shared<std::vector<double>>();
        return
            [scope, warper, values, &writer](const Tile &tile, std::vector<unsigned char> &bytes) {
              warper->Warp(tile, *values);
              writer.Prepare(tile, *values, bytes);
            };
      },
      [&](const Tile &tile, const std::vector<unsigned char> &bytes) { writer.Write(tile, bytes); },
      [&](long long done, long long total) { bar.Update(done, total); });
  bar.Finish();
}

}  // namespace

void RunWarp(const WarpOptions &options) {
  GDALAllRegister();
  GdalErrors errors([](const std::string &message) { Warn("GDAL: " + message); });
  const GdalErrorScope scope(errors);
  if (CPLGetConfigOption("GDAL_CACHEMAX", nullptr) == nullptr)
    GDALSetCacheMax64(256LL << 20);
  if (!options.overwrite && Exists(options.outputPath))
    throw std::runtime_error("[" + options.outputPath + "] exists (use --overwrite)");

  const OpenedLabel opened = OpenLabel(options);
  const std::vector<InputInfo> inputs = OpenInputs(options, opened);
  const Grid grid = OutputGrid(options, *opened.projection, inputs.front());
  const OutputSettings settings = OutputFor(options, opened, inputs, grid);
  // Pixels go through a twin in geodetic conventions: no per-point latitude conversion.
  const std::unique_ptr<Varn::Projection> twin =
      GeodeticTwin(*opened.projection, opened.label, options.pluginDirectories);
  std::vector<std::unique_ptr<PixelMapping>> mappings;
  std::vector<const PixelMapping *> pixels;
  mappings.reserve(inputs.size());
  pixels.reserve(inputs.size());
  for (const InputInfo &input : inputs) {
    mappings.push_back(std::make_unique<PixelMapping>(
        *twin, options.inverse ? PixelMapping::ToLatitudeLongitude : PixelMapping::ToMap, grid,
        input.grid, options.input, input.projection.get()));
    pixels.push_back(mappings.back().get());
  }
  GeoTiffWriter::CheckLayout(settings);
  GeoTiffWriter writer(settings, errors);
  WriteTiles(options, pixels, inputs, writer, errors);
  writer.Commit();
}

}  // namespace varnwarp
