#include "CogOutput.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <cpl_string.h>
#include <gdal_priv.h>

namespace varnwarp {

namespace {

constexpr int kCogTile = 512;  // the COG driver's default block size

// GDAL's name for the overviews' resampling: the COG driver's OVERVIEW_RESAMPLING or
// RESAMPLING where --co gives one, as gdalwarp -of COG takes them, else the warp method's
// name in capitals (NEAREST, BILINEAR, CUBIC, LANCZOS, AVERAGE, MODE).
std::string OverviewResampling(const CPLStringList &given, Method method) {
  const char *named = given.FetchNameValue("OVERVIEW_RESAMPLING");
  if (named == nullptr)
    named = given.FetchNameValue("RESAMPLING");
  if (named != nullptr)
    return named;
  std::string name = MethodName(method);
  for (char &c : name)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return name;
}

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
  CPLStringList given;
  for (const std::string &option : settings.creationOptions)
    given.AddString(option.c_str());
  // Halved until a level fits in one tile (--co BLOCKSIZE's), as the COG driver makes them.
  const int tile = std::atoi(given.FetchNameValueDef("BLOCKSIZE", "0"));
  std::vector<int> factors;
  const long long largest = std::max(settings.grid.width, settings.grid.height);
  for (long long f = 2, side = largest; side > (tile > 0 ? tile : kCogTile); f *= 2) {
    factors.push_back(static_cast<int>(f));
    side = (largest + f - 1) / f;
  }
  if (!factors.empty() && source->BuildOverviews(OverviewResampling(given, method).c_str(),
                                                 static_cast<int>(factors.size()), factors.data(),
                                                 0, nullptr, nullptr, nullptr) != CE_None)
    throw std::runtime_error(errors.Describe(what + ": its overviews"));
  source.reset();
  if (errors.Failed())
    throw std::runtime_error(errors.Describe(what + ": its overviews"));
  plan.options.push_back(factors.empty() ? "OVERVIEWS=NONE" : "OVERVIEWS=FORCE_USE_EXISTING");
}

}  // namespace varnwarp
