/*
 * Creates a GeoTIFF under a temporary name, fills it tile by tile and moves it into place at the
 * end. CheckLayout can refuse the settings first; the constructor then creates and georeferences
 * the file. For each tile, Prepare turns doubles into bytes, possibly on many threads at once, and
 * Write hands them to GDAL, one caller at a time; Commit or Finish closes the file. Prepare and
 * Write both ask WholeBlock how the buffer is laid out, so the two must go on agreeing. The moved
 * counters are shared between threads and therefore atomic.
 */
#include "GeoTiffWriter.h"

#include <sys/statvfs.h>
#include <unistd.h>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include <cpl_conv.h>
#include <cpl_error.h>
#include <cpl_string.h>
#include <gdal_priv.h>
#include <ogr_spatialref.h>

#include "CreationOptions.h"
#include "OutputCrs.h"

namespace varnwarp {

namespace {

// The file in messages: "[OUTPUT]", or for the GeoTIFF a copy is made from, "[OUTPUT] (its
// full-resolution GeoTIFF, made first: [PATH])".
std::string Named(const OutputSettings &settings) {
  if (settings.copiedTo.empty())
    return "[" + settings.path + "]";
  return "[" + settings.copiedTo + "] (its full-resolution GeoTIFF, made first: [" + settings.path +
         "])";
}

// The block of the file: its size, and whether it holds one band (else every band).
struct BlockShape {
  long long width = 0, height = 0;
  bool oneBand = true;
};

// The block the creation options give; with TILED=NO a strip is at least one row.
BlockShape ShapeOf(const OutputSettings &s, const std::string &interleave) {
  const std::vector<std::string> &co = s.creationOptions;
  const bool tiled = CPLTestBool(CreationOptionValue(co, "TILED", "YES").c_str());
  BlockShape shape;
  // Text that is no number gives 0 here, which CheckLayout leaves for GDAL to report.
  shape.width =
      tiled ? std::atoll(CreationOptionValue(co, "BLOCKXSIZE", "256").c_str()) : s.grid.width;
  shape.height = tiled ? std::atoll(CreationOptionValue(co, "BLOCKYSIZE", "256").c_str()) : 1;
  // With one band the two interleavings come to the same block, whatever INTERLEAVE says.
  shape.oneBand = s.bands == 1 || EQUAL(interleave.c_str(), "BAND");
  return shape;
}

// Computed in double, so that absurd block sizes give a large figure instead of an integer
// overflow. A 256 x 256 block of three Float32 bands interleaved by pixel is 256 * 256 * 4 * 3 =
// 786432 bytes.
double BlockBytes(const OutputSettings &s, const BlockShape &shape) {
  return static_cast<double>(shape.width) * static_cast<double>(shape.height) *
         GDALGetDataTypeSizeBytes(static_cast<GDALDataType>(s.dataType)) *
         (shape.oneBand ? 1 : s.bands);
}

// INTERLEAVE as given, else PIXEL (GDAL's default) unless such a block would be too large.
std::string Interleave(const OutputSettings &s) {
  std::string given = CreationOptionValue(s.creationOptions, "INTERLEAVE", "");
  if (!given.empty())
    return given;
  // Measured as PIXEL, the larger of the two layouts. A 256 x 256 Float64 block takes 0.5 MB a
  // band, so 128 bands make exactly 64 MB and stay PIXEL, while 129 become BAND.
  return BlockBytes(s, ShapeOf(s, "PIXEL")) > GeoTiffWriter::kMaxBlockBytes ? "BAND" : "PIXEL";
}

}  // namespace

// GDALDriver::Create less its first step: QuietDelete, which identifies an existing file of
// the name with every driver, to delete it (about 10 ms, a large part of a small warp's
// time), where the name is this run's own new empty file. The rest as Create does it: the
// creation options checked (GDAL's warning for one the driver does not take) unless
// GDAL_VALIDATE_CREATION_OPTIONS says not to, and the dataset named after its file.
GDALDataset *GeoTiffWriter::CreateDataset(GDALDriver &driver, const std::string &name,
                                          const CPLStringList &options) const {
  // Without a direct creation function there is nothing to shortcut, and the public Create does
  // the whole job.
  if (driver.pfnCreate == nullptr)
    return driver.Create(name.c_str(), static_cast<int>(settings.grid.width),
                         static_cast<int>(settings.grid.height), settings.bands,
                         static_cast<GDALDataType>(settings.dataType), options.List());
  // The result is ignored on purpose: an unknown option earns a warning, and creation goes on.
  if (CPLTestBool(CPLGetConfigOption("GDAL_VALIDATE_CREATION_OPTIONS", "YES")))
    GDALValidateCreationOptions(GDALDriver::ToHandle(&driver), options.List());
  GDALDataset *created = driver.pfnCreate(name.c_str(), static_cast<int>(settings.grid.width),
                                          static_cast<int>(settings.grid.height), settings.bands,
                                          static_cast<GDALDataType>(settings.dataType),
                                          const_cast<char **>(options.List()));
  if (created != nullptr && created->GetDescription()[0] == '\0')
    created->SetDescription(name.c_str());
  return created;
}

// Works from the settings alone, through the same Interleave that the constructor uses, so it
// judges the layout that the file would get.
void GeoTiffWriter::CheckLayout(const OutputSettings &s) {
  const BlockShape shape = ShapeOf(s, Interleave(s));
  const long long blockWidth = shape.width, blockHeight = shape.height;
  if (blockWidth <= 0 || blockHeight <= 0)
    return;  // GDAL names the fault
  const bool bandInterleaved = shape.oneBand;
  // Partial blocks at the right and bottom edges count as whole ones, hence the rounding up. Bands
  // multiply the count only where each has its own blocks.
  const double blocks =
      std::ceil(static_cast<double>(s.grid.width) / static_cast<double>(blockWidth)) *
      std::ceil(static_cast<double>(s.grid.height) / static_cast<double>(blockHeight)) *
      (bandInterleaved ? s.bands : 1);
  // This is 134217728 blocks. One band in 256 x 256 tiles reaches 11585 x 11585 = 134212225 blocks
  // at 2965760 pixels square and passes; one more pixel each way makes 11586 x 11586 = 134235396,
  // which is refused.
  const double limit = 2147483648.0 / 16.0;
  if (blocks >= limit) {
    char text[400];
    std::snprintf(text, sizeof text,
                  "[%s] would have %.4g blocks of %lld x %lld pixels, more than a GeoTIFF indexes "
                  "(%.4g); choose larger blocks (--co BLOCKXSIZE=, BLOCKYSIZE=) or a smaller "
                  "output",
                  s.path.c_str(), blocks, blockWidth, blockHeight, limit);
    throw std::runtime_error(text);
  }
  const double bytes = BlockBytes(s, shape);
  // The advice depends on what makes the block large: all bands together, the tile size, or the
  // width of a strip. A one-band Float64 strip 10000000 pixels wide takes 80000000 bytes, over the
  // limit of 67108864, and is told to use tiles.
  if (bytes > kMaxBlockBytes) {
    char text[500];
    std::snprintf(text, sizeof text,
                  "a block of [%s] would take %.4g MB (%lld x %lld pixels%s), more than the "
                  "%.0f MB varnwarp keeps a block to; choose %s",
                  s.path.c_str(), bytes / (1 << 20), blockWidth, blockHeight,
                  bandInterleaved ? "" : (" of " + std::to_string(s.bands) + " bands").c_str(),
                  kMaxBlockBytes / (1 << 20),
                  !bandInterleaved ? "INTERLEAVE=BAND"
                  : CPLTestBool(CreationOptionValue(s.creationOptions, "TILED", "YES").c_str())
                      ? "smaller blocks (--co BLOCKXSIZE=, BLOCKYSIZE=)"
                      : "a tiled output (the default) for an output that wide");
    throw std::runtime_error(text);
  }
}

void SetOutputOptions(const OutputSettings &settings, CPLStringList &options) {
  options.SetNameValue("COMPRESS", "DEFLATE");
  options.SetNameValue("BIGTIFF", "IF_SAFER");
  // The temporary string lives until the call ends, and SetNameValue makes its own copy.
  options.SetNameValue(
      "NUM_THREADS", settings.threads > 0 ? std::to_string(settings.threads).c_str() : "ALL_CPUS");
  for (const std::string &option : settings.creationOptions) {
    // Splits at the first '=', so a value may contain more of them.
    const std::size_t equals = option.find('=');
    options.SetNameValue(option.substr(0, equals).c_str(), option.substr(equals + 1).c_str());
  }
}

GeoTiffWriter::GeoTiffWriter(const OutputSettings &s, GdalErrors &e)
    : settings(s),
      errors(e),
      output(s.path),
      values(s.dataType, s.nodata, s.nodataDeclared),
      alphaValues(s.dataType, 0.0, false) {
  // Prepare looks these up by band number, so a list must have an entry for each band. Left empty,
  // the list means that values serves the bands other than alpha.
  for (const double value : settings.bandNodata)
    bandValues.emplace_back(settings.dataType, value, settings.nodataDeclared);
  GDALDriver *driver = GetGDALDriverManager()->GetDriverByName("GTiff");
  if (driver == nullptr)
    throw std::runtime_error("GDAL has no GTiff driver");
  CPLStringList options;
  // Set before SetOutputOptions, so that the user's creation options replace them.
  options.SetNameValue("TILED", "YES");
  options.SetNameValue("BLOCKXSIZE", "256");
  options.SetNameValue("BLOCKYSIZE", "256");
  SetOutputOptions(settings, options);
  if (settings.bands > 1)
    options.SetNameValue("INTERLEAVE", Interleave(settings).c_str());
  errors.Take();
  dataset = CreateDataset(*driver, output.Name(), options);
  if (dataset == nullptr) {
    // A constructor that throws gets no destructor call, so the failures from here on close and
    // remove the file themselves.
    Discard();
    throw std::runtime_error(errors.Describe("cannot create " + Named(settings)));
  }
  if (!settings.metadata.Write(*dataset)) {
    Discard();
    throw std::runtime_error(errors.Describe("cannot write the metadata of " + Named(settings)));
  }
  double gt[6];
  settings.grid.GeoTransform(gt);
  OGRSpatialReference srs;
  // Keeps x as longitude or easting and y as latitude or northing, as the geotransform has them,
  // even for a CRS whose definition lists latitude first.
  srs.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  const MetadataItem label = LabelMetadataItem(settings.labelText);
  // The tests run in order and stop at the first failure; the WKT has to be parsed before srs is
  // handed to the dataset.
  if (dataset->SetGeoTransform(gt) != CE_None ||
      srs.importFromWkt(settings.crsWkt.c_str()) != OGRERR_NONE ||
      dataset->SetSpatialRef(&srs) != CE_None ||
      (!settings.labelText.empty() &&
       dataset->SetMetadataItem(label.name, label.value.c_str()) != CE_None)) {
    Discard();
    throw std::runtime_error(errors.Describe("cannot georeference " + Named(settings)));
  }
  for (int b = 1; b <= settings.bands && settings.nodataDeclared; ++b) {
    // A GeoTIFF holds one value: with a -dstnodata list (bandNodata, of a copied format only)
    // band 1's, and the copy is given each band's (CopiedOutput).
    const double value = settings.bandNodata.empty() ? settings.nodata : settings.bandNodata[0];
    if (dataset->GetRasterBand(b)->SetNoDataValue(value) != CE_None) {
      Discard();
      throw std::runtime_error(
          errors.Describe("cannot set the nodata value of " + Named(settings)));
    }
  }
  // Read back from the file, not from the options, because the driver has the last word, for
  // instance on the rows in a strip. WholeBlock and Write depend on the true figures.
  dataset->GetRasterBand(1)->GetBlockSize(&blockWidth, &blockHeight);
  const char *interleave = dataset->GetMetadataItem("INTERLEAVE", "IMAGE_STRUCTURE");
  bandBlocks = settings.bands == 1 || (interleave != nullptr && EQUAL(interleave, "BAND"));
  typeSize = GDALGetDataTypeSizeBytes(static_cast<GDALDataType>(settings.dataType));
  // GDAL counts bands from 1. Write starts at firstBand in this list, so a tile with firstBand 2
  // and two bands gets bands 3 and 4.
  for (int b = 1; b <= settings.bands; ++b)
    bandMap.push_back(b);
  // Atomics cannot be copied or moved, which rules out a resizable vector. Prepare is const yet
  // may add to them, since the pointer's constness does not extend to what it points to.
  moved = std::make_unique<std::atomic<long long>[]>(static_cast<std::size_t>(settings.bands));
  for (int b = 0; b < settings.bands; ++b)
    moved[static_cast<std::size_t>(b)] = 0;
}

GeoTiffWriter::~GeoTiffWriter() {
  if (!committed)
    Discard();
}

void GeoTiffWriter::Discard() {
  // Closed before the files are removed, since closing may still write to them. Clearing the
  // pointer lets Discard run again, as it does when the destructor follows a failed Finish.
  if (dataset != nullptr) {
    GDALClose(GDALDataset::ToHandle(dataset));
    dataset = nullptr;
  }
  output.Discard();
}

std::string GeoTiffWriter::SpaceReason() const {
  // A failed write whose cause GDAL did not pass on: a full file system is the common one.
  struct statvfs space {};
  if (::statvfs(output.Name().c_str(), &space) != 0)
    return "";
  // Some file systems reserve blocks for root: f_bfree counts them, f_bavail does not.
  const unsigned long long blocks = ::geteuid() == 0 ? space.f_bfree : space.f_bavail;
  // Less than 64 KB free counts as full, because a write can fail with a few blocks left. With
  // 4096-byte units, 15 free (61440 bytes) is full and 16 (65536) is not.
  return blocks * space.f_frsize < (64U << 10) ? std::strerror(ENOSPC) : "";
}

// True for a tile that starts on a block corner and fills the block, or is cut short by the grid's
// edge. In a grid 1000 wide with blocks of 256, x0 = 768 and width 232 qualify, as 768 + 232 =
// 1000; width 100 there does not. Blocks shared by several bands never qualify, since a tile's
// planes are separate.
bool GeoTiffWriter::WholeBlock(long long x0, long long y0, int width, int height) const {
  return bandBlocks && x0 % blockWidth == 0 && y0 % blockHeight == 0 &&
         (width == blockWidth || (width < blockWidth && x0 + width == settings.grid.width)) &&
         (height == blockHeight || (height < blockHeight && y0 + height == settings.grid.height));
}

void GeoTiffWriter::Prepare(const Tile &tile, const std::vector<double> &planes,
                            std::vector<unsigned char> &bytes) const {
  const long long x0 = tile.x0, y0 = tile.y0;
  const int width = tile.width, height = tile.height;
  // No band count means every band from firstBand on. Write derives it in the same way.
  const int bands = tile.bandCount > 0 ? tile.bandCount : settings.bands - tile.firstBand;
  const GDALDataType type = static_cast<GDALDataType>(settings.dataType);
  const bool whole = WholeBlock(x0, y0, width, height);
  // A whole block gets a buffer of full block size even at the edge, because WriteBlock reads that
  // much; other tiles are packed at their own size.
  const int w = whole ? blockWidth : width, h = whole ? blockHeight : height;
  const std::size_t plane = static_cast<std::size_t>(w) * h;
  bytes.resize(plane * bands * typeSize);
  for (int b = 0; b < bands; ++b) {
    unsigned char *out = bytes.data() + plane * b * typeSize;
    const double *in = planes.data() + static_cast<std::size_t>(width) * height * b;
    const int band = tile.firstBand + b;
    const PixelValues &convert =
        band == settings.alphaBand
            ? alphaValues
            : (bandValues.empty() ? values : bandValues[static_cast<std::size_t>(band)]);
    // Fills the entire plane before the rows are stored over it; the source step of 0 repeats the
    // one value.
    if (whole && (w != width || h != height)) {  // an edge block: pad with nodata
      const double pad = settings.bandNodata.empty()
                             ? settings.nodata
                             : settings.bandNodata[static_cast<std::size_t>(band)];
      GDALCopyWords64(&pad, GDT_Float64, 0, out, type, typeSize, static_cast<GPtrDiff_t>(plane));
    }
    long long movedHere = 0;
    for (int y = 0; y < height; ++y) {
      const double *row = in + static_cast<std::size_t>(y) * width;
      // Input rows are width apart and output rows w apart. For a Float32 tile 232 wide in a block
      // of 256, row 1 is read from value 232 and stored at byte 1024, leaving the padding between.
      movedHere += convert.Store(row, out + static_cast<std::size_t>(y) * w * typeSize, width);
    }
    // Summed locally first, so threads touch the shared counter at most once per band and tile.
    if (movedHere > 0)
      moved[static_cast<std::size_t>(tile.firstBand) + static_cast<std::size_t>(b)] += movedHere;
  }
}

void GeoTiffWriter::Write(const Tile &tile, const std::vector<unsigned char> &bytes) {
  const long long x0 = tile.x0, y0 = tile.y0;
  const int width = tile.width, height = tile.height;
  const int bands = tile.bandCount > 0 ? tile.bandCount : settings.bands - tile.firstBand;
  const GDALDataType type = static_cast<GDALDataType>(settings.dataType);
  if (WholeBlock(x0, y0, width, height)) {
    const std::size_t plane = static_cast<std::size_t>(blockWidth) * blockHeight * typeSize;
    for (int b = 0; b < bands; ++b) {
      void *block = const_cast<unsigned char *>(bytes.data() + plane * b);
      // WriteBlock bypasses GDAL's block cache and takes block numbers, not pixels: x0 = 768 with
      // blocks of 256 is column 3.
      if (dataset->GetRasterBand(tile.firstBand + b + 1)
              ->WriteBlock(static_cast<int>(x0 / blockWidth), static_cast<int>(y0 / blockHeight),
                           block) != CE_None)
        throw std::runtime_error(errors.Describe("cannot write " + Named(settings), SpaceReason()));
    }
    return;
  }
  // The buffer holds one packed plane after another. GSpacing is 64 bits wide, so the product for
  // a large plane does not overflow an int.
  const GSpacing pixel = typeSize, line = pixel * width, band = line * height;
  if (dataset->RasterIO(GF_Write, static_cast<int>(x0), static_cast<int>(y0), width, height,
                        const_cast<unsigned char *>(bytes.data()), width, height, type, bands,
                        bandMap.data() + tile.firstBand, pixel, line, band, nullptr) != CE_None)
    throw std::runtime_error(errors.Describe("cannot write " + Named(settings), SpaceReason()));
}

std::string GeoTiffWriter::Finish() {
  // Cleared so that a failure found after the close belongs to the close, which flushes the
  // remaining data and may be the first to meet a full disk.
  errors.Take();
  GDALClose(GDALDataset::ToHandle(dataset));
  dataset = nullptr;
  if (errors.Failed()) {
    // The message is composed before Discard, because SpaceReason looks up the file system through
    // the temporary file, which must still exist.
    const std::string message = errors.Describe("cannot write " + Named(settings), SpaceReason());
    Discard();
    throw std::runtime_error(message);
  }
  return output.Name();
}

void GeoTiffWriter::Commit() {
  // Finish runs here, so a caller uses either Finish or Commit, not both.
  Finish();
  output.Commit(settings.overwrite);
  // Set last: if closing or renaming throws, the destructor still sees an uncommitted writer and
  // cleans up.
  committed = true;
}

}  // namespace varnwarp
