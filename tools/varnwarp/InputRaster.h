#ifndef VARN_TOOLS_WARP_INPUTRASTER_H
#define VARN_TOOLS_WARP_INPUTRASTER_H

#include <memory>
#include <string>
#include <vector>

#include "InputProjection.h"
#include "SourceGrid.h"
#include "SourceMask.h"
#include "Window.h"

class GDALDataset;
class GDALRasterBand;

namespace varnwarp {

/**
 * What kind of georeferencing the input must have: Ground, any that PROJ
 * takes to the body's latitude and longitude; LabelMap (varnwarp -I), a map
 * in the label's projection.
 */
enum class InputKind { Ground, LabelMap };

/**
 * The input raster as GDAL opens it: size, bands, type, nodata and
 * georeferencing, checked once. Every input needs an axis-aligned
 * geotransform. A Ground input is a latitude-longitude grid (a geographic
 * CRS, or none, when its extent fits in degrees) or a map in a projected CRS
 * that PROJ can take back to latitude and longitude; a map that is a
 * regular latitude-longitude grid in metres (equirectangular, simple
 * cylindrical) is taken as that grid in degrees, so that it wraps round the
 * seam and over the poles as one; any other map keeps its grid and
 * `projection`. A LabelMap input (varnwarp -I) needs a projected CRS or
 * none. Open raises std::runtime_error with a message naming the file and
 * the fault.
 */
struct InputInfo {
  std::string path;
  long long width = 0, height = 0;
  int bands = 0;
  int dataType = 0;            ///< the output's GDALDataType for the bands: CommonType of theirs
  std::vector<int> bandTypes;  ///< each band's own GDALDataType
  std::vector<bool> hasNodata;
  std::vector<double> nodata;
  /**
   * gdalwarp's UNIFIED_SRC_NODATA=YES (its default with -srcnodata): a pixel
   * is nodata only where every band holds its nodata value, and then in
   * every band; false: band by band (SourceMask).
   */
  bool unifiedNodata = false;
  /**
   * The warp's bands as the alpha rules make them (AlphaBands.h): for each
   * of the `bands`, the file's band (0-based) it is read from, or -1 for an
   * alpha band added by -dstalpha; `bandTypes`, `hasNodata` and `nodata`
   * follow it. Without alpha rules, every file band in order.
   */
  std::vector<int> fileBands;
  /** Whether the file's last band is an alpha band (its colour interpretation). */
  bool lastBandAlpha = false;
  /**
   * The file's last band's value of full opacity, were it alpha, as gdalwarp
   * takes it: 2^NBITS - 1 where the band states NBITS, 32767 for Int16, 65535
   * for UInt16, else 255.
   */
  double lastBandAlphaMax = 255.0;
  /**
   * Whether the file's per-dataset mask band (GDAL's GMF_PER_DATASET, not an
   * alpha band's: an internal or .msk mask, or one from NODATA_VALUES) makes
   * the pixels where it is 0 nodata in every band, as gdalwarp takes it: not
   * where a source alpha masks (AlphaBands.h), nor a mask of each band's own.
   */
  bool datasetMask = false;
  /** The file band taken as the input's alpha (-srcalpha), or -1. */
  int alphaBand = -1;
  /** The warp band that becomes the output's alpha band, or -1. */
  int outputAlpha = -1;
  double alphaMax = 255.0;        ///< the source alpha's value of full opacity
  double outputAlphaMax = 255.0;  ///< the output alpha's, from the output's type
  /** The output alpha is full opacity wherever there is data (average, mode), as in gdalwarp. */
  bool alphaFull = false;
  /**
   * The least output alpha a pixel with data takes once resampled (a kernel's negative lobes
   * can take it below the input's): half a step on an integer output, which rounds to 1, not to
   * transparency; on a floating one 0.0001 of outputAlphaMax, the least share of opacity
   * gdalwarp writes. Its most is outputAlphaMax.
   */
  double alphaLeast = 0.0;
  /**
   * A source alpha without an output alpha: a nearly transparent pixel is
   * nodata, and where the output states no nodata a partly transparent
   * pixel's values blend towards `alphaFill` (0), as gdalwarp blends them
   * into the output it starts from.
   */
  bool blendAlpha = false;
  bool alphaBlends = false;  ///< blendAlpha into an output that states no nodata: it blends
  double alphaFill = 0.0;
  SourceGrid grid;
  bool hasCrs = false;
  std::string crsWkt;      ///< empty without a CRS
  double semiMajor = 0.0;  ///< metres, 0 when unknown
  double semiMinor = 0.0;
  /**
   * A Ground input whose geographic CRS says its latitudes are planetocentric
   * (its name says "Ocentric", as IAU's do, or its latitude axis is named
   * planetocentric) on an ellipsoid that is not a sphere: GDAL 3.6 and PROJ
   * 9.1 read them as geodetic, so they are to be read as planetocentric. A
   * geodetic CRS on such axes (IAU_2015:49902 itself, whose coordinate
   * system GDAL takes for neither geographic nor projected) is taken as that
   * geographic CRS.
   */
  bool planetocentricCrs = false;
  std::string crsName;  ///< the CRS's name, "" without one
  /** A Ground input on a map that is not a latitude-longitude grid: its CRS; else null. */
  std::shared_ptr<const InputProjection> projection;
  double linearUnit = 1.0;  ///< metres in a unit of `projection`'s map

  /**
   * `crs`, when not empty, is the input's CRS in place of the one its file
   * gives or lacks (-s_srs: anything GDAL's SetFromUserInput reads, EPSG or
   * IAU codes, PROJ strings, WKT).
   */
  static InputInfo Open(const std::string &path, InputKind kind, const std::string &crs = "");
};

/**
 * Reads windows of the input; one per thread (each has its own GDAL
 * handle). Read fills window.data with `bandCount` bands from `firstBand`
 * (0-based) on, band by band, with NaN for nodata (SourceMask: the band's
 * nodata value, or with unifiedNodata where every band holds its own; NaN
 * itself on floating bands; with datasetMask, where the mask band is 0).
 */
class InputReader {
 public:
  explicit InputReader(const InputInfo &info);
  ~InputReader();
  InputReader(const InputReader &) = delete;
  InputReader &operator=(const InputReader &) = delete;
  /** Raises std::runtime_error when GDAL fails to read. */
  void Read(Window &window, int firstBand, int bandCount);

 private:
  // Reads file bands `bands` (1-based, bandCount of them) of the window into `data`.
  void ReadInto(const Window &window, const int *bands, int bandCount, double *data);
  // Reads the per-dataset mask band of the window into `mask` (Window::Pixels bytes).
  void ReadMask(const Window &window, unsigned char *mask);

  const InputInfo &info;
  GDALDataset *dataset = nullptr;
  std::vector<int> bandList;
  GDALRasterBand *maskBand = nullptr;  // with datasetMask: the first band's mask, else null
  SourceMask mask;
};

}  // namespace varnwarp

#endif
