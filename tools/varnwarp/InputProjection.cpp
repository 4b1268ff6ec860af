/*
 * Converts arrays of points between a projected CRS and the latitudes and longitudes of its base
 * CRS through PROJ. The constructor builds and checks one operation and stores it in a prototype
 * that is cloned but never run itself. Forward and Inverse put the arrays in PROJ's order and
 * share Transform, which borrows a clone, runs it outside the lock and hands it back.
 * AsLatitudeLongitudeGrid uses Inverse on sampled pixel corners to decide whether a simple
 * geotransform in degrees can replace the point-by-point conversion.
 */
#include "InputProjection.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include <proj.h>

#include "Angles.h"

namespace varnwarp {

// One PROJ context with its own copy of the operation: PROJ objects are not shared between
// threads.
struct InputProjection::Handle {
  PJ_CONTEXT *context = nullptr;
  PJ *operation = nullptr;
  // PROJ's own logging is silenced because failures are reported here as exceptions or NaN.
  Handle() : context(proj_context_create()) { proj_log_level(context, PJ_LOG_NONE); }
  ~Handle() {
    // The operation was created in this context, so it has to go first.
    proj_destroy(operation);
    proj_context_destroy(context);
  }
  // A copy would destroy the same PROJ objects twice.
  Handle(const Handle &) = delete;
  Handle &operator=(const Handle &) = delete;
};

namespace {

struct PjDeleter {
  void operator()(PJ *p) const { proj_destroy(p); }
};
using Pj = std::unique_ptr<PJ, PjDeleter>;

std::string ProjError(PJ_CONTEXT *context) {
  const int code = proj_context_errno(context);
  const char *text = code != 0 ? proj_context_errno_string(context, code) : nullptr;
  return text != nullptr ? std::string(": ") + text : std::string();
}

// The projected CRS inside a bound CRS (one carrying a datum shift) or a compound one.
Pj ProjectedPart(PJ_CONTEXT *context, Pj crs) {
  // Three looks allow two wrappers: a compound CRS holding a bound one holding the projected one
  // is unwrapped at depths 0 and 1 and returned at depth 2. Anything else, a geographic CRS
  // included, gives null.
  for (int depth = 0; depth < 3 && crs; ++depth) {
    const PJ_TYPE type = proj_get_type(crs.get());
    if (type == PJ_TYPE_PROJECTED_CRS)
      return crs;
    if (type == PJ_TYPE_BOUND_CRS)
      crs = Pj(proj_get_source_crs(context, crs.get()));
    else if (type == PJ_TYPE_COMPOUND_CRS)
      crs = Pj(proj_crs_get_sub_crs(context, crs.get(), 0));
    else
      return nullptr;
  }
  return nullptr;
}

}  // namespace

InputProjection::InputProjection(const std::string &wkt, const std::string &path)
    : prototype(new Handle) {
  PJ_CONTEXT *context = prototype->context;
  Pj crs(proj_create(context, wkt.c_str()));
  if (!crs)
    throw std::runtime_error("PROJ cannot read the CRS of [" + path + "]" + ProjError(context));
  // The name is copied now because crs is moved away on the next line, and later messages still
  // need it.
  const std::string name = proj_get_name(crs.get()) != nullptr ? proj_get_name(crs.get()) : "";
  Pj projected = ProjectedPart(context, std::move(crs));
  if (!projected)
    throw std::runtime_error("the CRS of [" + path + "] (" + name +
                             ") is neither geographic nor projected; varnwarp takes a raster on "
                             "a latitude-longitude grid or on a map that PROJ takes to one");
  Pj base(proj_crs_get_geodetic_crs(context, projected.get()));
  // Built from base to projected, which is why PJ_FWD means degrees to x, y in Transform and
  // PJ_INV the way back.
  Pj operation(
      base ? proj_create_crs_to_crs_from_pj(context, base.get(), projected.get(), nullptr, nullptr)
           : nullptr);
  // Normalising fixes the order as longitude, latitude and easting, northing whatever axis order
  // the CRS declares; Forward and Inverse depend on it.
  Pj normalised(operation ? proj_normalize_for_visualization(context, operation.get()) : nullptr);
  if (!normalised)
    throw std::runtime_error("PROJ finds no way from the CRS of [" + path + "] (" + name +
                             ") to its geographic coordinates" + ProjError(context));
  // The base CRS's longitudes count from its prime meridian; the body's from its own.
  Pj meridian(proj_get_prime_meridian(context, base.get()));
  double longitude = 0.0, toRadians = 0.0;
  if (!meridian || proj_prime_meridian_get_parameters(context, meridian.get(), &longitude,
                                                      &toRadians, nullptr) == 0)
    throw std::runtime_error("PROJ cannot read the prime meridian of the CRS of [" + path + "] (" +
                             name + ")" + ProjError(context));
  // The meridian comes in its own angular unit with a factor to radians: 2.5969213 grads at pi/200
  // each become 2.33722917 degrees.
  primeMeridian = longitude * toRadians * 180.0 / Varn::kPi;
  if (proj_pj_info(normalised.get()).has_inverse == 0)
    throw std::runtime_error("the CRS of [" + path + "] (" + name +
                             ") has no inverse in PROJ: its coordinates cannot be taken back to "
                             "latitude and longitude");
  // The prototype's destructor owns the operation from here on. If a check above throws, the local
  // PROJ objects are destroyed before the prototype, and so before the context they use.
  prototype->operation = normalised.release();
}

// Defined here, where Handle is complete, as the unique_ptr members need in order to delete it.
InputProjection::~InputProjection() = default;

InputProjection::Handle *InputProjection::Acquire() const {
  // The lock also covers cloning, so no two threads read the prototype's operation at once.
  std::lock_guard<std::mutex> lock(mutex);
  if (!idle.empty()) {
    Handle *handle = idle.back();
    idle.pop_back();
    return handle;
  }
  auto handle = std::make_unique<Handle>();
  handle->operation = proj_clone(handle->context, prototype->operation);
  if (handle->operation == nullptr)
    throw std::runtime_error("PROJ cannot copy the input's CRS for another thread");
  // The pool owns each handle until the object dies and grows to the largest number of calls that
  // ran at once. Its elements are pointers, so a handle in use stays valid when the vector
  // reallocates.
  pool.push_back(std::move(handle));
  return pool.back().get();
}

void InputProjection::Release(Handle *handle) const {
  std::lock_guard<std::mutex> lock(mutex);
  idle.push_back(handle);
}

void InputProjection::Transform(bool forward, std::size_t n, double *first, double *second) const {
  if (n == 0)
    return;
  Handle *handle = Acquire();
  // Both arrays are converted in place, n values each at a stride of one double; height and time
  // are not supplied.
  proj_trans_generic(handle->operation, forward ? PJ_FWD : PJ_INV, first, sizeof(double), n, second,
                     sizeof(double), n, nullptr, 0, 0, nullptr, 0, 0);
  // An error left by a bad point would otherwise stay on the operation for the next borrower.
  proj_errno_reset(handle->operation);
  Release(handle);
  for (std::size_t k = 0; k < n; ++k) {  // PROJ marks a failed point with HUGE_VAL
    // Both coordinates become NaN together, so a caller may test just one, as
    // AsLatitudeLongitudeGrid does with latitude.
    if (!std::isfinite(first[k]) || !std::isfinite(second[k]))
      first[k] = second[k] = NAN;
  }
}

void InputProjection::Forward(std::size_t n, const double *lat, const double *lon, double *x,
                              double *y) const {
  for (std::size_t k = 0; k < n; ++k) {  // PROJ's order: longitude, latitude
    // Both values are read before either is written: with x over lat, storing x[k] first would
    // destroy the latitude.
    const double latitude = lat[k], longitude = lon[k];
    x[k] = longitude - primeMeridian;
    y[k] = latitude;
  }
  Transform(true, n, x, y);
}

void InputProjection::Inverse(std::size_t n, const double *x, const double *y, double *lat,
                              double *lon) const {
  for (std::size_t k = 0; k < n; ++k) {
    const double easting = x[k], northing = y[k];
    lon[k] = easting;
    lat[k] = northing;
  }
  Transform(false, n, lon, lat);
  if (primeMeridian != 0.0) {
    // The sum is not wrapped, so a longitude can pass 180 here; a NaN stays NaN.
    for (std::size_t k = 0; k < n; ++k)
      lon[k] += primeMeridian;
  }
}

bool InputProjection::AsLatitudeLongitudeGrid(long long width, long long height, const double gt[6],
                                              double degrees[6]) const {
  // Column and row edges to sample: the first two, the quarters and the last two.
  auto samples = [](long long count) {
    const double c = static_cast<double>(count);
    // A count of 8 samples edges 0, 1, 2, 4, 6, 7 and 8; a count of 1 leaves just 0 and 1 once
    // duplicates go. With a count of at least 1, the first two samples are therefore edges 0 and
    // 1.
    std::vector<double> at = {
        0.0, 1.0, std::floor(c / 4), std::floor(c / 2), std::floor(3 * c / 4), c - 1.0, c};
    std::sort(at.begin(), at.end());
    at.erase(std::unique(at.begin(), at.end()), at.end());
    return at;
  };
  const std::vector<double> columns = samples(width), rows = samples(height);
  const std::size_t nc = columns.size(), nr = rows.size(), n = nc * nr;
  std::vector<double> x(n), y(n), lat(n), lon(n);
  for (std::size_t r = 0; r < nr; ++r) {
    for (std::size_t c = 0; c < nc; ++c) {
      // Only the axis-aligned terms are used, so gt[2] and gt[4] must be zero.
      x[r * nc + c] = gt[0] + columns[c] * gt[1];
      y[r * nc + c] = gt[3] + rows[r] * gt[5];
    }
  }
  Inverse(n, x.data(), y.data(), lat.data(), lon.data());
  if (std::any_of(lat.begin(), lat.end(), [](double v) { return std::isnan(v); }))
    return false;
  // The line through the first two edges on a middle row and a middle column.
  const std::size_t midRow = nr / 2, midColumn = nc / 2;
  const double lon0 = lon[midRow * nc];
  // Samples 0 and 1 are one pixel apart, so the difference is degrees a column. The remainder
  // handles the 180 degree seam: from 179.9 to -179.9 is a step of 0.2, not -359.8.
  const double perColumn = std::remainder(lon[midRow * nc + 1] - lon0, 360.0);
  const double lat0 = lat[midColumn];
  const double perRow = lat[nc + midColumn] - lat0;
  if (!(perColumn != 0.0 && perRow != 0.0))
    return false;
  const double tolerance = 1e-6;  // pixels
  for (std::size_t r = 0; r < nr; ++r) {
    for (std::size_t c = 0; c < nc; ++c) {
      const std::size_t k = r * nc + c;
      // Compared modulo 360, since PROJ may return a longitude a whole turn away from the straight
      // line's value.
      const double lonError = std::remainder(lon[k] - (lon0 + columns[c] * perColumn), 360.0);
      const double latError = lat[k] - (lat0 + rows[r] * perRow);
      // The tolerance scales with the pixel: at 0.01 degrees a column, a longitude may be off by
      // 1e-8 degrees.
      if (!(std::fabs(lonError) <= tolerance * std::fabs(perColumn) &&
            std::fabs(latError) <= tolerance * std::fabs(perRow)))
        return false;
    }
  }
  // A grid that runs past a pole (PROJ's inverse gives latitudes beyond 90 there) or round
  // more than once is no latitude-longitude grid: it goes point by point.
  if (std::fabs(static_cast<double>(width) * perColumn) > 360.0 * (1.0 + 1e-9) ||
      std::any_of(lat.begin(), lat.end(), [](double v) { return std::fabs(v) > 90.0 + 1e-9; }))
    return false;
  // The output is written only after every test has passed; on false the caller's array is
  // untouched.
  degrees[0] = lon0;
  degrees[1] = perColumn;
  degrees[2] = 0.0;
  degrees[3] = lat0;
  degrees[4] = 0.0;
  degrees[5] = perRow;
  return true;
}

}  // namespace varnwarp
