#include "Warp.h"

#include <sys/stat.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <stdexcept>

#include <cpl_conv.h>
#include <cpl_string.h>
#include <gdal_priv.h>

#include "Angles.h"
#include "BandTypes.h"
#include "CogOutput.h"
#include "CompletedProjection.h"
#include "CreationOptions.h"
#include "EscapedText.h"
#include "GdalErrors.h"
#include "GeoTiffWriter.h"
#include "GeodeticTwin.h"
#include "InputRaster.h"
#include "Messages.h"
#include "MosaicWarper.h"
#include "OutputCrs.h"
#include "PixelMapping.h"
#include "ProgressBar.h"
#include "PvlReader.h"
#include "PvlWriter.h"
#include "SameMap.h"
#include "ThreadCount.h"
#include "TileScheduler.h"
#include "UnreadKeywords.h"
#include "WarpSession.h"

namespace varnwarp {

namespace {

// The warp's own warnings quote outside text as given: escaped here, once.
void Warn(const std::string &message) {
  VarnTools::Messages("varnwarp").Warning(Varn::EscapedText(message));
}

bool Exists(const std::string &path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

// What varnwarp writes: the session's grid, bands, type, nodata and CRS, as the options say.
OutputSettings OutputFor(const WarpSession &session) {
  const WarpOptions &options = session.Options();
  OutputSettings settings;
  settings.path = options.outputPath;
  settings.grid = session.OutputGrid();
  settings.bands = session.Bands();
  settings.dataType = session.DataType();
  settings.nodata = session.Nodata();
  settings.crsWkt = session.CrsWkt();
  settings.metadata = session.Metadata();
  if (!options.inverse)  // the map's own label, which the GeoTIFF keys cannot always carry
    settings.labelText = Varn::PvlWriter::ToString(session.Label());
  CheckCreationOptions(options.creationOptions, settings.dataType);
  settings.creationOptions = options.creationOptions;
  settings.threads = Varn::ResolveThreads(options.threads);
  settings.overwrite = options.overwrite;
  return settings;
}

// The GDAL driver other than GTiff that writes files named with OUTPUT's extension, or "".
std::string OtherFormatOf(const std::string &path) {
  const std::string extension = CPLGetExtension(path.c_str());
  if (extension.empty() || EQUAL(extension.c_str(), "tif") || EQUAL(extension.c_str(), "tiff"))
    return "";
  GDALDriverManager *drivers = GetGDALDriverManager();
  for (int i = 0; i < drivers->GetDriverCount(); ++i) {
    GDALDriver *driver = drivers->GetDriver(i);
    const char *extensions = driver->GetMetadataItem(GDAL_DMD_EXTENSIONS);
    const bool writes = driver->GetMetadataItem(GDAL_DCAP_CREATE) != nullptr ||
                        driver->GetMetadataItem(GDAL_DCAP_CREATECOPY) != nullptr;
    if (extensions == nullptr || !writes || driver->GetMetadataItem(GDAL_DCAP_RASTER) == nullptr)
      continue;
    const CPLStringList names(CSLTokenizeString(extensions));
    for (int k = 0; k < names.size(); ++k) {
      if (EQUAL(names[k], extension.c_str()))
        return driver->GetDescription();
    }
  }
  return "";
}

// varnwarp writes GeoTIFF only: an OUTPUT named for another format is refused, or with
// -of GTiff written as asked with gdalwarp's warning, never a TIFF under another name silently.
void CheckOutputName(const WarpOptions &options) {
  GDALAllRegister();
  const std::string other = OtherFormatOf(options.outputPath);
  if (other.empty())
    return;
  const std::string extension = CPLGetExtension(options.outputPath.c_str());
  if (!options.formatGiven)
    throw std::runtime_error("[" + options.outputPath + "] is named as a " + other + " file (." +
                             extension +
                             "), but varnwarp writes GeoTIFF only: name it .tif, or give "
                             "-of GTiff to write a GeoTIFF under that name");
  Warn("-of GTiff is given, but [" + options.outputPath + "]'s extension ." + extension + " is " +
       other + "'s: writing a GeoTIFF under that name");
}

// An output past kLargeOutputPixels is the user's decision: --allow-large.
void CheckSize(const WarpOptions &options, const Grid &grid) {
  const double pixels = static_cast<double>(grid.width) * static_cast<double>(grid.height);
  if (pixels > kLargeOutputPixels && !options.allowLarge) {
    // The count whole (below 2^62 for sizes of at most 2^31 - 1), so that a count just past
    // the bound does not read as the bound itself.
    char text[300];
    std::snprintf(text, sizeof text,
                  "the output would be %lld x %lld = %lld pixels, more than %.0e; give "
                  "--allow-large to write an output that size",
                  grid.width, grid.height, grid.width * grid.height, kLargeOutputPixels);
    throw std::runtime_error(text);
  }
}

// Warps the grid tile by tile on the threads into the writer; tiles fill whole blocks of
// the file, of at least 64 Ki pixels.
void WriteTiles(const WarpOptions &options, const std::vector<const PixelMapping *> &pixels,
                const std::vector<InputInfo> &inputs, const Cutline *cutline, GeoTiffWriter &writer,
                GdalErrors &errors) {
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
        return [scope, warper, values, cutline, &grid, &writer](const Tile &tile,
                                                                std::vector<unsigned char> &bytes) {
          warper->Warp(tile, *values);
          if (cutline != nullptr)
            cutline->Mask(grid, tile, *values);
          writer.Prepare(tile, *values, bytes);
        };
      },
      [&](const Tile &tile, const std::vector<unsigned char> &bytes) { writer.Write(tile, bytes); },
      [&](long long done, long long total) { bar.Update(done, total); });
  bar.Finish();
}

}  // namespace

void RunWarp(const WarpOptions &options) {
  if (!options.overwrite && Exists(options.outputPath))
    throw std::runtime_error("[" + options.outputPath + "] exists (use --overwrite)");
  CheckOutputName(options);
  WarpSession session(options, Warn);
  const GdalErrorScope scope(session.Errors());
  CheckSize(options, session.OutputGrid());
  const OutputSettings settings = OutputFor(session);
  // A COG is copied by GDAL from a finished GeoTIFF with its overviews, made first.
  const bool cog = options.outputFormat == "COG";
  OutputSettings full = settings;
  if (cog)
    full.creationOptions = CogSourceOptions();
  GeoTiffWriter::CheckLayout(full);
  GeoTiffWriter writer(full, session.Errors());
  WriteTiles(options, session.Mappings(), session.Inputs(), session.CutlineOnGrid(), writer,
             session.Errors());
  if (cog)
    WriteCog(writer.Finish(), settings, options.method, session.Errors());
  else
    writer.Commit();
}

}  // namespace varnwarp
