#include "CogOutput.h"

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <vector>

#include <cpl_string.h>
#include <gdal_priv.h>

#include "TemporaryOutput.h"

namespace varnwarp {

namespace {

constexpr int kCogTile = 512;  // the COG driver's default block size

// GDAL's name for the overviews' resampling by a warp method.
const char *OverviewResampling(Method method) {
  switch (method) {
    case Method::Nearest:
      return "NEAREST";
    case Method::Bilinear:
      return "BILINEAR";
    case Method::Cubic:
      return "CUBIC";
    case Method::Lanczos:
      return "LANCZOS";
    case Method::Average:
      return "AVERAGE";
    case Method::Mode:
      return "MODE";
  }
  return "NEAREST";
}

}  // namespace

std::vector<std::string> CogSourceOptions() {
  // Tiles of the COG's size, uncompressed: the file is read once, right away, and a
  // compression would cost about as much as the rest of the COG; meanwhile it takes the
  // output's full size on disk.
  return {"TILED=YES", "BLOCKXSIZE=512", "BLOCKYSIZE=512", "COMPRESS=NONE"};
}

void WriteCog(const std::string &full, const OutputSettings &settings, Method method,
              GdalErrors &errors) {
  const std::string what = "cannot write [" + settings.path + "] as a COG";
  errors.Take();
  std::unique_ptr<GDALDataset> source(GDALDataset::FromHandle(
      GDALOpenEx(full.c_str(), GDAL_OF_RASTER | GDAL_OF_UPDATE, nullptr, nullptr, nullptr)));
  if (!source)
    throw std::runtime_error(errors.Describe(what));
  // Halved until a level fits in one tile, as the COG driver makes them.
  std::vector<int> factors;
  const long long largest = std::max(settings.grid.width, settings.grid.height);
  for (long long f = 2, side = largest; side > kCogTile; f *= 2) {
    factors.push_back(static_cast<int>(f));
    side = (largest + f - 1) / f;
  }
  if (!factors.empty() &&
      source->BuildOverviews(OverviewResampling(method), static_cast<int>(factors.size()),
                             factors.data(), 0, nullptr, nullptr, nullptr) != CE_None)
    throw std::runtime_error(errors.Describe(what + ": its overviews"));
  GDALDriver *driver = GetGDALDriverManager()->GetDriverByName("COG");
  if (driver == nullptr)
    throw std::runtime_error("GDAL has no COG driver");
  CPLStringList options;
  SetOutputOptions(settings, options);
  options.SetNameValue("OVERVIEWS", factors.empty() ? "NONE" : "FORCE_USE_EXISTING");
  TemporaryOutput output(settings.path);
  GDALDataset *copy = driver->CreateCopy(output.Name().c_str(), source.get(), FALSE, options.List(),
                                         nullptr, nullptr);
  if (copy == nullptr)
    throw std::runtime_error(errors.Describe(what));
  GDALClose(GDALDataset::ToHandle(copy));
  if (errors.Failed())
    throw std::runtime_error(errors.Describe(what));
  source.reset();
  output.Commit(settings.overwrite);
}

}  // namespace varnwarp
