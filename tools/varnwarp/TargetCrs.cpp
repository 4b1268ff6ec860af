/*
 * Checks the text of a target CRS against the output's own CRS, and turns CRS text into a label.
 * The two checks share no state and return nothing: a target that passes leaves no trace, and the
 * first mismatch ends the check with an exception. The map check compares whole maps through
 * SameMap, while the geographic check reads both CRSs into GDAL objects and compares them property
 * by property. The helpers above them shorten long CRS text for messages, compare numbers and
 * identify datums.
 */
#include "TargetCrs.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <stdexcept>

#include <gdal_priv.h>
#include <ogr_spatialref.h>

#include "CrsText.h"
#include "MappingFromCrs.h"
#include "OptionValues.h"
#include "PvlReader.h"
#include "SameMap.h"
#include "vException.h"

namespace varnwarp {

namespace {

// The datum's authority and code ("EPSG:6326"), from the datum itself or from the CRS's own
// code; "" when neither says.
std::string DatumId(const OGRSpatialReference &crs) {
  const char *authority = crs.GetAuthorityName("DATUM");
  const char *code = crs.GetAuthorityCode("DATUM");
  if (authority != nullptr && code != nullptr)
    return std::string(authority) + ":" + code;
  // A CRS may carry a code of its own but none on its datum. Looking that code up supplies the
  // datum: EPSG:4269 leads to EPSG:6269.
  authority = crs.GetAuthorityName(nullptr);
  code = crs.GetAuthorityCode(nullptr);
  if (authority == nullptr || code == nullptr)
    return "";
  OGRSpatialReference registered;
  if (registered.SetFromUserInput((std::string(authority) + ":" + code).c_str()) != OGRERR_NONE)
    return "";
  authority = registered.GetAuthorityName("DATUM");
  code = registered.GetAuthorityCode("DATUM");
  return authority != nullptr && code != nullptr ? std::string(authority) + ":" + code : "";
}

// The option and its value; a WKT (or a file's content) can be long: its first line, at most
// 200 bytes of it, names it well enough.
std::string Named(const std::string &option, const std::string &text) {
  // With no newline, find gives npos and the minimum is 200; substr then stops at the end of a
  // shorter text. A single line of 250 bytes shows 200 and "...", one of 50 shows whole.
  const std::size_t end = std::min<std::size_t>(text.find('\n'), 200);
  std::string shown = text.substr(0, end);
  if (shown.size() < text.size())
    shown += "...";
  return option + " " + VarnTools::Quoted(shown);
}

std::string Named(const std::string &targetCrs) {
  return Named("-t_srs", targetCrs);
}

// Relative to the larger magnitude: at 6378137 m about 6 mm passes. Two zeros are near; a NaN is
// near nothing, so it is refused.
bool Near(double x, double y) {
  return std::fabs(x - y) <= 1e-9 * std::fmax(std::fabs(x), std::fabs(y));
}

}  // namespace

void CheckTargetMap(const std::string &targetCrs, const std::string &mapWkt,
                    const std::string &source, const std::string &sourceText) {
  std::string targetWkt;
  try {
    // The target goes through the same kind of mapping a label holds and back to WKT, so the
    // comparison is of the map it would make, not of its wording.
    targetWkt = Varn::Crs::Wkt(Varn::Crs::MappingFromCrs(targetCrs));
  } catch (const std::exception &e) {
    throw std::runtime_error(Named(targetCrs) + " is not a map varnwarp makes: " + e.what());
  }
  std::string difference;
  if (!SameMap(targetWkt, mapWkt, difference))
    throw std::runtime_error(Named(targetCrs) + " and " + Named(source, sourceText) +
                             " make different maps: " + difference +
                             "; give one of them, or both for the same map");
}

void CheckTargetGeographic(const std::string &targetCrs, const std::string &geographicWkt) {
  const std::string what = Named(targetCrs) + " is not the output of -I";
  OGRSpatialReference target, output;
  if (target.SetFromUserInput(targetCrs.c_str()) != OGRERR_NONE || target.IsEmpty())
    throw std::runtime_error(Named(targetCrs) + ": GDAL cannot read it as a CRS");
  if (output.importFromWkt(geographicWkt.c_str()) != OGRERR_NONE)
    throw std::runtime_error("the output's geographic CRS does not read back");
  // Tested before IsGeographic, which a projected CRS fails too, so that the user gets the hint
  // about -I.
  if (target.IsProjected() != 0)
    throw std::runtime_error(what +
                             ", a latitude-longitude grid: it is a projected CRS (the map "
                             "is the input with -I; without -I, -t_srs gives the map)");
  if (target.IsGeographic() == 0)
    throw std::runtime_error(what +
                             ": it is not a geographic CRS of latitude and longitude (a "
                             "planetocentric or geocentric one?); the output's latitudes are "
                             "planetographic");
  OGRErr e1 = OGRERR_NONE, e2 = OGRERR_NONE, e3 = OGRERR_NONE, e4 = OGRERR_NONE;
  const double a = target.GetSemiMajor(&e1), b = target.GetSemiMinor(&e2);
  const double oa = output.GetSemiMajor(&e3), ob = output.GetSemiMinor(&e4);
  char text[300];
  // The error codes count as much as the radii: GDAL returns WGS 84's axes when it finds none,
  // which could pass for a match.
  if (e1 != OGRERR_NONE || e2 != OGRERR_NONE || e3 != OGRERR_NONE || e4 != OGRERR_NONE ||
      !Near(a, oa) || !Near(b, ob)) {
    std::snprintf(text, sizeof text,
                  ": its ellipsoid (radii %.10g and %.10g m) is not the label's (%.10g and "
                  "%.10g m)",
                  a, b, oa, ob);
    throw std::runtime_error(what + text);
  }
  // Another datum on a near-equal ellipsoid (NAD83's GRS80 beside WGS 84) would be dropped.
  const std::string targetDatum = DatumId(target), outputDatum = DatumId(output);
  // An unidentified datum on either side is let through here, with only the ellipsoid compared.
  if (!targetDatum.empty() && !outputDatum.empty() && targetDatum != outputDatum) {
    const char *targetName = target.GetAttrValue("DATUM");
    const char *outputName = output.GetAttrValue("DATUM");
    throw std::runtime_error(what + ": its datum " + (targetName ? targetName : "") + " (" +
                             targetDatum + ") is not the label's, " +
                             (outputName ? outputName : "") + " (" + outputDatum + ")");
  }
  // The tolerance is absolute because Near against zero would accept nothing but exact zero.
  if (std::fabs(target.GetPrimeMeridian()) > 1e-12)
    throw std::runtime_error(what + ": its prime meridian is not the reference meridian");
  // A datum shift would be dropped: the output's CRS is the label's own.
  double shift[7] = {};
  // A shift of seven zeros changes nothing and passes.
  if (target.GetTOWGS84(shift, 7) == OGRERR_NONE &&
      std::any_of(std::begin(shift), std::end(shift), [](double v) { return v != 0.0; }))
    throw std::runtime_error(what +
                             ": it carries a datum shift (TOWGS84, +towgs84), which the "
                             "output's CRS, the label's own, has not");
  if (!Near(target.GetAngularUnits(), output.GetAngularUnits()))
    throw std::runtime_error(what + ": its angles are not in degrees");
  // Only directions are tested, so latitude first and longitude first both pass.
  for (int axis = 0; axis < 2; ++axis) {
    OGRAxisOrientation orientation = OAO_Other;
    target.GetAxis(nullptr, axis, &orientation);
    if (orientation == OAO_West)
      throw std::runtime_error(what + ": its longitudes run west; the output's run east");
    if (orientation == OAO_South)
      throw std::runtime_error(what + ": its latitudes run south; the output's run north");
  }
}

Varn::Pvl LabelFromOption(const std::string &option, const std::string &crs) {
  try {
    return Varn::Crs::LabelFromCrs(crs);
  } catch (const Varn::vException &e) {
    // The type is kept and the original exception passed along; exceptions of other kinds leave
    // unchanged.
    throw Varn::vException::Raised(e.Type(), Named(option, crs) + " cannot give the map", __FILE__,
                                   __LINE__, &e);
  }
}

bool IsLabelFile(const std::string &path) {
  // GDAL's drivers must be registered by now, or no raster would be recognised and each would go
  // on to the label reader.
  if (GDALIdentifyDriver(path.c_str(), nullptr) != nullptr)
    return false;
  try {
    return Varn::PvlReader::FromFile(path).HasGroup("Mapping", Varn::Pvl::Traverse);
  } catch (...) {
    return false;
  }
}

}  // namespace varnwarp
