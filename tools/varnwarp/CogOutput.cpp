#include "CogOutput.h"

#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gdal_priv.h>

#include "CreationOptions.h"
#include "GeoTiffOverviews.h"

namespace varnwarp {

namespace {

constexpr int kCogTile = 512;  // the COG driver's default block size

}  // namespace

std::vector<std::string> CogSourceOptions() {
  // Tiles of the COG's size, uncompressed: the file is read once, right away, and a
  // compression would cost about as much as the rest of the COG; meanwhile it takes the
  // output's full size on disk.
  return {"TILED=YES", "BLOCKXSIZE=512", "BLOCKYSIZE=512", "COMPRESS=NONE"};
}

void AddCogOverviews(const std::string &full, const OutputSettings &settings, Method method,
                     GdalErrors &errors, FormatPlan &plan) {
  const std::string what = "cannot write [" + settings.path + "] as a COG";
  errors.Take();
  std::unique_ptr<GDALDataset> source(GDALDataset::FromHandle(
      GDALOpenEx(full.c_str(), GDAL_OF_RASTER | GDAL_OF_UPDATE, nullptr, nullptr, nullptr)));
  if (!source)
    throw std::runtime_error(errors.Describe(what));
  // Halved until a level fits in one tile (--co BLOCKSIZE's), as the COG driver makes them.
  const int tile =
      std::atoi(CreationOptionValue(settings.creationOptions, "BLOCKSIZE", "0").c_str());
  const std::vector<int> factors =
      OverviewFactors(settings.grid.width, settings.grid.height, tile > 0 ? tile : kCogTile);
  if (!BuildOverviewLevels(*source, OverviewResampling(settings.creationOptions, method), factors,
                           plan.options))
    throw std::runtime_error(errors.Describe(what + ": its overviews"));
  source.reset();
  if (errors.Failed())
    throw std::runtime_error(errors.Describe(what + ": its overviews"));
  plan.options.push_back(factors.empty() ? "OVERVIEWS=NONE" : "OVERVIEWS=FORCE_USE_EXISTING");
}

}  // namespace varnwarp
