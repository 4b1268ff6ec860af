#include "Warp.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>

#include <cpl_conv.h>
#include <cpl_string.h>
#include <gdal_priv.h>

#include "Angles.h"
#include "BandTypes.h"
#include "CogOutput.h"
#include "CompletedProjection.h"
#include "CopiedOutput.h"
#include "CreationOptions.h"
#include "EscapedText.h"
#include "GdalErrors.h"
#include "GeoTiffOverviews.h"
#include "GeoTiffWriter.h"
#include "GeodeticTwin.h"
#include "InputFiles.h"
#include "InputRaster.h"
#include "Messages.h"
#include "MosaicWarper.h"
#include "OutputCrs.h"
#include "OutputFormat.h"
#include "OutputPaths.h"
#include "PixelMapping.h"
#include "ProgressBar.h"
#include "PvlReader.h"
#include "PvlWriter.h"
#include "SameMap.h"
#include "StaleSidecars.h"
#include "ThreadCount.h"
#include "TileScheduler.h"
#include "UnreadKeywords.h"
#include "WarpSession.h"
#include "WorkDirectory.h"

namespace varnwarp {

namespace {

// The warp's own warnings quote outside text as given: escaped here, once.
void Warn(const std::string &message) {
  VarnTools::Messages("varnwarp").Warning(Varn::EscapedText(message));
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
  settings.nodataDeclared = session.HasNodata();
  for (int b = 0; session.NodataPerBand() && b < session.Bands(); ++b)
    settings.bandNodata.push_back(session.BandNodata(b));
  settings.alphaBand = session.AlphaBand();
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

// Data equal to the declared nodata value is written one step off it (PixelValues); each band
// where that happened is named with the count, the values and the remedy, never silently.
void ReportMovedData(const WarpSession &session, const GeoTiffWriter &writer,
                     const WarningSink &warn) {
  const WarpOptions &options = session.Options();
  const InputInfo &first = session.Inputs().front();
  const double nodata = writer.Settings().nodata;
  char value[40], near[40];
  std::snprintf(value, sizeof value, "%.17g", nodata);
  std::snprintf(near, sizeof near, "%.17g", writer.DataNearNodata());
  std::string origin;
  if (options.dstNodata.given)
    origin = "-dstnodata's value";
  else if (options.srcNodata.given && !options.srcNodata.none)
    origin = "-srcnodata's value";  // the output's nodata where -dstnodata is not given
  else if (std::find(first.hasNodata.begin(), first.hasNodata.end(), true) != first.hasNodata.end())
    origin = "the nodata value of [" + first.path + "]";
  else
    origin = std::string("varnwarp's default nodata for ") +
             GDALGetDataTypeName(static_cast<GDALDataType>(session.DataType())) + ", as [" +
             first.path + "] has none" + (options.srcNodata.none ? " under -srcnodata None" : "") +
             ", where gdalwarp would state no nodata";
  for (int b = 0; b < session.Bands(); ++b) {
    const long long count = writer.MovedOffNodata(b);
    if (count == 0)
      continue;
    if (session.NodataPerBand()) {  // a -dstnodata list: the band's own value
      std::snprintf(value, sizeof value, "%.17g", session.BandNodata(b));
      std::snprintf(near, sizeof near, "%.17g", writer.DataNearNodata(b));
    }
    warn("band " + std::to_string(b + 1) + ": " + std::to_string(count) +
         (count == 1 ? " pixel" : " pixels") + " of data equal to the nodata value " + value +
         (count == 1 ? " was" : " were") + " written as " + near +
         ", so as not to read as nodata; " + value + " is " + origin +
         "; give -dstnodata a value the data do not hold, or -dstnodata None for no nodata");
  }
}

// Whether the local file `file` lies inside the directory `directory` (links resolved).
bool Inside(const std::string &directory, const std::string &file) {
  if (IsVirtualPath(directory) || IsVirtualPath(file) || KindOf(directory) != PathKind::Directory)
    return false;
  char outer[PATH_MAX], inner[PATH_MAX];
  if (::realpath(directory.c_str(), outer) == nullptr || ::realpath(file.c_str(), inner) == nullptr)
    return false;
  const std::string prefix = std::string(outer) + "/";
  return std::string(inner).compare(0, prefix.size(), prefix) == 0;
}

// OUTPUT may not be one of the files the run reads (an input, the label, the cutline), under
// any name, nor one GDAL reads for them (a VRT's source, the archive of a /vsizip/ input, a
// file inside a Zarr store OUTPUT replaces): it would replace it, whatever --overwrite says, as
// gdalwarp refuses too. Nor, with --overwrite of an existing OUTPUT, may a sidecar of it that
// the run removes or replaces (StaleSidecars, its world files) be one of those files (an input
// that is the old output's overview file, a JPEG input's world file of OUTPUT's stem).
void CheckOutputIsNoInput(const WarpOptions &options) {
  const std::string &output = options.outputPath;
  auto refuse = [&output](const std::string &what) {
    throw std::runtime_error("OUTPUT [" + output + "] " + what +
                             ": varnwarp does not write over a file it reads, whatever "
                             "--overwrite says; give another OUTPUT");
  };
  auto isOutput = [&output](const std::string &file) {
    const std::string local = LocalFileUnder(file);
    return SameFile(output, file) ||
           (!local.empty() && (SameFile(output, local) || Inside(output, local)));
  };
  std::vector<std::string> sidecars;
  if (options.overwrite && KindOf(output) != PathKind::None)
    sidecars = SidecarsAnOverwriteReplaces(output);
  auto checkSidecars = [&](const std::string &file, const std::string &named) {
    for (const std::string &sidecar : sidecars) {
      if (!SameFile(sidecar, file))
        continue;
      std::string reason = "has a sidecar [";
      reason.append(sidecar)
          .append("], which --overwrite removes or replaces, that ")
          .append(named);
      refuse(reason);
    }
  };
  auto check = [&](const std::string &path, const char *what, unsigned openFlags) {
    if (SameFile(output, path))
      refuse((output == path ? "is " : "is the same file as ") + std::string(what) + " [" + path +
             "]");
    if (openFlags == 0) {
      if (isOutput(path))
        refuse(std::string("is a file ") + what + " [" + path + "] reads");
      checkSidecars(path, std::string("is ") + what + " [" + path + "]");
      return;
    }
    const std::string reads = std::string(what) + " [" + path + "] reads";
    for (const std::string &file : FilesRead(path, openFlags)) {
      std::string read = reads;
      if (file != path)
        read.append(" ([").append(file).append("])");
      if (isOutput(file))
        refuse("is a file " + read);
      checkSidecars(file, read);
    }
  };
  for (const std::string &input : options.inputPaths)
    check(input, options.inputPaths.size() > 1 ? "an input" : "the input", GDAL_OF_RASTER);
  if (!options.label.empty())
    check(options.label, "the label", 0);
  if (!options.cutlinePath.empty())
    check(options.cutlinePath, "the -cutline file", GDAL_OF_VECTOR);
}

}  // namespace

void RunWarp(const WarpOptions &options) {
  RunWarp(options, Warn);
}

void RunWarp(const WarpOptions &options, const WarningSink &warn) {
  CheckOutputIsNoInput(options);
  const OutputFormat format =
      ChooseOutputFormat(options.outputPath, options.formatGiven ? options.outputFormat : "", warn);
  CheckOutputPlace(options.outputPath, format, options.overwrite);
  CheckOverviewsFormat(options.overviews, format);
  WarpOptions chosen = options;
  chosen.oneNodataFormat = format.HoldsNodataPerBand() ? "" : format.driver;
  WarpSession session(chosen, warn);
  const GdalErrorScope scope(session.Errors());
  CheckSize(options, session.OutputGrid());
  const OutputSettings settings = OutputFor(session);
  FormatPlan plan = PlanOutput(format, settings, warn);
  const bool tiffOverviews = format.Direct() && options.overviews;
  if (format.Direct() && !tiffOverviews) {
    GeoTiffWriter::CheckLayout(settings);
    GeoTiffWriter writer(settings, session.Errors());
    WriteTiles(options, session.Mappings(), session.Inputs(), session.CutlineOnGrid(), writer,
               session.Errors());
    writer.Commit();
    ReportMovedData(session, writer, warn);
    return;
  }
  // Every other format, and a GTiff with overviews, is copied by GDAL from a finished GeoTIFF,
  // made first in a private directory beside OUTPUT.
  const WorkDirectory work(options.outputPath);
  const OutputSettings full = FullResolutionSettings(settings, work, tiffOverviews);
  GeoTiffWriter::CheckLayout(full);
  GeoTiffWriter writer(full, session.Errors());
  WriteTiles(options, session.Mappings(), session.Inputs(), session.CutlineOnGrid(), writer,
             session.Errors());
  const std::string source = writer.Finish();
  ReportMovedData(session, writer, warn);
  if (format.driver == "COG")
    AddCogOverviews(source, settings, options.method, session.Errors(), plan);
  else if (tiffOverviews)
    AddGeoTiffOverviews(source, settings, options.method, session.Errors(), plan);
  WriteCopy(source, settings, format, plan, work, session.Errors(), warn);
}

}  // namespace varnwarp
