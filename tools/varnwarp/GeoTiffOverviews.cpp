/*
 * Gives a finished full-resolution GeoTIFF its overviews and works out the options for the copy
 * that becomes the output. OverviewSourceOptions shapes the temporary file before it is written;
 * once that file is closed, AddGeoTiffOverviews reopens it, picks the levels with OverviewFactors
 * and the resampling with OverviewResampling, and has BuildOverviewLevels compute them. It then
 * rewrites the plan's options, which carry the result to the later copy. GDAL's failures are read
 * from the shared GdalErrors, so the calling thread needs a GdalErrorScope on it.
 */
#include "GeoTiffOverviews.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <stdexcept>

#include <cpl_conv.h>
#include <cpl_string.h>
#include <gdal_priv.h>

#include "CreationOptions.h"

namespace varnwarp {

namespace {

// Upper case lets the key tests below ignore case: "compress=lzw" gives "COMPRESS". Without a '='
// the whole option is the key.
std::string KeyOf(const std::string &option) {
  std::string key = option.substr(0, option.find('='));
  // The cast to unsigned char is needed because toupper is undefined for negative values, which a
  // plain char may hold.
  for (char &c : key)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return key;
}

// The keys that choose the overviews' resampling: varnwarp's, not the GTiff driver's.
bool ResamplingKey(const std::string &key) {
  return key == "OVERVIEW_RESAMPLING" || key == "RESAMPLING";
}

// The keys of a compression, left out of the uncompressed temporary file.
bool CompressionKey(const std::string &key) {
  // The substring tests take in families of keys: "LEVEL" matches both ZLEVEL and ZSTD_LEVEL. A
  // rfind from position 0 matches a prefix and nothing later in the key.
  return key == "COMPRESS" || key == "PREDICTOR" || key == "JPEGTABLESMODE" ||
         key == "LZMA_PRESET" || key.find("LEVEL") != std::string::npos ||
         key.find("QUALITY") != std::string::npos || key.find("MAX_Z_ERROR") != std::string::npos ||
         key.rfind("WEBP_", 0) == 0 || key.rfind("JXL_", 0) == 0;
}

}  // namespace

void CheckOverviewsFormat(bool overviews, const OutputFormat &format) {
  // COG passes as well, since asking for what it has anyway does no harm.
  if (overviews && format.driver != "GTiff" && format.driver != "COG")
    throw std::runtime_error("--overviews is for a GTiff output (a COG has them always), not " +
                             format.driver);
}

std::vector<std::string> OverviewSourceOptions(const std::vector<std::string> &given) {
  std::vector<std::string> options;
  for (const std::string &option : given) {
    const std::string key = KeyOf(option);
    // Tiling and interleaving pass through here, so the overviews are computed on the blocks that
    // the output will have.
    if (!ResamplingKey(key) && !CompressionKey(key))
      options.push_back(option);
  }
  // Read once, right away: a compression would cost about as much as the rest.
  options.emplace_back("COMPRESS=NONE");
  return options;
}

std::string OverviewResampling(const std::vector<std::string> &creationOptions, Method method) {
  std::string name = CreationOptionValue(creationOptions, "OVERVIEW_RESAMPLING", "");
  // An empty value counts as not given and falls through to the next source. A name the user gave
  // is returned in its own case; the method's name is put in upper case.
  if (name.empty())
    name = CreationOptionValue(creationOptions, "RESAMPLING", "");
  if (!name.empty())
    return name;
  name = MethodName(method);
  for (char &c : name)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return name;
}

std::vector<int> OverviewFactors(long long width, long long height, int tile) {
  std::vector<int> factors;
  const long long largest = std::max(width, height);
  // With 1000 x 600 and tile 256: 1000 > 256 adds 2 (side 500), 500 > 256 adds 4 (side 250), and
  // 250 ends it, giving {2, 4}. A side that fits at once gives no factors. The bound on f keeps
  // the cast to int in range.
  for (long long f = 2, side = largest; side > tile && f <= (1LL << 30); f *= 2) {
    factors.push_back(static_cast<int>(f));
    side = (largest + f - 1) / f;
  }
  return factors;
}

bool BuildOverviewLevels(GDALDataset &dataset, const std::string &resampling,
                         std::vector<int> factors, const std::vector<std::string> &options) {
  // GDAL takes a count of zero as a request to delete the existing overviews, so it is not called.
  if (factors.empty())
    return true;
  const std::string threads = OutputThreads(options, "1");
  // Holds until the return, when the earlier setting comes back; true leaves a value that is
  // already set alone.
  const CPLConfigOptionSetter computed("GDAL_NUM_THREADS", threads.c_str(), true);
  return dataset.BuildOverviews(resampling.c_str(), static_cast<int>(factors.size()),
                                factors.data(), 0, nullptr, nullptr, nullptr) == CE_None;
}

void AddGeoTiffOverviews(const std::string &full, const OutputSettings &settings, Method method,
                         GdalErrors &errors, FormatPlan &plan) {
  const std::string what = "cannot write the overviews of [" + settings.path + "]";
  // Drops any older failure, which Failed and Describe would otherwise report as this step's.
  errors.Take();
  // Update mode puts the overviews inside the file; opened read-only, GDAL would write them to a
  // separate .ovr file.
  std::unique_ptr<GDALDataset> source(GDALDataset::FromHandle(
      GDALOpenEx(full.c_str(), GDAL_OF_RASTER | GDAL_OF_UPDATE, nullptr, nullptr, nullptr)));
  if (!source)
    throw std::runtime_error(errors.Describe(what));
  int blockWidth = 0, blockHeight = 0;
  source->GetRasterBand(1)->GetBlockSize(&blockWidth, &blockHeight);
  // Tiled as GeoTiffWriter makes it, unless --co TILED=NO.
  const bool tiled =
      CPLTestBool(CreationOptionValue(settings.creationOptions, "TILED", "YES").c_str()) != 0;
  // Copied to a string, because the pointer belongs to the dataset, which is closed before the
  // value is used.
  const char *layout = source->GetMetadataItem("INTERLEAVE", "IMAGE_STRUCTURE");
  const std::string interleave = layout != nullptr ? layout : "";
  // A strip is as wide as the image, so its size says nothing useful about where to stop; 256
  // stands in for it.
  const std::vector<int> factors = OverviewFactors(settings.grid.width, settings.grid.height,
                                                   tiled ? std::max(blockWidth, blockHeight) : 256);
  if (!BuildOverviewLevels(*source, OverviewResampling(settings.creationOptions, method), factors,
                           plan.options))
    throw std::runtime_error(errors.Describe(what));
  // Closing flushes what GDAL still holds, so a failed write may show up only now, in errors.
  source.reset();
  if (errors.Failed())
    throw std::runtime_error(errors.Describe(what));
  // The copy's layout: the temporary file's, then OUTPUT's options, which it was made from.
  CPLStringList options;
  if (tiled) {
    options.SetNameValue("TILED", "YES");
    options.SetNameValue("BLOCKXSIZE", std::to_string(blockWidth).c_str());
    options.SetNameValue("BLOCKYSIZE", std::to_string(blockHeight).c_str());
  }
  if (!interleave.empty() && settings.bands > 1)
    options.SetNameValue("INTERLEAVE", interleave.c_str());
  for (const std::string &option : plan.options) {
    const std::size_t equals = option.find('=');
    if (equals != std::string::npos && !ResamplingKey(KeyOf(option)))
      options.SetNameValue(option.substr(0, equals).c_str(), option.substr(equals + 1).c_str());
  }
  // Set after the loop so that no option of the user's can turn it off.
  options.SetNameValue("COPY_SRC_OVERVIEWS", "YES");
  plan.options.clear();
  for (int i = 0; i < options.size(); ++i)
    plan.options.emplace_back(options[i]);
}

}  // namespace varnwarp
