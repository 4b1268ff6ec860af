#include "Projection.h"

#include <cfloat>
#include <cmath>
#include <limits>
#include <string>
#include <unordered_set>

#include "vException.h"

namespace Varn {

namespace {

constexpr double kHalfPi = 1.5707963267948966;
constexpr double kQuarterPi = 0.78539816339744828;
constexpr double kDegToRad = 0.017453292519943295;
constexpr double kRadToDeg = 57.29577951308232;
constexpr double kPi = 3.141592653589793;
// Newton's method for tan phi stops after a step of at most this relative
// size: convergence is quadratic, so the value it leaves is exact to rounding.
const double kNewtonTolerance = std::sqrt(std::numeric_limits<double>::epsilon()) / 10;
// A tan phi beyond this is its own final value: sqrt(1 + tau^2) = |tau| in
// doubles, where the start value is exact, and phi = atan(tau) is pi/2 to the
// last bit or nearly.
const double kTauMax = 2 / std::sqrt(std::numeric_limits<double>::epsilon());
// Up to this eccentricity (the Earth's is 0.082, Mars's 0.108) e sin phi and
// e atanh(e sin phi) stay within the small-argument series of Atanh and Sinh.
constexpr double kSmallEccentricity = 0.125;
// Ample: two steps suffice from the plain start on the flattest accepted
// body, one from the series start on bodies like the Earth and Mars.
constexpr int kNewtonMaxSteps = 20;

const char *const kFile = "Projection.cpp";
// The start of phi2Compute is corrected by a series only up to this
// eccentricity; beyond it the series converges too slowly to help.
constexpr double kSeriesMaxEccentricity = 0.5;
// Samples of phi - chi over (0, pi/2) for fitting the series.
constexpr int kSeriesSamples = 16;
// Beyond this t the rational forms of sin and cos of 2 chi would overflow.
constexpr double kSeriesMaxT = 1e100;

// The largest radius accepted, in any unit: far above any body (the Sun is
// 7e8 m, 7e20 fm), and low enough that x, y and every intermediate of the
// projections stay finite for every accepted ground point.
constexpr double kMaxRadius = 1e100;
const char *const kMaxRadiusText = "1e100";

// Finite, positive, normal (no denormal, whose ratios lose their digits) and
// at most kMaxRadius.
bool IsUsableRadius(double r) {
  return std::isnormal(r) && r > 0.0 && r <= kMaxRadius;
}

[[noreturn]] void Fail(vException::errType type, const std::string &text, int line) {
  throw vException::Message(type, text, kFile, line);
}

// The keyword of that name in the group (the constructor has refused repeated
// keywords already); a missing keyword or one without exactly one value is refused.
const PvlKeyword &Required(const PvlContainer &group, const std::string &name) {
  if (!group.HasKeyword(name)) {
    Fail(vException::InvalidGroup,
         "Keyword [" + name + "] is missing from group [" + group.Name() + "]", __LINE__);
  }
  const PvlKeyword &keyword = group.FindKeyword(name);
  if (keyword.Size() != 1) {
    std::string values;
    for (int i = 0; i < keyword.Size(); ++i)
      values += (i ? ", " : "") + keyword[i];
    Fail(vException::InvalidValue,
         "Keyword [" + name + "] must hold exactly one value, not [" + values + "]", __LINE__);
  }
  return keyword;
}

double RequiredNumber(const PvlContainer &group, const std::string &name) {
  const PvlKeyword &keyword = Required(group, name);
  double value = 0.0;
  const vString &text = keyword[0];
  if (!vString::ParseDouble(text.data(), text.data() + text.size(), value)) {
    Fail(vException::InvalidValue,
         "Invalid value [" + text + "] for keyword [" + name + "]: not a number", __LINE__);
  }
  return value;
}

std::string Quote(const PvlKeyword &keyword) {
  return "[" + keyword[0] + "]";
}

// Reflection of a latitude function defined on [-90, 90] to every number:
// f(lat) = 180 - f(180 - lat) above 90, f(lat) = -180 - f(-180 - lat) below
// -90, which together give f(lat + 360) = f(lat) + 360.
template <typename Core>
double Reflected(double lat, Core core) {
  if (std::isnan(lat))
    return lat;
  if (std::fabs(lat) <= 90.0)
    return core(lat);
  if (std::isinf(lat))
    return lat;
  double r = std::fmod(lat, 360.0);
  double turns = lat - r;
  if (r > 180.0) {
    r -= 360.0;
    turns += 360.0;
  } else if (r < -180.0) {
    r += 360.0;
    turns -= 360.0;
  }
  double f = 0.0;
  if (r > 90.0) {
    f = 180.0 - core(180.0 - r);
  } else if (r < -90.0) {
    f = -180.0 - core(-180.0 - r);
  } else {
    f = core(r);
  }
  return turns + f;
}

// tan chi for the conformal latitude chi = pi/2 - 2 atan t of a t > 0:
// (1 - t^2) / (2t), with 1 - t exact near t = 1 so that chi keeps its
// relative precision near the equator, and no square to overflow elsewhere.
inline long double TanConformal(double t) {
  const long double u = t;
  if (t >= 0.5 && t <= 2.0)
    return (1.0L - u) * (1.0L + u) / (2.0L * u);
  return 0.5L * (1.0L / u - u);
}

}  // namespace

Projection::Projection(Pvl &label)
    : minimumX(DBL_MAX), maximumX(-DBL_MAX), minimumY(DBL_MAX), maximumY(-DBL_MAX) {
  const PvlContainer &group = label.FindGroup("Mapping", Pvl::Traverse);
  mappingGroup = group;

  // A keyword given twice makes the group ambiguous, whichever keyword it is.
  // One pass over the group with a set of the folded names seen, so that a
  // group of any size is checked in linear time.
  std::unordered_set<std::string> seen;
  seen.reserve(static_cast<size_t>(group.Keywords()));
  for (const PvlKeyword &keyword : group.KeywordList()) {
    if (!seen.insert(FoldedName(keyword.Name())).second) {
      Fail(vException::InvalidGroup,
           "Keyword [" + keyword.Name() + "] is given " +
               std::to_string(group.KeywordCount(keyword.Name())) + " times in group [" +
               group.Name() + "]",
           __LINE__);
    }
  }

  const PvlKeyword &name = Required(group, "ProjectionName");
  if (name[0].empty()) {
    Fail(vException::InvalidValue, "Keyword [ProjectionName] has an empty value", __LINE__);
  }
  projectionName = name[0];

  equatorialRadius = RequiredNumber(group, "EquatorialRadius");
  if (!IsUsableRadius(equatorialRadius)) {
    Fail(vException::InvalidValue,
         "Invalid value " + Quote(group.FindKeyword("EquatorialRadius")) +
             " for keyword [EquatorialRadius]: must be greater than 0, a normal number and not "
             "above " +
             kMaxRadiusText,
         __LINE__);
  }
  polarRadius = RequiredNumber(group, "PolarRadius");
  if (!IsUsableRadius(polarRadius) || polarRadius > equatorialRadius ||
      polarRadius < equatorialRadius / 10.0) {
    Fail(vException::InvalidValue,
         "Invalid value " + Quote(group.FindKeyword("PolarRadius")) +
             " for keyword [PolarRadius]: must be greater than 0, a normal number, not above "
             "EquatorialRadius and at least a tenth of it",
         __LINE__);
  }
  const std::string &equatorialUnit = group.FindKeyword("EquatorialRadius").Unit(0);
  const std::string &polarUnit = group.FindKeyword("PolarRadius").Unit(0);
  if (!equatorialUnit.empty() && !polarUnit.empty() && !NamesEqual(equatorialUnit, polarUnit)) {
    Fail(vException::InvalidValue,
         "Keywords [EquatorialRadius] and [PolarRadius] have different units [" + equatorialUnit +
             "] and [" + polarUnit + "]",
         __LINE__);
  }
  radiusUnit = equatorialUnit.empty() ? polarUnit : equatorialUnit;

  const PvlKeyword &latType = Required(group, "LatitudeType");
  if (NamesEqual(latType[0], "Planetographic")) {
    latitudeType = Planetographic;
  } else if (NamesEqual(latType[0], "Planetocentric")) {
    latitudeType = Planetocentric;
  } else {
    Fail(vException::InvalidValue,
         "Invalid value " + Quote(latType) +
             " for keyword [LatitudeType]: must be Planetographic or Planetocentric",
         __LINE__);
  }

  const PvlKeyword &lonDir = Required(group, "LongitudeDirection");
  if (NamesEqual(lonDir[0], "PositiveEast")) {
    longitudeDirection = PositiveEast;
  } else if (NamesEqual(lonDir[0], "PositiveWest")) {
    longitudeDirection = PositiveWest;
  } else {
    Fail(vException::InvalidValue,
         "Invalid value " + Quote(lonDir) +
             " for keyword [LongitudeDirection]: must be PositiveEast or PositiveWest",
         __LINE__);
  }

  const PvlKeyword &lonDom = Required(group, "LongitudeDomain");
  double domain = 0.0;
  if (!vString::ParseDouble(lonDom[0].data(), lonDom[0].data() + lonDom[0].size(), domain) ||
      (domain != 180.0 && domain != 360.0)) {
    Fail(vException::InvalidValue,
         "Invalid value " + Quote(lonDom) + " for keyword [LongitudeDomain]: must be 180 or 360",
         __LINE__);
  }
  longitudeDomain = static_cast<int>(domain);

  minimumLatitude = RequiredNumber(group, "MinimumLatitude");
  maximumLatitude = RequiredNumber(group, "MaximumLatitude");
  for (const char *key : {"MinimumLatitude", "MaximumLatitude"}) {
    const double value = RequiredNumber(group, key);
    if (value < -90.0 || value > 90.0) {
      Fail(vException::InvalidValue,
           "Invalid value " + Quote(group.FindKeyword(key)) + " for keyword [" + key +
               "]: must lie within [-90, 90]",
           __LINE__);
    }
  }
  if (minimumLatitude > maximumLatitude) {
    Fail(vException::InvalidValue,
         "Invalid value " + Quote(group.FindKeyword("MinimumLatitude")) +
             " for keyword [MinimumLatitude]: above MaximumLatitude " +
             Quote(group.FindKeyword("MaximumLatitude")),
         __LINE__);
  }
  minimumLongitude = RequiredNumber(group, "MinimumLongitude");
  maximumLongitude = RequiredNumber(group, "MaximumLongitude");

  // From the ratio of the radii, so that no square of a radius can overflow or
  // underflow; (1 - r)(1 + r) keeps e^2 exact to rounding for nearly round bodies.
  const double r = polarRadius / equatorialRadius;
  eccentricitySquared = (1.0 - r) * (1.0 + r);
  eccentricity = std::sqrt(eccentricitySquared);
  axisRatioSquared = 1.0 / (r * r);
  // 1 - e^2 = (b/a)^2 and e, carried in long double for phi2Compute.
  const long double rL = static_cast<long double>(polarRadius) / equatorialRadius;
  oneMinusE2L = rL * rL;
  eccentricityL = std::sqrt((1.0L - rL) * (1.0L + rL));
  FitPhi2Series();
}

void Projection::FitPhi2Series() {
  phi2SeriesFitted = false;
  const double e = eccentricity;
  if (!(e > 0.0) || e > kSeriesMaxEccentricity)
    return;
  // phi(chi) - chi is odd and vanishes at the poles, so it is a sine series
  // in 2 chi; a discrete sine transform of exact samples gives its terms.
  double samples[kSeriesSamples] = {};
  for (int j = 1; j < kSeriesSamples; ++j) {
    const double chi = j * kHalfPi / kSeriesSamples;
    const long double tanChi = std::tan(static_cast<long double>(chi));
    const double phi = static_cast<double>(std::atan(TanFromConformal(tanChi, PlainStart(tanChi))));
    samples[j] = phi - chi;
  }
  for (int k = 1; k <= kSeriesTerms; ++k) {
    double sum = 0.0;
    for (int j = 1; j < kSeriesSamples; ++j) {
      sum += samples[j] * std::sin(2.0 * k * (j * kHalfPi / kSeriesSamples));
    }
    phi2Series[k - 1] = 2.0 * sum / kSeriesSamples;
  }
  phi2SeriesFitted = true;
}

Projection::~Projection() = default;

double Projection::TrueScaleLatitude() const {
  return 0.0;
}

PvlContainer Projection::Mapping() {
  PvlContainer mapping("Mapping");
  for (const char *key : {"ProjectionName", "EquatorialRadius", "PolarRadius", "LatitudeType",
                          "LongitudeDirection", "LongitudeDomain", "MinimumLatitude",
                          "MaximumLatitude", "MinimumLongitude", "MaximumLongitude"}) {
    mapping.AddKeyword(mappingGroup.FindKeyword(key), PvlContainer::Append);
  }
  return mapping;
}

PvlContainer Projection::MappingLatitudes() {
  PvlContainer mapping("Mapping");
  mapping.AddKeyword(mappingGroup.FindKeyword("MinimumLatitude"), PvlContainer::Append);
  mapping.AddKeyword(mappingGroup.FindKeyword("MaximumLatitude"), PvlContainer::Append);
  return mapping;
}

PvlContainer Projection::MappingLongitudes() {
  PvlContainer mapping("Mapping");
  mapping.AddKeyword(mappingGroup.FindKeyword("MinimumLongitude"), PvlContainer::Append);
  mapping.AddKeyword(mappingGroup.FindKeyword("MaximumLongitude"), PvlContainer::Append);
  return mapping;
}

bool Projection::operator==(const Projection &other) {
  return Name() == other.Name() && Version() == other.Version() &&
         equatorialRadius == other.equatorialRadius && polarRadius == other.polarRadius &&
         latitudeType == other.latitudeType && longitudeDirection == other.longitudeDirection &&
         longitudeDomain == other.longitudeDomain && minimumLatitude == other.minimumLatitude &&
         maximumLatitude == other.maximumLatitude && minimumLongitude == other.minimumLongitude &&
         maximumLongitude == other.maximumLongitude;
}

bool Projection::XYRangeCheck(double lat, double lon) {
  if (!SetGround(lat, lon) || !good)
    return false;
  if (std::isnan(x) || std::isnan(y))
    return false;
  if (x < minimumX)
    minimumX = x;
  if (x > maximumX)
    maximumX = x;
  if (y < minimumY)
    minimumY = y;
  if (y > maximumY)
    maximumY = y;
  return true;
}

namespace {

// The current point of a projection, saved and put back around the base's
// batch operations.
struct SavedPoint {
  double latitude, longitude, x, y;
  bool good;
};

}  // namespace

std::size_t Projection::Forward(std::size_t n, const double *lat, const double *lon, double *xs,
                                double *ys) const {
  const std::lock_guard<std::mutex> lock(batchMutex);
  // The per-point operations write the current point; it is put back below.
  auto &self = const_cast<Projection &>(*this);
  const SavedPoint saved{latitude, longitude, x, y, good};
  const double nan = std::numeric_limits<double>::quiet_NaN();
  std::size_t finite = 0;
  for (std::size_t i = 0; i < n; ++i) {
    double px = nan, py = nan;
    try {
      if (self.SetGround(lat[i], lon[i]) && good) {
        px = x;
        py = y;
      }
    } catch (const vException &) {
      // Refused: NaN, as documented.
    }
    xs[i] = px;
    ys[i] = py;
    if (std::isfinite(px) && std::isfinite(py))
      ++finite;
  }
  self.latitude = saved.latitude;
  self.longitude = saved.longitude;
  self.x = saved.x;
  self.y = saved.y;
  self.good = saved.good;
  return finite;
}

std::size_t Projection::Inverse(std::size_t n, const double *xs, const double *ys, double *lat,
                                double *lon) const {
  const std::lock_guard<std::mutex> lock(batchMutex);
  auto &self = const_cast<Projection &>(*this);
  const SavedPoint saved{latitude, longitude, x, y, good};
  const double nan = std::numeric_limits<double>::quiet_NaN();
  std::size_t finite = 0;
  for (std::size_t i = 0; i < n; ++i) {
    double plat = nan, plon = nan;
    try {
      if (self.SetCoordinate(xs[i], ys[i]) && good) {
        plat = latitude;
        plon = longitude;
      }
    } catch (const vException &) {
      // Refused: NaN, as documented.
    }
    lat[i] = plat;
    lon[i] = plon;
    if (std::isfinite(plat) && std::isfinite(plon))
      ++finite;
  }
  self.latitude = saved.latitude;
  self.longitude = saved.longitude;
  self.x = saved.x;
  self.y = saved.y;
  self.good = saved.good;
  return finite;
}

double Projection::To360Domain(double lon) {
  if (!std::isfinite(lon))
    return std::numeric_limits<double>::quiet_NaN();
  double r = std::fmod(lon, 360.0);
  if (r < 0.0)
    r += 360.0;
  if (r >= 360.0)
    r = 0.0;  // a tiny negative value rounded up to 360
  if (r == 0.0)
    r = 0.0;  // no negative zero
  return r;
}

double Projection::To180Domain(double lon) {
  double r = To360Domain(lon);
  if (r >= 180.0)
    r -= 360.0;
  return r;
}

double Projection::ToPlanetographic(double lat) const {
  const double ratio = axisRatioSquared;
  return Reflected(lat, [ratio](double value) {
    if (value == 90.0 || value == -90.0)
      return value;
    const double rad = value * kDegToRad;
    return std::atan2(ratio * std::sin(rad), std::cos(rad)) * kRadToDeg;
  });
}

double Projection::ToPlanetocentric(double lat) const {
  const double ratio = axisRatioSquared;
  return Reflected(lat, [ratio](double value) {
    if (value == 90.0 || value == -90.0)
      return value;
    const double rad = value * kDegToRad;
    return std::atan2(std::sin(rad), ratio * std::cos(rad)) * kRadToDeg;
  });
}

double Projection::mCompute(double sinphi, double cosphi) const {
  return cosphi / std::sqrt(1.0 - eccentricitySquared * sinphi * sinphi);
}

double Projection::e4Compute() const {
  const double e = eccentricity;
  return std::sqrt(std::pow(1.0 + e, 1.0 + e) * std::pow(1.0 - e, 1.0 - e));
}

long double Projection::PlainStart(long double tanChi) const {
  // tan chi = (1 - e^2) tan phi to the lowest order in e^2, and
  // tan chi = tan phi exp(-e atanh e) near the poles.
  return std::fabs(tanChi) > 70.0L ? tanChi * std::exp(eccentricityL * std::atanh(eccentricityL))
                                   : tanChi / oneMinusE2L;
}

long double Projection::TanFromConformal(long double tanChi, long double tau) const {
  // Newton's method on tau'(tau) = tan chi, where tau = tan phi and
  // tau' = tau sqrt(1 + s^2) - s sqrt(1 + tau^2), s = sinh(e atanh(e sin phi))
  // (Karney 2011, eqs. 7-9), whose derivative is
  // (1 - e^2) sqrt(1 + tau'^2) sqrt(1 + tau^2) / (1 + (1 - e^2) tau^2).
  // In long double: near the equator tau' is the difference of two terms
  // whose ratio is e^2, and 1 - e^2 sets phi's scale there, so both must
  // carry more digits than the result for phi to be exact to rounding.
  if (!(std::fabs(tau) < kTauMax))
    return tau;
  const long double e = eccentricityL, e2m = oneMinusE2L;
  const long double stop = kNewtonTolerance * std::fmax(1.0L, std::fabs(tanChi));
  for (int i = 0; i < kNewtonMaxSteps; ++i) {
    const long double tau1 = std::sqrt(1.0L + tau * tau);
    const long double sinPhi = tau / tau1;
    // s's own rounding reaches tau' scaled by e^2 / (1 - e^2): a double
    // suffices on bodies up to e = 1/8, where the series forms apply.
    const long double sig =
        eccentricity <= kSmallEccentricity
            ? Sinh(eccentricity * Atanh(eccentricity * static_cast<double>(sinPhi)))
            : std::sinh(e * std::atanh(e * sinPhi));
    const long double taup = std::sqrt(1.0L + sig * sig) * tau - sig * tau1;
    const long double step =
        (tanChi - taup) * (1.0L + e2m * (tau * tau)) / (e2m * tau1 * std::sqrt(1.0L + taup * taup));
    tau += step;
    if (!(std::fabs(step) >= stop))
      return tau;
  }
  throw vException::Message(
      vException::Math,
      "Latitude did not converge for tan chi [" + vString(static_cast<double>(tanChi), 17) + "]",
      kFile, __LINE__);
}

double Projection::SeriesStart(double t, double tanChi) const {
  // With u = atan t, chi = pi/2 - 2u, so 2 chi = pi - 4u: sin 2chi = sin 4u
  // and cos 2chi = -cos 4u, both rational in t.
  const double tt = t * t, inverse = 1.0 / (1.0 + tt);
  const double sin2u = 2.0 * t * inverse;
  const double cos2u = (1.0 - tt) * inverse;
  const double sin2chi = 2.0 * sin2u * cos2u;
  const double cos2chi = sin2u * sin2u - cos2u * cos2u;
  // Clenshaw's sum of the series in sin(2k chi): d = phi - chi.
  double b1 = 0.0, b2 = 0.0;
  for (int k = kSeriesTerms - 1; k >= 0; --k) {
    const double b0 = phi2Series[k] + 2.0 * cos2chi * b1 - b2;
    b2 = b1;
    b1 = b0;
  }
  const double d = b1 * sin2chi, dd = d * d;
  // tan(chi + d) with tan d to d^7, ample for |d| < 0.2 as a start.
  const double tanD = d + d * dd * (1.0 / 3 + dd * (2.0 / 15 + dd * (17.0 / 315)));
  return (tanChi + tanD) / (1.0 - tanChi * tanD);
}

double Projection::SmallEccentricityPhi(double t, long double tanChi) const {
  // Newton's method as in TanFromConformal, in doubles: tan chi is carried
  // as the sum high + low, and tau' - tau = tau (sqrt(1 + s^2) - 1) - s
  // sqrt(1 + tau^2) is small (of order e^2 tau), so that tan chi - tau' comes
  // out exact to rounding; the derivative needs no such care, since it only
  // scales a step that is already small.
  const double high = static_cast<double>(tanChi);
  const double low = static_cast<double>(tanChi - high);
  const double e = eccentricity, e2m = static_cast<double>(oneMinusE2L);
  const double rootT = std::sqrt(1.0 + high * high);
  const double stop = kNewtonTolerance * std::fmax(1.0, std::fabs(high));
  double tau = SeriesStart(t, high);
  const double scale = 1.0 / (e2m * rootT);
  for (int i = 0; i < kNewtonMaxSteps; ++i) {
    const double tau1 = std::sqrt(1.0 + tau * tau), cosPhi = 1.0 / tau1;
    const double sig = Sinh(e * Atanh(e * (tau * cosPhi)));
    // sqrt(1 + s^2) - 1 for |s| <= 1/64, to s^6: exact to rounding.
    const double z = sig * sig;
    const double cosh1 = z * (0.5 - z * (0.125 - z * 0.0625));
    const double residual = ((high - tau) + low) - (tau * cosh1 - sig * tau1);
    const double step = residual * (1.0 + e2m * (tau * tau)) * cosPhi * scale;
    if (!(std::fabs(step) >= stop)) {
      // atan(tau + step), to first order in the step.
      return std::atan(tau) + step * (cosPhi * cosPhi);
    }
    tau += step;
  }
  throw vException::Message(vException::Math,
                            "Latitude did not converge for t [" + vString(t, 17) + "]", kFile,
                            __LINE__);
}

double Projection::phi2Compute(double t) const {
  if (std::isnan(t))
    return t;
  if (t == 0.0)
    return kHalfPi;
  if (t == std::numeric_limits<double>::infinity())
    return -kHalfPi;
  // t(pi - phi) = -t(phi): a negative t belongs to a latitude beyond the pole.
  if (t < 0.0)
    return kPi - phi2Compute(-t);
  const long double tanChi = TanConformal(t);
  const bool series = phi2SeriesFitted && t < kSeriesMaxT;
  if (series && eccentricity <= kSmallEccentricity && std::fabs(tanChi) < kTauMax)
    return SmallEccentricityPhi(t, tanChi);
  long double tau = series ? SeriesStart(t, static_cast<double>(tanChi)) : PlainStart(tanChi);
  tau = TanFromConformal(tanChi, tau);
  // atan of the double nearest tau, corrected by the rest of tau to first order.
  const double high = static_cast<double>(tau);
  return std::atan(high) +
         static_cast<double>((tau - high) / (1.0L + static_cast<long double>(high) * high));
}

}  // namespace Varn
