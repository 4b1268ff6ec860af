/*
 * Reads a PROJ projected CRS into a flat ProjectedTerms, so that the label code can judge the map
 * without calling PROJ for each value. ReadProjectedTerms runs the readers in turn: conversion,
 * then ellipsoid and prime meridian, then axes. The first two can fail with a reason in why, while
 * a problem with the projected axes is recorded in the terms for the caller to refuse. Angles end
 * up in degrees and lengths in metres. The rest wraps PROJ's context and its WKT and PROJJSON
 * writers, copying PROJ's C strings into std::string.
 */
#include "ProjObjects.h"

#include <cstring>

#include "Angles.h"

namespace Varn::Crs {

namespace {

constexpr double kDegree = kDegToRad;

std::string Text(const char *text) {
  return text != nullptr ? std::string(text) : std::string();
}

// Folds ASCII letters only, so the result does not depend on the locale: 'E' (69) becomes 69 + 32
// = 101, 'e'.
bool StartsIgnoringCase(const std::string &text, const char *prefix) {
  const size_t n = std::strlen(prefix);
  if (text.size() < n)
    return false;
  for (size_t i = 0; i < n; ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(text[i]) != lower(prefix[i]))
      return false;
  }
  return true;
}

struct Axis {
  std::string name, abbreviation, direction;
  double unitFactor = 0.0;
  std::string unitName;
};

// False unless there are exactly two axes, so a base CRS with a height axis fails here. On false,
// axes may be unfilled or only partly filled.
bool ReadAxes(PJ_CONTEXT *context, PJ *crs, Axis (&axes)[2], PJ_COORDINATE_SYSTEM_TYPE &type) {
  Pj cs(proj_crs_get_coordinate_system(context, crs));
  if (!cs || proj_cs_get_axis_count(context, cs.get()) != 2)
    return false;
  type = proj_cs_get_type(context, cs.get());
  for (int i = 0; i < 2; ++i) {
    const char *name = nullptr, *abbreviation = nullptr, *direction = nullptr, *unit = nullptr;
    double factor = 0.0;
    if (!proj_cs_get_axis_info(context, cs.get(), i, &name, &abbreviation, &direction, &factor,
                               &unit, nullptr, nullptr)) {
      return false;
    }
    axes[i] = {Text(name), Text(abbreviation), Text(direction), factor, Text(unit)};
  }
  return true;
}

// The name needs only to begin with the word, in either case, but the abbreviation must match
// exactly.
bool IsAxis(const Axis &axis, const char *word, const char *letter, const char *other) {
  return StartsIgnoringCase(axis.name, word) || axis.abbreviation == letter ||
         axis.abbreviation == other;
}

}  // namespace

ProjContext::ProjContext() : context(proj_context_create()) {
  proj_log_level(context, PJ_LOG_NONE);
}

// PROJ objects made with this context must be destroyed before it. MappingFromCrs ensures that by
// declaring its context ahead of them.
ProjContext::~ProjContext() {
  proj_context_destroy(context);
}

std::string ProjContext::LastError() const {
  const int code = proj_context_errno(context);
  return code == 0 ? std::string() : Text(proj_context_errno_string(context, code));
}

namespace {

// One parameter of the conversion, by its EPSG code, into the terms; angles
// in degrees and lengths in metres.
void StoreParameter(int id, const char *name, double value, double factor,
                    const std::string &category, ProjectedTerms &t) {
  double angle = value;
  // A value already in degrees skips the conversion, so no rounding touches it. Otherwise factor
  // is radians per unit: 100 grads is 100 * (pi / 200) / (pi / 180) = 90 degrees.
  if (category == "angular" && factor != kDegree) {
    t.anglesInDegrees = false;
    angle = value * factor / kDegree;
  }
  const double length = category == "linear" ? value * factor : value;
  switch (id) {
    case 8801:
      t.hasLatitudeOfOrigin = true;
      t.latitudeOfOrigin = angle;
      break;
    case 8832:
      t.hasStandardParallel = true;
      t.standardParallel = angle;
      break;
    case 8802:
    case 8833:
      t.centerLongitude = angle;
      break;
    case 8805:
      t.hasScale = true;
      // A missing or zero factor counts as 1, so that it cannot wipe out the scale.
      t.scale = value * (category == "scale" && factor > 0.0 ? factor : 1.0);
      break;
    case 8806:
      t.falseEasting = length;
      break;
    case 8807:
      t.falseNorthing = length;
      break;
    default:
      // Only the first unknown parameter is kept, as one is enough for RefuseOtherMaps to refuse
      // the map and name it.
      if (t.otherParameter.empty())
        t.otherParameter = Text(name);
  }
}

// The conversion's method and parameters; false with why when it has none
// or a parameter cannot be read.
bool ReadConversion(PJ_CONTEXT *context, PJ *crs, ProjectedTerms &t, std::string &why) {
  Pj conversion(proj_crs_get_coordoperation(context, crs));
  if (!conversion) {
    why = "it has no conversion";
    return false;
  }
  const char *methodName = nullptr, *methodAuthority = nullptr, *methodCode = nullptr;
  proj_coordoperation_get_method_info(context, conversion.get(), &methodName, &methodAuthority,
                                      &methodCode);
  t.methodName = Text(methodName);
  // A method without an EPSG code leaves methodCode as it was, and RefuseOtherMaps then reports
  // the method by name.
  if (Text(methodAuthority) == "EPSG" && methodCode != nullptr)
    t.methodCode = std::atoi(methodCode);
  t.variantA = t.methodCode == 9810;

  const int count = proj_coordoperation_get_param_count(context, conversion.get());
  for (int i = 0; i < count; ++i) {
    const char *name = nullptr, *authority = nullptr, *code = nullptr, *unitCategory = nullptr;
    double value = 0.0, factor = 0.0;
    if (!proj_coordoperation_get_param(context, conversion.get(), i, &name, &authority, &code,
                                       &value, nullptr, &factor, nullptr, nullptr, nullptr,
                                       &unitCategory)) {
      why = "a parameter of its conversion cannot be read";
      return false;
    }
    // The ids in StoreParameter are EPSG's, so a parameter of another authority gets 0 and lands
    // among the unknown ones, whatever its own code.
    const int id = Text(authority) == "EPSG" && code != nullptr ? std::atoi(code) : 0;
    StoreParameter(id, name, value, factor, Text(unitCategory), t);
  }
  return true;
}

// The ellipsoid and the prime meridian; false with why when there is no
// ellipsoid.
bool ReadEllipsoidAndMeridian(PJ_CONTEXT *context, PJ *crs, ProjectedTerms &t, std::string &why) {
  Pj ellipsoid(proj_get_ellipsoid(context, crs));
  int computed = 0;
  if (!ellipsoid ||
      !proj_ellipsoid_get_parameters(context, ellipsoid.get(), &t.a, &t.b, &computed, &t.rf)) {
    why = "it has no ellipsoid";
    return false;
  }
  // PolarRadiusFor adjusts b only where PROJ computed it and the ellipsoid has no authority's ID.
  // A polar radius given outright stays untouched.
  t.bComputed = computed != 0;
  t.ellipsoidFromAuthority = proj_get_id_auth_name(ellipsoid.get(), 0) != nullptr;
  t.ellipsoidName = Text(proj_get_name(ellipsoid.get()));
  t.bodyName = Text(proj_get_celestial_body_name(context, ellipsoid.get()));

  Pj meridian(proj_get_prime_meridian(context, crs));
  double meridianLongitude = 0.0, meridianFactor = kDegree;
  if (meridian) {
    proj_prime_meridian_get_parameters(context, meridian.get(), &meridianLongitude, &meridianFactor,
                                       nullptr);
  }
  // Without a meridian object the longitude stays 0, which counts as the reference meridian. The
  // factor is radians per unit, so 2 grads become 1.8 degrees.
  t.primeMeridian = meridianLongitude * meridianFactor / kDegree;
  return true;
}

// The axes of the base geographic CRS and of the projected one; a problem
// with the latter is kept in t.axisProblem, not failed.
void ReadBothAxes(PJ_CONTEXT *context, PJ *crs, ProjectedTerms &t) {
  Pj base(proj_crs_get_geodetic_crs(context, crs));
  Axis baseAxes[2];
  PJ_COORDINATE_SYSTEM_TYPE baseType = PJ_CS_TYPE_UNKNOWN;
  if (base && ReadAxes(context, base.get(), baseAxes, baseType)) {
    t.baseAxesKnown = true;
    t.baseCentric = baseType == PJ_CS_TYPE_SPHERICAL;
    for (const Axis &axis : baseAxes) {
      // One west axis is enough, whichever place it has in the base CRS's order.
      if (axis.direction == "west")
        t.baseWest = true;
    }
  }

  Axis axes[2];
  PJ_COORDINATE_SYSTEM_TYPE type = PJ_CS_TYPE_UNKNOWN;
  // ReadAxes has to run first, since it sets the type tested after it. The checks go by axis name
  // rather than direction because on a polar map both axes may point along meridians, both north
  // for instance. A CRS that lists its northing first fails the easting check.
  if (!ReadAxes(context, crs, axes, type) || type != PJ_CS_TYPE_CARTESIAN) {
    t.axisProblem = "its coordinate system is not a plane Cartesian one of two axes";
  } else if (!IsAxis(axes[0], "easting", "E", "X") || axes[0].direction == "west") {
    t.axisProblem = "its first axis [" + axes[0].name + "] is no easting";
  } else if (!IsAxis(axes[1], "northing", "N", "Y")) {
    t.axisProblem = "its second axis [" + axes[1].name + "] is no northing";
  } else if (axes[0].unitFactor != axes[1].unitFactor || !(axes[0].unitFactor > 0.0)) {
    t.axisProblem = "its axes have different or no units";
  }
  t.axesEastNorth = t.axisProblem.empty();
  // If the axes could not be read this may be 0. axisProblem is then set, so RefuseOtherMaps
  // raises before MappingFromCrs divides the radii by it.
  t.unitMetres = axes[0].unitFactor;
  t.unitName = axes[0].unitName;
}

}  // namespace

// Pass a fresh t: flags and axisProblem are set where they apply but not cleared, so old values
// would survive. A bound or compound CRS must be unwrapped first, as ReadCrs does. On false, t may
// be partly filled.
bool ReadProjectedTerms(PJ_CONTEXT *context, PJ *crs, ProjectedTerms &t, std::string &why) {
  if (proj_get_type(crs) != PJ_TYPE_PROJECTED_CRS) {
    why = "it is no projected CRS";
    return false;
  }
  t.name = Text(proj_get_name(crs));
  // A CRS without an ID gives empty strings here, which makes KeepTheDatabasesDigits return
  // without a lookup.
  t.authority = Text(proj_get_id_auth_name(crs, 0));
  t.code = Text(proj_get_id_code(crs, 0));
  if (!ReadConversion(context, crs, t, why) || !ReadEllipsoidAndMeridian(context, crs, t, why))
    return false;
  ReadBothAxes(context, crs, t);
  return true;
}

// Empty when PROJ cannot express the object in this form, as for the two writers below.
std::string ProjWkt2(PJ_CONTEXT *context, PJ *object) {
  return Text(proj_as_wkt(context, object, PJ_WKT2_2019, nullptr));
}

std::string ProjWkt1(PJ_CONTEXT *context, PJ *object) {
  // PROJ reads the options up to the null pointer, so it must stay last. MULTILINE=NO puts the WKT
  // on one line.
  const char *const options[] = {"MULTILINE=NO", nullptr};
  return Text(proj_as_wkt(context, object, PJ_WKT1_GDAL, options));
}

std::string ProjJson(PJ_CONTEXT *context, PJ *object) {
  return Text(proj_as_projjson(context, object, nullptr));
}

}  // namespace Varn::Crs
