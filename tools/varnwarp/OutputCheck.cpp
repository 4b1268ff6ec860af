/*
 * Reopens a raster that has just been written and compares it with the settings and with the
 * GeoTIFF it was copied from. CheckWrittenOutput runs the checks in turn: bands first, then
 * georeferencing, then the pixel values, then the label and the kept metadata. The first three
 * throw at the first mismatch, while the last two only call the warning callback. Size and band
 * count have to be settled first, because the pixel comparison walks both files with the
 * dimensions of the output alone.
 */
#include "OutputCheck.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

#include <cpl_conv.h>
#include <cpl_string.h>
#include <gdal_priv.h>
#include <ogr_spatialref.h>

#include "CreationOptions.h"
#include "KeptMetadata.h"
#include "OutputCrs.h"
#include "ZarrBands.h"

namespace varnwarp {

namespace {

// A GeoTIFF opened read-only with GDAL's open options `openOptions`.
std::unique_ptr<GDALDataset> OpenTiff(const std::string &path, const char *const *openOptions) {
  // A failed open gives an empty pointer rather than an exception; the caller tests for it and
  // adds GDAL's error text.
  return std::unique_ptr<GDALDataset>(GDALDataset::FromHandle(
      GDALOpenEx(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY, nullptr, openOptions, nullptr)));
}

// NaN is unequal to itself under ==, so a pair of NaNs needs its own test; == already takes -0 and
// 0 as equal.
bool SameValue(double a, double b) {
  return a == b || (std::isnan(a) && std::isnan(b));
}

// Seventeen significant digits identify a double uniquely, so two values that differ also print
// differently in a message: 0.1 comes out as 0.10000000000000001. The longest such text, with
// sign, point and exponent, is 24 characters and fits the buffer.
std::string Number(double value) {
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

// The same map on the same ellipsoid, whatever the names (a format that writes ESRI's WKT
// renames the datum): the same PROJ string.
bool SameMap(const OGRSpatialReference &a, const OGRSpatialReference &b) {
  // If the first export fails, the second is not tried and its pointer stays null, which CPLFree
  // accepts. An empty PROJ string is no match, since two CRSs that PROJ strings cannot express
  // would otherwise count as the same map.
  char *one = nullptr, *two = nullptr;
  const bool same = a.exportToProj4(&one) == OGRERR_NONE && b.exportToProj4(&two) == OGRERR_NONE &&
                    one != nullptr && two != nullptr && *one != '\0' && std::strcmp(one, two) == 0;
  CPLFree(one);
  CPLFree(two);
  return same;
}

// Compares the six geotransform coefficients with the grid's, then accepts the CRS if any one of
// three comparisons holds.
void CheckGeoreferencing(GDALDataset &out, GDALDataset &source, const OutputSettings &settings,
                         const std::string &what) {
  double gt[6] = {}, expected[6] = {};
  settings.grid.GeoTransform(expected);
  if (out.GetGeoTransform(gt) != CE_None)
    throw std::runtime_error(what + " would lose the geotransform");
  // The tolerance scales with the smaller pixel side, so it means the same in degrees and in
  // metres: pixels of 100 m by 100 m allow 1e-7 m. The absolute values matter because the row step
  // of a north-up raster is negative.
  const double pixel = std::min(std::fabs(expected[1]), std::fabs(expected[5]));
  for (int k = 0; k < 6; ++k) {
    // Written as a negated <= so that a NaN coefficient, for which every comparison is false, is
    // refused too.
    if (!(std::fabs(gt[k] - expected[k]) <= 1e-9 * pixel))
      throw std::runtime_error(what + " would move the geotransform: coefficient " +
                               std::to_string(k) + " reads back as " + Number(gt[k]) + ", not " +
                               Number(expected[k]));
  }
  const OGRSpatialReference *srs = out.GetSpatialRef();
  if (srs == nullptr)
    throw std::runtime_error(what + " would lose the CRS");
  OGRSpatialReference ours;
  ours.importFromWkt(settings.crsWkt.c_str());
  // The axis mapping says in which order the data hold x and y, not which CRS they are in, and
  // drivers may set it differently on reading; without this option equal CRSs could compare as
  // different.
  const char *const criteria[] = {"IGNORE_DATA_AXIS_TO_SRS_AXIS_MAPPING=YES", nullptr};
  const OGRSpatialReference *tiff = source.GetSpatialRef();
  // The tests go from our own WKT to the GeoTIFF's reading of it, which may already have lost what
  // GeoTIFF keys cannot carry, and last to the PROJ strings, which ignore names.
  if (!srs->IsSame(&ours, criteria) && !(tiff != nullptr && srs->IsSame(tiff, criteria)) &&
      !SameMap(*srs, ours))
    throw std::runtime_error(what + " would change the CRS: it reads back as [" +
                             std::string(srs->GetName() != nullptr ? srs->GetName() : "") + "]");
}

// Holds each band's type, nodata value, scale and offset to the settings, after the raster's size
// and band count.
void CheckBands(GDALDataset &out, const OutputSettings &settings, const std::string &what) {
  // Once the count matches, GetRasterBand below has a band for every number from 1 to
  // settings.bands.
  if (out.GetRasterXSize() != settings.grid.width || out.GetRasterYSize() != settings.grid.height ||
      out.GetRasterCount() != settings.bands)
    throw std::runtime_error(
        what + " would read back as " + std::to_string(out.GetRasterCount()) + " bands of " +
        std::to_string(out.GetRasterXSize()) + " x " + std::to_string(out.GetRasterYSize()) +
        " pixels, not " + std::to_string(settings.bands) + " of " +
        std::to_string(settings.grid.width) + " x " + std::to_string(settings.grid.height));
  const GDALDataType type = static_cast<GDALDataType>(settings.dataType);
  for (int b = 1; b <= settings.bands; ++b) {
    GDALRasterBand *band = out.GetRasterBand(b);
    if (band->GetRasterDataType() != type)
      throw std::runtime_error(what + " would store band " + std::to_string(b) + " as " +
                               GDALGetDataTypeName(band->GetRasterDataType()) + ", not " +
                               GDALGetDataTypeName(type));
    int has = 0;
    const double nodata = band->GetNoDataValue(&has);
    // GDAL numbers bands from 1 and the vectors from 0, so band 1 takes bandNodata[0]. An empty
    // vector means the single value settings.nodata serves all bands.
    const double want = settings.bandNodata.empty()
                            ? settings.nodata
                            : settings.bandNodata[static_cast<std::size_t>(b - 1)];
    const std::string which = settings.bandNodata.empty() ? "" : " of band " + std::to_string(b);
    // The alpha band's nodata is the file's where it holds one for all bands, else none: its
    // 0 is what marks the pixels without data.
    const bool stated = settings.nodataDeclared && b - 1 != settings.alphaBand;
    // The remedy, for one nodata value for all bands: the value the format states in its place
    // (GPKG's gridded coverage states -32768 for Int16 whatever it is given), or none.
    const bool one = settings.bandNodata.empty();
    // A lost value and a changed one are separate errors because their remedies differ: here there
    // is no value read back that could be suggested.
    if (stated && !has) {
      std::string message = what;
      message.append(" would lose the nodata value ").append(Number(want)).append(which);
      if (one)
        message.append(" (give -dstnodata another value, or None for no nodata)");
      throw std::runtime_error(message);
    }
    if (stated && !SameValue(nodata, want)) {
      std::string message = what;
      message.append(" would change the nodata value ").append(Number(want)).append(which);
      message.append(" to ").append(Number(nodata));
      // Only a finite value is offered as the new -dstnodata. If 0 was wanted and -32768 reads
      // back, the message suggests -dstnodata -32768. With per-band values no single option value
      // would suit, so the hint is left out.
      if (one && std::isfinite(nodata))
        message.append(" (give -dstnodata ")
            .append(Number(nodata))
            .append(", the value it keeps, or None for no nodata)");
      throw std::runtime_error(message);
    }
    // A nodata value that nobody declared would make readers drop valid pixels that happen to hold
    // it.
    if (!settings.nodataDeclared && has)
      throw std::runtime_error(what + " would state the nodata value " + Number(nodata) +
                               " on band " + std::to_string(b) + ", where the output has none");
    // The kept metadata may cover fewer bands than the output has; a band beyond its end has no
    // scale or offset to compare.
    if (static_cast<std::size_t>(b) > settings.metadata.bands.size())
      continue;
    const KeptBand &kept = settings.metadata.bands[static_cast<std::size_t>(b - 1)];
    int hasScale = 0, hasOffset = 0;
    const double scale = band->GetScale(&hasScale), offset = band->GetOffset(&hasOffset);
    // A scale of 1 or an offset of 0 changes no value, so a format may drop it. Any other must be
    // both present and exactly equal.
    if ((kept.hasScale && kept.scale != 1.0 && !(hasScale && scale == kept.scale)) ||
        (kept.hasOffset && kept.offset != 0.0 && !(hasOffset && offset == kept.offset)))
      throw std::runtime_error(what + " would lose band " + std::to_string(b) +
                               "'s scale and offset, which say what its values mean");
  }
}

}  // namespace

// Walks the bands in windows aligned to the output's blocks, comparing raw bytes first and decoded
// values only where the bytes disagree. It stops at the first difference.
std::string FirstDifferentValue(GDALDataset &out, GDALDataset &source, int bands, int bandType,
                                long long windowBytes) {
  const long long width = out.GetRasterXSize(), height = out.GetRasterYSize();
  if (bands < 1 || width < 1 || height < 1)
    return "";
  const GDALDataType type = static_cast<GDALDataType>(bandType);
  const long long size = std::max(1, GDALGetDataTypeSizeBytes(type));
  int blockWidth = 0, blockHeight = 0;
  out.GetRasterBand(1)->GetBlockSize(&blockWidth, &blockHeight);
  // Blocks larger than the raster are cut to its size, so the memory estimate counts only pixels
  // that exist.
  const long long bw = std::min<long long>(width, std::max(1, blockWidth));
  const long long bh = std::min<long long>(height, std::max(1, blockHeight));
  // As many block columns as fit in windowBytes, then as many rows of them.
  const long long windowWidth =
      std::min(width, std::max<long long>(1, windowBytes / (bw * bh * size)) * bw);
  // For a 10000 x 10000 Float32 raster with 256 x 256 blocks and 16 MB, 64 blocks of 262144 bytes
  // fit, which is wider than the raster, so the width is 10000. One row of blocks then takes
  // 10240000 bytes, only one fits, and the window is 10000 x 256. The inner max keeps at least one
  // block when even that exceeds windowBytes.
  const long long windowHeight =
      std::min(height, std::max<long long>(1, windowBytes / (windowWidth * bh * size)) * bh);
  std::vector<unsigned char> a, b;
  std::vector<double> x, y;
  // The buffer has the same size as the region read, so GDAL does not resample, and zero spacings
  // mean tightly packed pixels, as the byte comparison expects.
  auto read = [](GDALDataset &dataset, int band, long long x0, long long y0, int w, int h,
                 void *into, GDALDataType as) {
    return dataset.GetRasterBand(band)->RasterIO(GF_Read, static_cast<int>(x0),
                                                 static_cast<int>(y0), w, h, into, w, h, as, 0, 0,
                                                 nullptr) == CE_None;
  };
  for (int band = 1; band <= bands; ++band) {
    for (long long y0 = 0; y0 < height; y0 += windowHeight) {
      for (long long x0 = 0; x0 < width; x0 += windowWidth) {
        // The last window in a row or column is cut at the raster's edge, so the buffers are
        // resized for each window.
        const int w = static_cast<int>(std::min(windowWidth, width - x0));
        const int h = static_cast<int>(std::min(windowHeight, height - y0));
        const std::size_t count = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
        a.resize(count * static_cast<std::size_t>(size));
        b.resize(a.size());
        if (!read(out, band, x0, y0, w, h, a.data(), type) ||
            !read(source, band, x0, y0, w, h, b.data(), type))
          return "it cannot be read back";
        // Equal bytes in the same type are equal values, NaNs included, so a faithful copy never
        // reaches the slower conversion.
        if (std::memcmp(a.data(), b.data(), a.size()) == 0)
          continue;
        x.resize(count);
        y.resize(count);
        // Different bytes need not be different values: 0 and -0, or two NaNs with different bits.
        // Both sides become doubles so that SameValue can decide.
        GDALCopyWords64(a.data(), type, static_cast<int>(size), x.data(), GDT_Float64,
                        sizeof(double), static_cast<GPtrDiff_t>(count));
        GDALCopyWords64(b.data(), type, static_cast<int>(size), y.data(), GDT_Float64,
                        sizeof(double), static_cast<GPtrDiff_t>(count));
        for (std::size_t i = 0; i < count; ++i) {
          if (!SameValue(x[i], y[i]))
            return "band " + std::to_string(band) + " pixel (" +
                   std::to_string(x0 + static_cast<long long>(i % static_cast<std::size_t>(w))) +
                   ", " +
                   std::to_string(y0 + static_cast<long long>(i / static_cast<std::size_t>(w))) +
                   ") reads back as " + Number(x[i]) + ", not " + Number(y[i]);
        }
      }
    }
  }
  return "";
}

namespace {

// The kept metadata that does not read back the same, as a list of what it is.
std::string LostMetadata(const KeptMetadata &back, const KeptMetadata &kept, bool netcdf) {
  // Each kind of loss is noted once, however many bands or items suffer it, so the warning stays
  // one short list.
  std::vector<std::string> lost;
  auto note = [&lost](const std::string &what) {
    if (std::find(lost.begin(), lost.end(), what) == lost.end())
      lost.push_back(what);
  };
  // An item survives only if its value is unchanged as well as its name. In netCDF it may come
  // back as a global attribute, with or without a GDAL_ prefix, and either spelling counts as
  // kept.
  for (const auto &item : kept.dataset) {
    const auto found = std::find_if(back.dataset.begin(), back.dataset.end(), [&](const auto &b) {
      return (b.first == item.first || (netcdf && (b.first == "NC_GLOBAL#" + item.first ||
                                                   b.first == "NC_GLOBAL#GDAL_" + item.first))) &&
             b.second == item.second;
    });
    if (found == back.dataset.end())
      note("the dataset's metadata items");
  }
  for (std::size_t i = 0; i < kept.bands.size() && i < back.bands.size(); ++i) {
    const KeptBand &k = kept.bands[i], &b = back.bands[i];
    // Here and below, a field that is empty in the input is not compared: something the format
    // adds by itself is not a loss.
    if (!k.description.empty() && b.description != k.description)
      note("band descriptions");
    if (!k.unitType.empty() && b.unitType != k.unitType)
      note("unit types");
    if (!k.colorTable.empty() && b.colorTable != k.colorTable)
      note("colour tables");
    // Grey is what a band without one means.
    const auto meaning = [](int c) { return c == GCI_GrayIndex ? GCI_Undefined : c; };
    if (meaning(b.colorInterpretation) != meaning(k.colorInterpretation))
      note("colour interpretations");
    if (!k.categories.empty() && b.categories != k.categories)
      note("category names");
    for (const auto &item : k.items) {
      // Items match as whole name and value pairs; extra ones in the output are ignored.
      if (std::find(b.items.begin(), b.items.end(), item) == b.items.end())
        note("the bands' metadata items");
    }
  }
  std::string text;
  // Joins the list as English: one entry stands alone, two give "a and b", three give "a, b and
  // c". The first entry is tested before the last, so a single one gets no "and".
  for (std::size_t i = 0; i < lost.size(); ++i)
    text += (i == 0 ? "" : i + 1 == lost.size() ? " and " : ", ") + lost[i];
  return text;
}

}  // namespace

std::string LabelItemOf(const OutputFormat &format, const char *item) {
  return format.driver == "netCDF" ? std::string("NC_GLOBAL#") + item : std::string(item);
}

void CheckWrittenOutput(const std::string &written, const std::string &sourcePath,
                        const OutputSettings &settings, const OutputFormat &format,
                        const FormatPlan &plan, GdalErrors &errors, const FormatWarning &warn) {
  const std::string what = "[" + settings.path + "] as " + format.driver;
  errors.Take();
  // A GeoTIFF is decoded on the threads its compression had (NUM_THREADS).
  CPLStringList openOptions;
  // For other formats, or where no thread count is set, the option list stays empty and the plain
  // OpenRaster is used.
  if (format.driver == "GTiff" || format.driver == "COG") {
    const std::string threads = OutputThreads(plan.options, "");
    if (!threads.empty())
      openOptions.SetNameValue("NUM_THREADS", threads.c_str());
  }
  std::unique_ptr<GDALDataset> out =
      openOptions.empty() ? OpenRaster(written) : OpenTiff(written, openOptions.List());
  if (!out)
    throw std::runtime_error(errors.Describe(what + " does not read back"));
  std::unique_ptr<GDALDataset> source = OpenRaster(sourcePath);
  if (!source)
    throw std::runtime_error(errors.Describe("cannot read [" + sourcePath + "] again"));
  CheckBands(*out, settings, what);
  CheckGeoreferencing(*out, *source, settings, what);
  // A lossy plan was already accepted with a warning in PlanOutput, and its values are expected to
  // differ, so comparing them would refuse every such output.
  if (!plan.lossy) {
    const std::string difference =
        FirstDifferentValue(*out, *source, settings.bands, settings.dataType);
    if (!difference.empty())
      throw std::runtime_error(what + " would change the values: " + difference);
  }
  if (!settings.labelText.empty()) {
    const MetadataItem item = LabelMetadataItem(settings.labelText);
    const char *label = out->GetMetadataItem(LabelItemOf(format, item.name).c_str());
    // A missing or altered label is not fatal, since the CRS has passed its check by now and still
    // describes the map.
    if (label == nullptr || item.value != label)
      warn(what + " does not keep the label in its metadata item " +
           LabelItemOf(format, item.name) + "; the CRS alone describes the map");
  }
  // This handle is closed before KeptMetadata::Read is given the same path.
  out.reset();
  const std::string lost =
      LostMetadata(KeptMetadata::Read(written, true), settings.metadata, format.driver == "netCDF");
  if (!lost.empty())
    warn(what + " does not keep the input's " + lost + ": left out");
}

}  // namespace varnwarp
