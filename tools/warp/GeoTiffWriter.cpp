/*
 * Creates a GeoTIFF under a temporary name, fills it rectangle by rectangle and puts it in place
 * only when it has closed without error. Data runs through Convert, then Write for each rectangle,
 * then a single Commit. GDAL's failures arrive through a process-wide handler that keeps the
 * latest message, which the throwing code here collects and appends to its own text. The temporary
 * name is also held in a global buffer, so a signal handler can remove the file when no destructor
 * will run.
 */
#include "GeoTiffWriter.h"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <stdexcept>

#include <cpl_conv.h>
#include <cpl_error.h>
#include <cpl_string.h>
#include <gdal_priv.h>
#include <ogr_spatialref.h>

namespace varnwarp {

namespace {

// Guards lastError, since GDAL may report from its worker threads while another thread collects
// the message.
std::mutex errorLock;
std::string lastError;

void CPL_STDCALL Handler(CPLErr level, CPLErrorNum, const char *message) {
  if (level == CE_Warning) {
    std::fprintf(stderr, "varnwarp: warning: GDAL: %s\n", message);
    return;
  }
  // Keeps only the latest failure; an earlier one not yet taken is overwritten.
  if (level == CE_Failure || level == CE_Fatal) {
    std::lock_guard<std::mutex> guard(errorLock);
    lastError = message;
  }
}

// The temporary file of the running process, removed on SIGINT, SIGTERM and SIGHUP.
char pendingFile[4096];

void RemovePendingAndExit(int signal) {
  if (pendingFile[0] != '\0')
    ::unlink(pendingFile);
  // Restoring the default action and raising again makes the process end by the signal itself, so
  // the parent sees an interrupted run rather than a normal exit.
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

// Appends the stored GDAL message and empties the store, so calling it twice for one failure
// yields the detail only once.
std::string Describe(const std::string &what) {
  const std::string gdal = TakeGdalError();
  return gdal.empty() ? what : what + ": " + gdal;
}

}  // namespace

void InstallGdalErrorHandler() {
  CPLSetErrorHandler(Handler);
}

std::string TakeGdalError() {
  std::lock_guard<std::mutex> guard(errorLock);
  // Swapping with an empty string reads and clears under one lock, so a message reported in
  // between cannot be lost.
  std::string message;
  message.swap(lastError);
  return message;
}

std::string GeoTiffWriter::TemporaryName(const std::string &path) {
  return path + ".partial-" + std::to_string(::getpid());
}

// A constructor that throws never gets its destructor run, so each failure after Create calls
// Discard itself before throwing.
GeoTiffWriter::GeoTiffWriter(const OutputSpec &s)
    : spec(s), temporary(TemporaryName(s.path)), values(s.dataType, s.nodata) {
  GDALDriver *driver = GetGDALDriverManager()->GetDriverByName("GTiff");
  if (driver == nullptr)
    throw std::runtime_error("GDAL has no GTiff driver");
  CPLStringList options;
  options.SetNameValue("TILED", "YES");
  options.SetNameValue("BLOCKXSIZE", "256");
  options.SetNameValue("BLOCKYSIZE", "256");
  options.SetNameValue("COMPRESS", "DEFLATE");
  options.SetNameValue("BIGTIFF", "IF_SAFER");
  options.SetNameValue("NUM_THREADS",
                       spec.threads > 0 ? std::to_string(spec.threads).c_str() : "ALL_CPUS");
  // Applied after the defaults, so COMPRESS=LZW replaces DEFLATE instead of adding a second
  // COMPRESS entry.
  for (const std::string &option : spec.creationOptions) {
    const std::size_t equals = option.find('=');
    options.SetNameValue(option.substr(0, equals).c_str(), option.substr(equals + 1).c_str());
  }
  // The name is recorded and the handlers installed before Create, so an interrupt during creation
  // still removes the file.
  std::snprintf(pendingFile, sizeof pendingFile, "%s", temporary.c_str());
  for (int sig : {SIGINT, SIGTERM, SIGHUP})
    std::signal(sig, RemovePendingAndExit);
  TakeGdalError();
  dataset = driver->Create(temporary.c_str(), static_cast<int>(spec.grid.width),
                           static_cast<int>(spec.grid.height), spec.bands,
                           static_cast<GDALDataType>(spec.dataType), options.List());
  if (dataset == nullptr) {
    Discard();
    throw std::runtime_error(Describe("cannot create [" + spec.path + "]"));
  }
  double gt[6];
  spec.grid.GeoTransform(gt);
  OGRSpatialReference srs;
  srs.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  if (dataset->SetGeoTransform(gt) != CE_None ||
      srs.importFromWkt(spec.crsWkt.c_str()) != OGRERR_NONE ||
      dataset->SetSpatialRef(&srs) != CE_None) {
    Discard();
    throw std::runtime_error(Describe("cannot georeference [" + spec.path + "]"));
  }
  for (int b = 1; b <= spec.bands; ++b) {
    if (dataset->GetRasterBand(b)->SetNoDataValue(spec.nodata) != CE_None) {
      Discard();
      throw std::runtime_error(Describe("cannot set the nodata value of [" + spec.path + "]"));
    }
  }
  // Read back rather than assumed to be 256, because a creation option may have changed the block
  // size.
  dataset->GetRasterBand(1)->GetBlockSize(&blockWidth, &blockHeight);
}

GeoTiffWriter::~GeoTiffWriter() {
  if (!committed)
    Discard();
}

// Can be called repeatedly: the null dataset prevents a second close. The pending name is cleared
// only after the unlink, so a signal arriving in between still finds it.
void GeoTiffWriter::Discard() {
  if (dataset != nullptr) {
    GDALClose(GDALDataset::ToHandle(dataset));
    dataset = nullptr;
  }
  ::unlink(temporary.c_str());
  pendingFile[0] = '\0';
}

void GeoTiffWriter::Convert(std::vector<double> &planes) const {
  values.ConvertAll(planes.data(), static_cast<long long>(planes.size()));
}

void GeoTiffWriter::Write(long long x0, long long y0, int width, int height,
                          std::vector<double> &planes) {
  // The planes lie one after another, each row by row. For 256 by 256 pixels a row is 2048 bytes
  // and a band 524288; GSpacing is 64 bits wide, so large rectangles do not overflow the product.
  const GSpacing pixel = sizeof(double), line = pixel * width, band = line * height;
  if (dataset->RasterIO(GF_Write, static_cast<int>(x0), static_cast<int>(y0), width, height,
                        planes.data(), width, height, GDT_Float64, spec.bands, nullptr, pixel, line,
                        band, nullptr) != CE_None)
    throw std::runtime_error(Describe("cannot write [" + spec.path + "]"));
}

void GeoTiffWriter::Commit() {
  // Drops older messages, so that whatever is found after the close came from it. Closing flushes
  // cached blocks, and a full disk may show up only then.
  TakeGdalError();
  GDALClose(GDALDataset::ToHandle(dataset));
  dataset = nullptr;
  const std::string error = TakeGdalError();
  if (!error.empty()) {
    Discard();
    throw std::runtime_error("cannot write [" + spec.path + "]: " + error);
  }
  // RENAME_NOREPLACE makes the existence check and the move one step, so a file that appears
  // during the run is not replaced.
  const int moved = spec.overwrite ? std::rename(temporary.c_str(), spec.path.c_str())
                                   : ::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD,
                                                 spec.path.c_str(), RENAME_NOREPLACE);
  if (moved != 0) {
    // Saved first, because the unlink in Discard can change errno.
    const int code = errno;
    Discard();
    throw std::runtime_error("cannot write [" + spec.path + "]: " +
                             (code == EEXIST ? std::string("it exists (use --overwrite)")
                                             : std::string(std::strerror(code))));
  }
  pendingFile[0] = '\0';
  committed = true;
}

}  // namespace varnwarp
