#ifndef VARN_TOOLS_WARP_GEOTIFFWRITER_H
#define VARN_TOOLS_WARP_GEOTIFFWRITER_H

#include <string>
#include <vector>

#include "Grid.h"
#include "PixelValues.h"

class GDALDataset;

namespace varnwarp {

/** What the output file is to be. */
struct OutputSpec {
  std::string path;
  Grid grid;
  int bands = 1;
  int dataType = 0;  ///< GDALDataType
  double nodata = 0.0;
  std::string crsWkt;
  /** KEY=VALUE creation options; they override the defaults of the same key. */
  std::vector<std::string> creationOptions;
  int threads = 0;  ///< for NUM_THREADS; 0: ALL_CPUS
  bool overwrite = false;
};

/**
 * Writes the output GeoTIFF under a temporary name beside it (OUTPUT
 * followed by ".partial-" and the process id) and renames it to OUTPUT only
 * on Commit, so a failed or interrupted run leaves no partial file: the
 * destructor of an uncommitted writer removes the temporary file.
 *
 * Defaults: TILED=YES, BLOCKXSIZE=BLOCKYSIZE=256, COMPRESS=DEFLATE,
 * BIGTIFF=IF_SAFER (BigTIFF when the uncompressed data could pass 4 GB),
 * NUM_THREADS (compression threads). Every band gets the nodata value.
 * Errors raise std::runtime_error naming the file and GDAL's message.
 */
class GeoTiffWriter {
 public:
  explicit GeoTiffWriter(const OutputSpec &spec);
  ~GeoTiffWriter();
  GeoTiffWriter(const GeoTiffWriter &) = delete;
  GeoTiffWriter &operator=(const GeoTiffWriter &) = delete;

  /** The file's block size, to cut the work into tiles that fill whole blocks. */
  int BlockWidth() const { return blockWidth; }
  int BlockHeight() const { return blockHeight; }
  /** Turns computed values (band planes, NaN nodata) into the type's values, in place. */
  void Convert(std::vector<double> &planes) const;
  /** Writes converted band planes of a rectangle. Not thread-safe: one caller at a time. */
  void Write(long long x0, long long y0, int width, int height, std::vector<double> &planes);
  /** Closes the file and renames it to OUTPUT (refusing to replace one unless overwrite). */
  void Commit();

  /** The temporary name of an output path. */
  static std::string TemporaryName(const std::string &path);

 private:
  void Discard();
  OutputSpec spec;
  std::string temporary;
  GDALDataset *dataset = nullptr;
  PixelValues values;
  int blockWidth = 256, blockHeight = 256;
  bool committed = false;
};

/** Installs GDAL's error handling for the program: warnings to stderr, errors kept for messages. */
void InstallGdalErrorHandler();
/** GDAL's most recent error message of any thread since the last call, or "". */
std::string TakeGdalError();

}  // namespace varnwarp

#endif
