/*
 * Decides which GDAL driver writes the output and with which creation options, before anything is
 * written. ChooseOutputFormat runs first: it registers the drivers and settles the name, from -of
 * or from the file's extension. PlanOutput then refuses what the driver cannot hold, assembles the
 * options and asks LossReason whether they would change the values. The plan's lossy flag carries
 * that answer on to the check of the finished file. Doubtful choices go to the warning callback,
 * impossible ones throw.
 */
#include "OutputFormat.h"

#include <algorithm>
#include <stdexcept>

#include <cpl_conv.h>
#include <cpl_string.h>
#include <gdal_priv.h>

#include "CreationOptions.h"
#include "GeoTiffWriter.h"
#include "OutputPaths.h"
#include "ZarrBands.h"

namespace varnwarp {

namespace {

// A driver counts if it handles rasters and can either create a file directly or copy an existing
// dataset into one; read-only drivers are left out.
bool Writes(GDALDriver *driver) {
  return driver->GetMetadataItem(GDAL_DCAP_RASTER) != nullptr &&
         (driver->GetMetadataItem(GDAL_DCAP_CREATE) != nullptr ||
          driver->GetMetadataItem(GDAL_DCAP_CREATECOPY) != nullptr);
}

// Whether `driver` names files with `extension` (without its dot, any case).
bool Claims(GDALDriver *driver, const std::string &extension) {
  if (EQUAL(driver->GetDescription(), "Zarr") && EQUAL(extension.c_str(), "zarr"))
    return true;  // GDAL 3.6 lists no extension for Zarr
  const char *extensions = driver->GetMetadataItem(GDAL_DMD_EXTENSIONS);
  if (extensions == nullptr)
    return false;
  // The driver lists its extensions separated by spaces, and whole names are compared: with "tif
  // tiff", "TIF" matches and "ti" does not. The CPLStringList owns the split list and frees it.
  const CPLStringList names(CSLTokenizeString(extensions));
  for (int k = 0; k < names.size(); ++k) {
    if (EQUAL(names[k], extension.c_str()))
      return true;
  }
  return false;
}

// The writing drivers that claim `extension`, in GDAL's order.
std::vector<GDALDriver *> DriversFor(const std::string &extension) {
  // The order matters, because ChooseOutputFormat takes the first driver found when no -of is
  // given.
  std::vector<GDALDriver *> found;
  GDALDriverManager *drivers = GetGDALDriverManager();
  for (int i = 0; i < drivers->GetDriverCount(); ++i) {
    GDALDriver *driver = drivers->GetDriver(i);
    if (Writes(driver) && Claims(driver, extension))
      found.push_back(driver);
  }
  return found;
}

std::string Names(const std::vector<GDALDriver *> &drivers) {
  std::string names;
  for (GDALDriver *driver : drivers)
    names += (names.empty() ? "" : ", ") + std::string(driver->GetDescription());
  return names;
}

// Why a GeoTIFF's or COG's -co COMPRESS changes the values with these options, or "".
std::string TiffLossReason(const std::string &driver, const std::vector<std::string> &options) {
  // Without COMPRESS the value is empty, matches none of the tests below, and the result is "".
  const std::string compress = CreationOptionValue(options, "COMPRESS", "");
  const bool cog = EQUAL(driver.c_str(), "COG");
  if (EQUAL(compress.c_str(), "JPEG"))
    return "-co COMPRESS=JPEG is lossy";
  // The two drivers control WebP differently: COG by QUALITY, 75 unless given, GTiff by the switch
  // WEBP_LOSSLESS, off unless given. COMPRESS=WEBP alone is therefore lossy in both, and COG with
  // QUALITY=100 is not.
  if (EQUAL(compress.c_str(), "WEBP") &&
      !(cog ? CPLAtof(CreationOptionValue(options, "QUALITY", "75").c_str()) >= 100.0
            : CPLTestBool(CreationOptionValue(options, "WEBP_LOSSLESS", "NO").c_str())))
    return cog ? "-co COMPRESS=WEBP is lossy below -co QUALITY=100"
               : "-co COMPRESS=WEBP is lossy without -co WEBP_LOSSLESS=YES";
  // The prefix test also covers LERC_DEFLATE and LERC_ZSTD. With the default error of 0 they keep
  // the values exactly.
  if (STARTS_WITH_CI(compress.c_str(), "LERC") &&
      CPLAtof(CreationOptionValue(options, "MAX_Z_ERROR", "0").c_str()) > 0.0)
    return "-co COMPRESS=" + compress + " is lossy with -co MAX_Z_ERROR above 0";
  // Here the default is the lossless mode, so only an explicit NO counts as a loss.
  if (EQUAL(compress.c_str(), "JXL") &&
      !CPLTestBool(CreationOptionValue(options, "JXL_LOSSLESS", "YES").c_str()))
    return "-co COMPRESS=JXL is lossy with -co JXL_LOSSLESS=NO";
  return "";
}

// Why the format's compression changes the values with these options, or "".
std::string LossReason(const std::string &driver, const std::vector<std::string> &options) {
  // Takes the options as finally assembled, so varnwarp's own defaults count as well. A driver
  // without a case here gives "".
  if (EQUAL(driver.c_str(), "GTiff") || EQUAL(driver.c_str(), "COG"))
    return TiffLossReason(driver, options);
  if (EQUAL(driver.c_str(), "JPEG"))
    return "JPEG's compression is lossy";
  if (EQUAL(driver.c_str(), "WEBP") &&
      !CPLTestBool(CreationOptionValue(options, "LOSSLESS", "NO").c_str()))
    return "WEBP's compression is lossy without -co LOSSLESS=YES";
  if (EQUAL(driver.c_str(), "GPKG")) {
    // A Byte raster's tiles: AUTO is PNG where a tile has transparency and JPEG elsewhere.
    const std::string tiles = CreationOptionValue(options, "TILE_FORMAT", "");
    // The names are compared whole, so PNG itself is not caught by PNG_JPEG or PNG8. An unset
    // TILE_FORMAT matches none of them.
    for (const char *lossy : {"AUTO", "PNG_JPEG", "JPEG", "WEBP", "PNG8"})
      if (EQUAL(tiles.c_str(), lossy))
        return "GPKG's -co TILE_FORMAT=" + tiles +
               " is lossy (varnwarp's default for Byte tiles is TILE_FORMAT=PNG)";
  }
  if (EQUAL(driver.c_str(), "JP2OpenJPEG")) {
    // Both conditions must hold for a lossless file: QUALITY=100 with REVERSIBLE=NO is still
    // reported as lossy.
    const double quality = CPLAtof(CreationOptionValue(options, "QUALITY", "100").c_str());
    const bool reversible = CPLTestBool(CreationOptionValue(options, "REVERSIBLE", "YES").c_str());
    if (quality < 100.0 || !reversible)
      return "JPEG 2000 is lossy with -co QUALITY below 100 or REVERSIBLE=NO (varnwarp's default "
             "is lossless: QUALITY=100, REVERSIBLE=YES)";
  }
  return "";
}

// The band counts a format holds, where it holds only some: "" for any.
std::string BandCountRule(const std::string &driver, int bands, GDALDataType type) {
  // The text returned completes the sentence "the output has N bands, and the format holds ..." in
  // PlanOutput, so it has to read as a noun phrase.
  if (EQUAL(driver.c_str(), "PNG") && (bands < 1 || bands > 4))
    return "1 to 4 bands (grey, grey and alpha, RGB, RGBA)";
  if (EQUAL(driver.c_str(), "JPEG") && bands != 1 && bands != 3)
    return "1 or 3 bands";
  // GPKG's tiles hold 1 to 4 Byte bands, its gridded coverage one band of another type.
  if (EQUAL(driver.c_str(), "GPKG") && (type == GDT_Byte ? bands < 1 || bands > 4 : bands != 1))
    return "1 to 4 bands of Byte (grey, grey and alpha, RGB, RGBA) and one of its other types";
  return "";
}

}  // namespace

// An explicit -of wins over the extension, a missing extension means GeoTIFF, and otherwise the
// first writing driver that claims the extension is taken.
OutputFormat ChooseOutputFormat(const std::string &path, const std::string &given,
                                const FormatWarning &warn) {
  // Must come before any driver lookup, here or in PlanOutput, since an unregistered driver cannot
  // be found.
  GDALAllRegister();
  std::string directory, stem, extension;
  SplitPath(path, directory, stem, extension);
  // SplitPath leaves the dot on the extension, while GDAL's lists have none: ".tif" becomes "tif".
  if (!extension.empty())
    extension.erase(0, 1);
  const std::vector<GDALDriver *> claiming =
      extension.empty() ? std::vector<GDALDriver *>() : DriversFor(extension);
  OutputFormat format;
  if (!given.empty()) {
    GDALDriver *driver = GetGDALDriverManager()->GetDriverByName(given.c_str());
    if (driver == nullptr || !Writes(driver))
      throw std::runtime_error("-of " + given +
                               ": GDAL has no raster format of that name that it writes "
                               "(gdalinfo --formats lists them; those marked w or w+)");
    // GDAL looks names up in any case, so the driver's own spelling is stored: "-of gtiff" becomes
    // "GTiff", which the exact comparisons further on rely on.
    format.driver = driver->GetDescription();
    // Records that the user asked for this format by name, which PlanOutput takes as consent to
    // lossy compression.
    format.named = true;
    // Warns only when the extension belongs to other drivers and not to this one; an extension no
    // driver claims raises no doubt about the content.
    if (!claiming.empty() && std::find(claiming.begin(), claiming.end(), driver) == claiming.end())
      warn("-of " + format.driver + " is given, but [" + path + "]'s extension ." + extension +
           " is " + claiming.front()->GetDescription() + "'s: writing a " + format.driver +
           " file under that name");
  } else if (extension.empty()) {
    format.driver = "GTiff";
  } else if (claiming.empty()) {
    throw std::runtime_error("cannot tell the format of [" + path + "] from its extension ." +
                             extension +
                             ", which no GDAL format claims: give -of (-of GTiff for "
                             "a GeoTIFF)");
  } else {
    format.driver = claiming.front()->GetDescription();
    // GTiff and COG share an extension, and GTiff is the usual meaning of .tif, so exactly this
    // pair goes without a warning.
    const bool tiff = claiming.size() == 2 && format.driver == "GTiff" &&
                      EQUAL(claiming[1]->GetDescription(), "COG");
    if (claiming.size() > 1 && !tiff)
      warn("several GDAL formats claim the extension ." + extension + " of [" + path + "] (" +
           Names(claiming) + "): writing " + format.driver + "; give -of to choose");
  }
  // Tested after both ways of choosing, so that neither -of nor an extension can lead to a format
  // that leaves no file of its own.
  if (format.driver == "MEM")
    throw std::runtime_error(
        "-of MEM keeps the output in memory only, and varnwarp's ends with "
        "the run: give a format that writes a file");
  if (format.driver == "VRT")
    throw std::runtime_error("[" + path +
                             "] as a VRT would refer to the temporary GeoTIFF it is "
                             "made from, which goes at the end: give a format that holds the "
                             "values");
  format.directory = format.driver == "Zarr";
  return format;
}

// Runs through the refusals from options to type, path and band count, and builds the plan only
// once all have passed.
FormatPlan PlanOutput(const OutputFormat &format, const OutputSettings &settings,
                      const FormatWarning &warn) {
  CheckCreationOptions(settings.creationOptions, settings.dataType);
  GDALDriver *driver = GetGDALDriverManager()->GetDriverByName(format.driver.c_str());
  if (driver == nullptr)
    throw std::runtime_error("GDAL has no " + format.driver + " driver");
  const std::string what = "[" + settings.path + "] as " + format.driver;
  const GDALDataType type = static_cast<GDALDataType>(settings.dataType);
  // A driver that lists no types is given the benefit of the doubt. Otherwise the type's name must
  // be in the list as a whole word: "Byte UInt16" holds UInt16 but not Int16.
  const char *types = driver->GetMetadataItem(GDAL_DMD_CREATIONDATATYPES);
  // JPEG lists UInt16 for 12-bit JPEG, which holds 12 bits of it.
  const bool holdsType =
      EQUAL(format.driver.c_str(), "JPEG")
          ? type == GDT_Byte
          : types == nullptr ||
                CPLStringList(CSLTokenizeString(types)).FindString(GDALGetDataTypeName(type)) >= 0;
  if (!holdsType)
    throw std::runtime_error(
        what + ": the output's band type " + std::string(GDALGetDataTypeName(type)) +
        " (the input's values) is one " + format.driver + " does not hold" +
        (types != nullptr ? std::string(" (it holds ") +
                                (EQUAL(format.driver.c_str(), "JPEG") ? std::string("Byte")
                                                                      : std::string(types)) +
                                ")"
                          : std::string()) +
        "; write GTiff, netCDF or Zarr, which hold every type");
  if (format.driver == "netCDF" && IsVirtualPath(settings.path))
    throw std::runtime_error(what +
                             ": the netCDF library writes only local files, not GDAL's "
                             "virtual file systems; write a local path or another format");
  const std::string bandRule = BandCountRule(format.driver, settings.bands, type);
  if (!bandRule.empty())
    throw std::runtime_error(
        what + ": the output has " + std::to_string(settings.bands) + " bands" +
        (settings.alphaBand >= 0 ? " (its alpha band, the input's own or -dstalpha's, among them)"
                                 : "") +
        ", and " + format.driver + " holds " + bandRule);
  // A single band needs no such check, as there are no bands to bring together.
  if (format.driver == "Zarr" && settings.bands > 1) {
    const std::string refusal = ZarrBandsRefusal(settings);
    if (!refusal.empty())
      throw std::runtime_error(what + ": " + refusal);
  }
  FormatPlan plan;
  // For TIFF outputs SetOutputOptions supplies the whole option list; for the others a few
  // lossless defaults are followed by the user's options.
  if (format.driver == "GTiff" || format.driver == "COG") {
    CPLStringList options;
    SetOutputOptions(settings, options);
    for (int i = 0; i < options.size(); ++i)
      plan.options.push_back(options[i]);
  } else {
    if (format.driver == "JP2OpenJPEG")
      plan.options = {"QUALITY=100", "REVERSIBLE=YES"};
    // Only for Byte, since GPKG stores the other types as a gridded coverage rather than as image
    // tiles.
    if (format.driver == "GPKG" && settings.dataType == GDT_Byte)
      plan.options = {"TILE_FORMAT=PNG"};
    plan.options.insert(plan.options.end(), settings.creationOptions.begin(),
                        settings.creationOptions.end());
  }
  const std::string loss = LossReason(format.driver, plan.options);
  if (!loss.empty()) {
    // A GeoTIFF's compression is always the user's -co: asked for by name.
    const bool tiff = format.driver == "GTiff" || format.driver == "COG";
    // Writing to out.jpg without -of stops here, because the extension alone does not show that
    // the user accepts changed values. With -of JPEG, or with out.tif and -co COMPRESS=JPEG, it
    // only warns.
    if (!format.named && !tiff)
      throw std::runtime_error(what + ": " + loss + " and would change the values; give -of " +
                               format.driver +
                               " to accept that, or write a lossless format (.tif, .png)");
    warn(loss + ": the values of [" + settings.path +
         "] are not the warp's, and nodata pixels may no longer hold the nodata value");
    // Makes CheckWrittenOutput skip the comparison of pixel values; its other checks still apply.
    plan.lossy = true;
  }
  return plan;
}

}  // namespace varnwarp
