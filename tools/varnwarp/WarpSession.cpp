#include "WarpSession.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <stdexcept>

#include <cpl_conv.h>
#include <gdal_priv.h>
#include <ogr_spatialref.h>

#include "AlphaBands.h"
#include "Angles.h"
#include "BandNodata.h"
#include "BandTypes.h"
#include "CheckedPoints.h"
#include "CompletedProjection.h"
#include "GeodeticTwin.h"
#include "InputAgreement.h"
#include "MapCutline.h"
#include "MappingFromCrs.h"
#include "MosaicWarper.h"
#include "OutputCrs.h"
#include "PixelMapping.h"
#include "PixelValues.h"
#include "PvlReader.h"
#include "SameMap.h"
#include "TargetCrs.h"
#include "UnreadKeywords.h"

namespace varnwarp {

namespace {

// Warns (or, strict, refuses) when the input's ellipsoid is not the label's.
void CheckEllipsoid(const InputInfo &input, const std::string &labelWkt, bool strict,
                    const WarningSink &warn) {
  if (!input.hasCrs) {
    warn("[" + input.path + "] has no CRS; its coordinates are taken as " +
         (input.grid.geographic ? std::string("latitude and longitude in degrees")
                                : std::string("the label's map coordinates")) +
         " on the label's body");
    return;
  }
  double a = 0.0, b = 0.0;
  if (!EllipsoidOf(labelWkt, a, b) || !(input.semiMajor > 0.0 && input.semiMinor > 0.0))
    return;
  const double da = std::fabs(input.semiMajor - a) / a, db = std::fabs(input.semiMinor - b) / b;
  if (da <= 1e-6 && db <= 1e-6)
    return;
  // PROJ names the body of most ellipsoids (its database's, the Earth's by their size).
  const std::string body = BodyOf(input.crsWkt), labelBody = BodyOf(labelWkt);
  std::string what = "the input may be of another body";
  if (!body.empty() && body == labelBody)
    what = "both are " + body +
           "'s, and its latitudes and longitudes are taken as on the "
           "label's (a sphere of the body beside its ellipsoid, say)";
  else if (!body.empty() && !labelBody.empty())
    what = "the input is of another body, " + body + " (the label's is " + labelBody +
           "); give -s_srs if its CRS is wrong";
  char radii[200];
  std::snprintf(radii, sizeof radii,
                " (radii %.10g and %.10g m) differs from the label's (%.10g and %.10g m) by "
                "more than one part in a million: ",
                input.semiMajor, input.semiMinor, a, b);
  const std::string text = "the ellipsoid of [" + input.path + "]" + radii + what;
  if (strict)
    throw std::runtime_error(text + " (--strict)");
  warn(text);
}

// How an input's latitudes and longitudes are read: as the options say, planetocentric where
// its CRS says so (InputInfo::planetocentricCrs) and --input-latitude-type does not say otherwise.
InputConventions ConventionsOf(const WarpOptions &options, const InputInfo &input) {
  InputConventions conventions = options.input;
  if (input.planetocentricCrs && !options.inputLatitudeTypeGiven)
    conventions.planetocentric = true;
  return conventions;
}

// The input's bands have different nodata values, but the output's format holds one for all
// its bands: say which one it states, and how to choose.
void WarnOfOneNodata(const InputInfo &first, const WarpOptions &options, double value,
                     const WarningSink &warn) {
  std::string values;
  for (int b = 0; b < first.bands; ++b) {
    const auto i = static_cast<std::size_t>(b);
    if (!first.hasNodata[i])
      continue;
    char text[40];
    std::snprintf(text, sizeof text, "%s%.17g", values.empty() ? "" : ", ", first.nodata[i]);
    values += text;
  }
  char chosen[40];
  std::snprintf(chosen, sizeof chosen, "%.17g", value);
  const bool given = options.srcNodata.given && !options.srcNodata.none;
  warn("the bands of [" + first.path + "] have different nodata values (" +
       (given ? "-srcnodata's " : "") + values + "), but the output's format, " +
       options.oneNodataFormat + ", holds one nodata value for all its bands: every band states " +
       chosen +
       " and holds it where nothing maps (gdalwarp would give each band its own, a GeoTIFF "
       "keeping only the last); give -dstnodata a value, or a format that holds one a band "
       "(PNG, JPEG 2000)");
}

// The label, the projection it builds and its map's CRS.
struct OpenedLabel {
  Varn::Pvl label;
  std::unique_ptr<Varn::Projection> projection;
  std::string mapWkt;
  const Varn::PvlContainer &Mapping() const {
    return label.FindGroup("Mapping", Varn::Pvl::Traverse);
  }
};

OpenedLabel OpenLabel(const WarpOptions &options, const WarningSink &warn) {
  OpenedLabel opened;
  const bool targetMap = !options.targetCrs.empty() && !options.inverse;
  if (!options.crs.empty())
    opened.label = LabelFromOption("--crs", options.crs);
  else if (targetMap && options.label.empty())
    opened.label = LabelFromOption("-t_srs", options.targetCrs);
  else if (options.label.empty())
    opened.label = LabelOfRaster(options.inputPaths.front());  // -I MAP OUTPUT: its own label
  else
    opened.label = Varn::PvlReader::FromFile(options.label);
  opened.projection = Varn::CreateCompletedProjection(opened.label, options.allowDefaults,
                                                      options.pluginDirectories);
  // A CenterLongitude too far out for points is refused as varnproj and Python refuse it,
  // naming the keyword and the bound, before any range or point is computed from it.
  const Varn::CheckedPoints rule(*opened.projection, opened.Mapping());
  opened.mapWkt = MapCrsWkt(*opened.projection, opened.Mapping());
  if (targetMap && !options.crs.empty())
    CheckTargetMap(options.targetCrs, opened.mapWkt, "--crs", options.crs);
  else if (targetMap && !options.label.empty())
    CheckTargetMap(options.targetCrs, opened.mapWkt, "LABEL", options.label);
  const std::string unread = Varn::UnreadMapKeywordsWarning(*opened.projection, opened.Mapping());
  if (!unread.empty())
    warn(unread);
  return opened;
}

// An input, checked against the label's map and body, its bands laid out by the alpha rules
// (the output's alpha decided on the first input: `outputAlpha` -1 until then).
InputInfo OpenInput(const WarpOptions &options, const OpenedLabel &opened, const std::string &path,
                    const WarningSink &warn, int &outputAlpha) {
  InputInfo input = InputInfo::Open(path, options.inverse ? InputKind::LabelMap : InputKind::Ground,
                                    options.sourceCrs);
  std::string difference;
  if (options.inverse && input.hasCrs && !SameMap(input.crsWkt, opened.mapWkt, difference))
    throw std::runtime_error("[" + input.path + "] is not in the label's projection: " +
                             difference + "; varnwarp -I takes a map in the label's projection");
  CheckEllipsoid(input, opened.mapWkt, options.strict, warn);
  if (input.planetocentricCrs && options.inputLatitudeTypeGiven && !options.input.planetocentric)
    warn("the CRS of [" + input.path + "] (" + input.crsName +
         ") says its latitudes are planetocentric, but --input-latitude-type planetographic "
         "is given: they are read as planetographic");
  if (outputAlpha < 0)
    outputAlpha = OutputHasAlpha(options, input) ? 1 : 0;
  ApplyAlphaBands(options, outputAlpha == 1, input);
  ApplySourceNodata(options.srcNodata, input);
  if (input.outputAlpha >= 0)  // an alpha band's own nodata masks nothing, as in gdalwarp
    input.hasNodata[static_cast<std::size_t>(input.outputAlpha)] = false;
  // As gdalwarp 3.6: -srcnodata's values make a pixel nodata only where every band holds its
  // value, unless -wo UNIFIED_SRC_NODATA says otherwise; the file's own, band by band.
  const bool srcValues = options.srcNodata.given && !options.srcNodata.none;
  input.unifiedNodata = options.unifiedNodata == UnifiedNodata::Yes ||
                        (options.unifiedNodata == UnifiedNodata::Default && srcValues);
  return input;
}

// The inputs in the order given, each checked; all with the first one's number of bands.
std::vector<InputInfo> OpenInputs(const WarpOptions &options, const OpenedLabel &opened,
                                  const WarningSink &warn) {
  std::vector<InputInfo> inputs;
  inputs.reserve(options.inputPaths.size());
  int outputAlpha = -1;
  for (const std::string &path : options.inputPaths) {
    inputs.push_back(OpenInput(options, opened, path, warn, outputAlpha));
    const InputInfo &first = inputs.front(), &input = inputs.back();
    if (input.bands != first.bands)
      throw std::runtime_error("[" + input.path + "] has " + std::to_string(input.bands) +
                               " bands and [" + first.path + "] " + std::to_string(first.bands) +
                               (first.outputAlpha >= 0 ? " (its alpha band included)" : "") +
                               ": every input needs the same number of bands");
  }
  return inputs;
}

// The output's type: the smallest that holds every input's values exactly.
int OutputType(const std::vector<InputInfo> &inputs) {
  std::vector<int> types;
  types.reserve(inputs.size());
  for (const InputInfo &input : inputs)
    types.push_back(input.dataType);
  return CommonType(types);
}

// The output's pixel size without -tr or -ts: the input's row spacing on the ground (degrees on
// the equatorial radius, or a map's), or with -I its column spacing in degrees.
double DefaultResolution(const WarpOptions &options, const Varn::Projection &projection,
                         const InputInfo &input) {
  const double a = projection.EquatorialRadius();
  if (options.inverse)
    return std::fabs(input.grid.gt[1]) / a / Varn::kDegToRad;
  return input.grid.geographic ? std::fabs(input.grid.gt[5]) * Varn::kDegToRad * a
                               : std::fabs(input.grid.gt[5]) * input.linearUnit;
}

// A latitude-longitude grid widened to whole pixels ends at the poles and, over a whole turn,
// at its first meridian plus 360: the widening goes the other way where it would pass a pole
// (a pixel taller than the globe is an error), and a turn starts at its own first meridian.
void FitToTheGlobe(Grid &grid, const double range[4]) {
  const double r = grid.pixelHeight;
  const double south = grid.EdgeY(static_cast<double>(grid.height));
  if (south < -90.0 || grid.maxY > 90.0) {
    const bool fromSouth = south < -90.0;
    const double span = fromSouth ? range[3] + 90.0 : 90.0 - range[2];
    // At least one row: a span under a millionth of a pixel would give none.
    grid.height = std::max(1LL, static_cast<long long>(std::ceil(span / r - 1e-6)));
    grid.maxY = fromSouth ? -90.0 + static_cast<double>(grid.height) * r : 90.0;
    const double other = fromSouth ? grid.maxY : grid.EdgeY(static_cast<double>(grid.height));
    if (other > 90.0 || other < -90.0) {
      char text[200];
      std::snprintf(text, sizeof text,
                    "a pixel of %.17g degrees makes the latitude-longitude grid reach latitude "
                    "%.6g, beyond the pole: choose a smaller pixel size (--resolution or -tr)",
                    r, other);
      throw std::runtime_error(text);
    }
  }
  if (range[1] - range[0] == 360.0) {
    grid.minX = range[0];
    grid.width = std::max(1LL, static_cast<long long>(std::ceil(360.0 / grid.pixelWidth - 1e-6)));
  }
}

// The output grid: the label's map range, or with -I its ground range in degrees; by default
// about as fine as the input.
Grid GridFor(const WarpOptions &options, Varn::Projection &projection, const InputInfo &input) {
  double range[4];
  double defaultResolution = DefaultResolution(options, projection, input);
  if (!options.inverse) {
    // The opposite pole is infinitely far on the map: a range that reaches it has no extent.
    const bool north = projection.TrueScaleLatitude() > 0.0;
    if (!options.grid.hasExtent &&
        (north ? projection.MinimumLatitude() <= -90.0 : projection.MaximumLatitude() >= 90.0))
      throw std::runtime_error(std::string("the label's ground range reaches the opposite pole (") +
                               (north ? "MinimumLatitude -90" : "MaximumLatitude 90") +
                               "), which has no finite map coordinates, so the map has no "
                               "default extent: give -te");
    if (!projection.XYRange(range[0], range[1], range[2], range[3]))
      throw std::runtime_error("the projection reports no coordinate range for the label");
  } else {
    // The label's ground range in geodetic degrees (a west range's bounds change places).
    const double eastOfMin = projection.EastLongitude(projection.MinimumLongitude());
    const double eastOfMax = projection.EastLongitude(projection.MaximumLongitude());
    const bool west = projection.LongitudeDirectionValue() == Varn::Projection::PositiveWest;
    range[0] = west ? eastOfMax : eastOfMin;
    range[1] = west ? eastOfMin : eastOfMax;
    range[2] = projection.PlanetographicLatitude(projection.MinimumLatitude());
    range[3] = projection.PlanetographicLatitude(projection.MaximumLatitude());
    // A whole turn of longitude takes by default the nearest finer pixel size that divides
    // it, so that the grid's first and last columns are not the same meridian.
    if (!options.grid.hasExtent && range[1] - range[0] == 360.0 && defaultResolution > 0.0 &&
        defaultResolution < 360.0)
      defaultResolution = 360.0 / std::ceil(360.0 / defaultResolution - 1e-9);
  }
  Grid grid;
  std::string error;
  if (!MakeGrid(range, options.grid, defaultResolution, grid, error))
    throw std::runtime_error(error);
  if (options.inverse && !options.grid.hasExtent && options.grid.sizeWidth == 0)
    FitToTheGlobe(grid, range);
  return grid;
}

// The latitudes of the area of use that the CRS `text` states ("S to N"), or "" for none.
std::string StatedAreaOfUse(const std::string &text) {
  OGRSpatialReference srs;
  double west = 0.0, south = 0.0, east = 0.0, north = 0.0;
  const std::size_t first = text.find_first_not_of(" \t\r\n\f\v");  // a file's text, as read
  if (first == std::string::npos ||
      srs.SetFromUserInput(text.substr(first).c_str()) != OGRERR_NONE ||
      !srs.GetAreaOfUse(&west, &south, &east, &north, nullptr) || south < -1000.0)
    return "";
  char latitudes[80];
  std::snprintf(latitudes, sizeof latitudes, "%.10g to %.10g", south, north);
  return latitudes;
}

// A map made from a CRS that states no area of use, or one that does not run from the pole
// short of the equator, ranges over its pole's whole hemisphere, to the equator: without -te
// that is the grid, however little of it the inputs cover.
void WarnOfAHemisphere(const WarpOptions &options, const Varn::Projection &projection,
                       const Grid &grid, const WarningSink &warn) {
  if (options.inverse || options.grid.hasExtent || options.cropToCutline ||
      !options.label.empty() || (options.crs.empty() && options.targetCrs.empty()))
    return;
  const bool north = projection.TrueScaleLatitude() > 0.0;
  if ((north ? projection.MinimumLatitude() : projection.MaximumLatitude()) != 0.0)
    return;
  const std::string area = StatedAreaOfUse(options.crs.empty() ? options.targetCrs : options.crs);
  warn(std::string("the CRS of ") + (options.crs.empty() ? "-t_srs" : "--crs") +
       (area.empty() ? " states no area of use"
                     : " states an area of use (latitudes " + area +
                           ") that does not run from its pole to short of the equator") +
       ", so the map's extent is its whole hemisphere, to the equator (" +
       std::to_string(grid.width) + " x " + std::to_string(grid.height) +
       " pixels), however little of it the inputs cover; give -te for their area (gdalwarp "
       "takes its extent from the inputs), or a CRS with an area of use from its pole (an EPSG "
       "or IAU code)");
}

// The grid, and the cutline carried onto it (null without -cutline): with -crop_to_cutline the
// grid's extent is the cutline's box. Edges are followed to a thousandth of a pixel on a map;
// with -I they stay as straight as in the file.
Grid GridAndCutline(const WarpOptions &options, const OpenedLabel &opened, const InputInfo &input,
                    std::unique_ptr<Cutline> &cutline) {
  WarpOptions cropped = options;
  if (options.inverse && !options.cutlinePath.empty()) {
    // The output is in longitude and latitude: the cutline's own, repeated round the body so
    // that the grid's seam does not cut it.
    cutline = std::make_unique<Cutline>(Cutline::ReadGround(options.cutlinePath));
    if (options.cropToCutline && cutline->Projected())
      throw std::runtime_error(
          "-crop_to_cutline: with -I the cutline [" + options.cutlinePath +
          "] must be in latitude and longitude, since a projected one's box in latitude and "
          "longitude is not plain (a ring round a pole covers every longitude); give -te, or "
          "a cutline in a geographic CRS");
    if (options.cropToCutline) {
      const double *box = cutline->Bounds();
      std::copy(box, box + 4, cropped.grid.extent);
      cropped.grid.hasExtent = true;
    }
    const Grid grid = GridFor(cropped, *opened.projection, input);
    try {
      cutline->RepeatEvery(360.0, grid.EdgeX(0.0), grid.EdgeX(static_cast<double>(grid.width)));
    } catch (const std::runtime_error &e) {
      throw std::runtime_error("the cutline [" + options.cutlinePath + "]: " + e.what());
    }
    return grid;
  }
  double tolerance = HUGE_VAL;
  if (options.cropToCutline) {
    const double pixel = options.grid.resolution > 0.0
                             ? options.grid.resolution
                             : DefaultResolution(options, *opened.projection, input);
    tolerance = 1e-3 * pixel;
    cutline = ReadMapCutline(options.cutlinePath, *opened.projection, opened.Mapping(), tolerance);
    const double *box = cutline->Bounds();
    std::copy(box, box + 4, cropped.grid.extent);
    cropped.grid.hasExtent = true;
  }
  const Grid grid = GridFor(cropped, *opened.projection, input);
  const double fine = 1e-3 * std::min(grid.pixelWidth, grid.pixelHeight);
  if (!options.cutlinePath.empty() && fine < tolerance)
    cutline = ReadMapCutline(options.cutlinePath, *opened.projection, opened.Mapping(), fine);
  return grid;
}

// An extent given (-te, -crop_to_cutline) without a pixel size is a gdalwarp habit whose
// default pixel size is not varnwarp's: say which one the grid has.
void WarnOfDefaultResolution(const WarpOptions &options, const InputInfo &input, const Grid &grid,
                             const WarningSink &say) {
  const GridRequest &request = options.grid;
  if (!(request.hasExtent || options.cropToCutline) || request.resolution > 0.0 ||
      request.sizeWidth > 0)
    return;
  const char *rule = options.inverse         ? "the map's pixel size on the equatorial radius"
                     : input.grid.geographic ? "the input's row spacing on the equatorial radius"
                                             : "the input's row spacing";
  char text[500];
  std::snprintf(text, sizeof text,
                "%s without -tr, -ts or --resolution: pixels of %.6g %s (%s), so %lld x %lld of "
                "them; gdalwarp's default (about as many pixels across the input's footprint "
                "as along its diagonal) would make another grid: give -tr or -ts for the grid "
                "you want",
                request.hasExtent ? "-te" : "-crop_to_cutline", grid.pixelWidth,
                options.inverse ? "degrees" : "metres", rule, grid.width, grid.height);
  say(text);
}

// Where varnwarp honours an input's mask band and gdalwarp 3.6 does not: under a cutline, and
// wherever a chunk of its warp holds a nodata value, unless -wo UNIFIED_SRC_NODATA=NO on
// several bands leaves each band its own validity beside the mask.
void WarnOfIgnoredMasks(const WarpOptions &options, const std::vector<InputInfo> &inputs,
                        bool cutline, const WarningSink &say) {
  for (const InputInfo &input : inputs) {
    if (!input.datasetMask)
      continue;
    if (cutline)
      say("[" + input.path + "] has a mask band: its pixels where it is 0 are nodata under " +
          "-cutline too, where gdalwarp 3.6 ignores the mask");
    const bool nodata =
        std::find(input.hasNodata.begin(), input.hasNodata.end(), true) != input.hasNodata.end();
    const auto dataBands = std::count_if(input.fileBands.begin(), input.fileBands.end(),
                                         [](int file) { return file >= 0; });
    if (nodata && !(options.unifiedNodata == UnifiedNodata::No && dataBands > 1))
      say("[" + input.path + "] has a mask band and nodata values: a pixel is nodata where " +
          "either says so, where gdalwarp 3.6 ignores the mask in any chunk of its warp that " +
          "holds a nodata value (but with -wo UNIFIED_SRC_NODATA=NO on several bands)");
  }
}

}  // namespace

WarpSession::WarpSession(const WarpOptions &o, WarningSink sink)
    : options(o), warn(std::move(sink)), errors([this](const std::string &message) {
        if (warn)
          warn("GDAL: " + message);
      }) {
  GDALAllRegister();
  const GdalErrorScope scope(errors);
  if (CPLGetConfigOption("GDAL_CACHEMAX", nullptr) == nullptr)
    GDALSetCacheMax64(256LL << 20);
  const WarningSink say = [this](const std::string &message) {
    if (warn)
      warn(message);
  };
  // -t_srs stands for the LABEL, but one given as well is its first operand.
  if (!options.targetCrs.empty() && !options.inverse && options.label.empty() &&
      options.crs.empty() && options.inputPaths.size() >= 2 &&
      IsLabelFile(options.inputPaths.front())) {
    options.label = options.inputPaths.front();
    options.inputPaths.erase(options.inputPaths.begin());
  }
  OpenedLabel opened = OpenLabel(options, say);
  inputs = OpenInputs(options, opened, say);
  grid = GridAndCutline(options, opened, inputs.front(), cutline);
  WarnOfIgnoredMasks(options, inputs, cutline != nullptr, say);
  WarnOfDefaultResolution(options, inputs.front(), grid, say);
  WarnOfAHemisphere(options, *opened.projection, grid, say);
  dataType = OutputType(inputs);
  metadata = KeptMetadata::Read(inputs.front().path, !options.noMetadata);
  MapKeptBands(inputs.front(), metadata);
  WarnOfBlendedPalette(metadata, inputs.front().path, options.method, say);
  if (inputs.size() > 1) {
    std::vector<KeptMetadata> others;
    std::vector<std::string> paths{inputs.front().path};
    for (std::size_t i = 1; i < inputs.size(); ++i) {
      others.push_back(KeptMetadata::Read(inputs[i].path, false));
      MapKeptBands(inputs[i], others.back());
      paths.push_back(inputs[i].path);
      WarnOfBlendedPalette(others.back(), paths.back(), options.method, say);
    }
    DropDisagreeingMeanings(metadata, others, paths, say);
  }
  nodata = OutputNodataFor(options.dstNodata, inputs.front(), dataType, options.oneNodataFormat);
  if (inputs.front().outputAlpha >= 0 && !options.dstNodata.given) {
    // As gdalwarp: an output with an alpha band states no nodata unless -dstnodata gives one.
    nodata.declared = false;
    nodata.value = PixelValues::IsInteger(dataType) ? 0.0 : NAN;
    nodata.bands.clear();
    nodata.oneForDifferent = false;
  }
  if (nodata.oneForDifferent)
    WarnOfOneNodata(inputs.front(), options, nodata.value, say);
  const std::vector<bool> &given = inputs.front().hasNodata;
  const bool nodataOfItsOwn =
      options.dstNodata.given || std::find(given.begin(), given.end(), true) != given.end();
  for (InputInfo &input : inputs)
    SetAlphaOutput(dataType, nodata, nodataOfItsOwn, options.method, input);
  crsWkt = options.inverse ? GeographicCrsWkt(*opened.projection, opened.Mapping()) : opened.mapWkt;
  if (options.inverse && !options.targetCrs.empty())
    CheckTargetGeographic(options.targetCrs, crsWkt);
  // Pixels go through a twin in geodetic conventions: no per-point latitude conversion.
  twin = GeodeticTwin(*opened.projection, opened.label, options.pluginDirectories);
  label = std::move(opened.label);
  projection = std::move(opened.projection);
  mappings.reserve(inputs.size());
  pixels.reserve(inputs.size());
  for (const InputInfo &input : inputs) {
    mappings.push_back(std::make_unique<PixelMapping>(
        *twin, options.inverse ? PixelMapping::ToLatitudeLongitude : PixelMapping::ToMap, grid,
        input.grid, ConventionsOf(options, input), input.projection.get()));
    pixels.push_back(mappings.back().get());
  }
}

WarpSession::~WarpSession() = default;

void WarpSession::WarpTile(long long x0, long long y0, int width, int height, void *out) {
  if (width < 1 || height < 1 || x0 < 0 || y0 < 0 || x0 + width > grid.width ||
      y0 + height > grid.height)
    throw std::runtime_error("the tile is not inside the output grid");
  const GdalErrorScope scope(errors);
  std::unique_ptr<MosaicWarper> warper;
  {
    std::lock_guard<std::mutex> guard(lock);
    if (!idle.empty()) {
      warper = std::move(idle.back());
      idle.pop_back();
    }
  }
  if (!warper)
    warper = std::make_unique<MosaicWarper>(pixels, inputs, options.method, 64U << 20);
  Tile tile;
  tile.x0 = x0;
  tile.y0 = y0;
  tile.width = width;
  tile.height = height;
  std::vector<double> values;
  warper->Warp(tile, values);
  if (cutline)
    cutline->Mask(grid, tile, values);
  {
    std::lock_guard<std::mutex> guard(lock);
    idle.push_back(std::move(warper));
  }
  const PixelValues convert(dataType, nodata.value, nodata.declared);
  const int alpha = AlphaBand();
  if (alpha < 0) {
    convert.Store(values.data(), out, static_cast<long long>(values.size()));
    return;
  }
  // The alpha band: 0 where no band has data, never moved off the nodata value.
  const PixelValues opacity(dataType, 0.0, false);
  const std::size_t plane = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  const std::size_t size =
      static_cast<std::size_t>(GDALGetDataTypeSizeBytes(static_cast<GDALDataType>(dataType)));
  for (int b = 0; b < Bands(); ++b) {
    const std::size_t at = plane * static_cast<std::size_t>(b);
    (b == alpha ? opacity : convert)
        .Store(values.data() + at, static_cast<unsigned char *>(out) + at * size,
               static_cast<long long>(plane));
  }
}

}  // namespace varnwarp
