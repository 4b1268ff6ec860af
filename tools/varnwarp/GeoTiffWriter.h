#ifndef VARN_TOOLS_WARP_GEOTIFFWRITER_H
#define VARN_TOOLS_WARP_GEOTIFFWRITER_H

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "GdalErrors.h"
#include "Grid.h"
#include "KeptMetadata.h"
#include "PixelValues.h"
#include "TemporaryOutput.h"
#include "Tile.h"

class CPLStringList;
class GDALDataset;
class GDALDriver;

namespace varnwarp {

/** What the output file is to be. */
struct OutputSettings {
  std::string path;
  /**
   * OUTPUT as the user named it where `path` is the private full-resolution GeoTIFF that a
   * copied format (or overviews) is made from, so that a failure to write it names OUTPUT too;
   * "" where `path` is OUTPUT.
   */
  std::string copiedTo;
  Grid grid;
  int bands = 1;
  int dataType = 0;            ///< GDALDataType
  double nodata = 0.0;         ///< every band's: what NaN becomes
  bool nodataDeclared = true;  ///< false: the file states no nodata value (-dstnodata None)
  /** The alpha band (0-based), or -1: NaN there is 0, and no value moves off the nodata. */
  int alphaBand = -1;
  /** Each band's nodata, where they differ (a -dstnodata list); empty: `nodata` for all. */
  std::vector<double> bandNodata;
  std::string crsWkt;
  std::string labelText;  ///< the label, in the metadata item kLabelMetadataItem; "" for none
  KeptMetadata metadata;  ///< what the input says that stays true
  /** KEY=VALUE creation options; they override the defaults of the same key. */
  std::vector<std::string> creationOptions;
  int threads = 0;  ///< for NUM_THREADS; 0: ALL_CPUS
  bool overwrite = false;
};

/**
 * Sets the creation options every output of `settings` shares in `options`:
 * COMPRESS=DEFLATE, BIGTIFF=IF_SAFER and NUM_THREADS (settings.threads, or
 * ALL_CPUS), then settings.creationOptions (KEY=VALUE), which replace any
 * option set before them.
 */
void SetOutputOptions(const OutputSettings &settings, CPLStringList &options);

/**
 * Writes the output GeoTIFF as a TemporaryOutput beside it and moves it
 * (and the sidecars GDAL wrote) to OUTPUT only on Commit, so a failed or
 * interrupted run leaves no partial file: the destructor of an uncommitted
 * writer removes the temporary files.
 *
 * Defaults: TILED=YES, BLOCKXSIZE=BLOCKYSIZE=256, COMPRESS=DEFLATE,
 * BIGTIFF=IF_SAFER (BigTIFF when the uncompressed data could pass 4 GB),
 * NUM_THREADS (compression threads); INTERLEAVE=BAND where a block of
 * every band would pass kMaxBlockBytes (GDAL's default, PIXEL, otherwise).
 * Every band gets the nodata value (none when !nodataDeclared).
 * Errors raise std::runtime_error naming the file and GDAL's message, taken
 * from `errors` (the threads that call the writer hold a GdalErrorScope of
 * it).
 */
class GeoTiffWriter {
 public:
  /** The most bytes one block of the file may hold (GDAL keeps blocks whole in memory). */
  static constexpr double kMaxBlockBytes = 64.0 * (1 << 20);

  GeoTiffWriter(const OutputSettings &settings, GdalErrors &errors);
  /**
   * Refuses, before anything is made, an output whose blocks (tiles, or
   * with TILED=NO rows) are more than a GeoTIFF indexes (GDAL keeps each
   * block's offset and size, 16 bytes in all, in arrays below 2 GB), or
   * one of whose blocks would pass kMaxBlockBytes (a strip of a very wide
   * output, huge BLOCKXSIZE and BLOCKYSIZE, INTERLEAVE=PIXEL over many
   * bands), with the figures.
   */
  static void CheckLayout(const OutputSettings &settings);
  ~GeoTiffWriter();
  GeoTiffWriter(const GeoTiffWriter &) = delete;
  GeoTiffWriter &operator=(const GeoTiffWriter &) = delete;

  const OutputSettings &Settings() const { return settings; }
  /** The file's block size, to cut the work into tiles that fill whole blocks. */
  int BlockWidth() const { return blockWidth; }
  int BlockHeight() const { return blockHeight; }
  /**
   * Turns a tile's computed values (its bands' planes, NaN for nodata) into
   * the bytes Write takes: the type's values (see PixelValues), band by
   * band (PixelValues::Store), padded to whole blocks when the tile is one
   * block. Thread-safe. Counts, band by band, the data moved off the
   * nodata value (MovedOffNodata).
   */
  void Prepare(const Tile &tile, const std::vector<double> &planes,
               std::vector<unsigned char> &bytes) const;
  /**
   * How many pixels of band `band` (0-based) the tiles prepared so far held
   * as data equal to the declared nodata value, written as DataNearNodata().
   */
  long long MovedOffNodata(int band) const { return moved[static_cast<std::size_t>(band)]; }
  /** What such data is written as (PixelValues::DataNearNodata). */
  double DataNearNodata() const { return values.DataNearNodata(); }
  /** The same for band b (0-based), whose nodata may be its own (bandNodata). */
  double DataNearNodata(int b) const {
    return bandValues.empty() ? values.DataNearNodata()
                              : bandValues[static_cast<std::size_t>(b)].DataNearNodata();
  }
  /** Writes a tile's prepared bytes. Not thread-safe: one caller at a time. */
  void Write(const Tile &tile, const std::vector<unsigned char> &bytes);
  /** Closes the file and renames it to OUTPUT (refusing to replace one unless overwrite). */
  void Commit();
  /**
   * Closes the file but leaves it under its temporary name, which it
   * returns, for a caller that makes the output from it (a COG); the
   * destructor removes it.
   */
  std::string Finish();

 private:
  GDALDataset *CreateDataset(GDALDriver &driver, const std::string &name,
                             const CPLStringList &options) const;
  void Discard();
  std::string SpaceReason() const;
  bool WholeBlock(long long x0, long long y0, int width, int height) const;
  OutputSettings settings;
  GdalErrors &errors;
  TemporaryOutput output;
  GDALDataset *dataset = nullptr;
  PixelValues values;
  PixelValues alphaValues;              // the alpha band's
  std::vector<PixelValues> bandValues;  // each band's, where bandNodata is given
  int blockWidth = 256, blockHeight = 256;
  bool bandBlocks = false;  // blocks hold one band each: a whole block goes straight to the file
  int typeSize = 1;
  std::vector<int> bandMap;                         // 1 .. bands, for RasterIO on a tile's bands
  std::unique_ptr<std::atomic<long long>[]> moved;  // a band's data moved off nodata
  bool committed = false;
};

}  // namespace varnwarp

#endif
