// The batch operations Forward and Inverse against the per-point operations
// over a table of labels and awkward points: every bit on the scalar path
// (VARN_SIMD=0), within the stated bound on the vectorised one; in place,
// refused points, each point's result independent of its neighbours, the
// accuracy against the long double reference, and threads sharing one
// object; the base's own versions too. ctest runs this file once for each path.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "AccuracyBodies.h"
#include "AxesProjection.h"
#include "BatchDispatch.h"
#include "BatchPool.h"
#include "DoubleBits.h"
#include "PolarProbe.h"
#include "Reference.h"
#include "SimdSetting.h"
#include "TestLabels.h"
#include "ThreadCount.h"
#include "vException.h"

using Varn::Projection;
using Varn::Pvl;
using Varn::vException;
using VarnTest::EarthNorth;
using VarnTest::MakeLabel;
using VarnTest::MakeProjection;
using VarnTest::Settings;
using VarnTest::With;

namespace {

using VarnTest::Bits;
using VarnTest::kInf;
using VarnTest::kNaN;

// Same bits, or both NaN (a NaN's payload is not part of the contract).
bool Same(double a, double b) {
  return Bits(a) == Bits(b) || (std::isnan(a) && std::isnan(b));
}

double Ulp(double v) {
  return std::nextafter(std::fabs(v), INFINITY) - std::fabs(v);
}

// Whether this process's batch calls take the vectorised loops.
bool Vectorised() {
  return std::strcmp(Varn::BatchKernels::ActivePath(), "scalar") != 0;
}

// Labels that reach every branch of the two operations.
std::vector<Settings> Labels() {
  const Settings mars =
      With(EarthNorth(), {{"EquatorialRadius", "3396190"}, {"PolarRadius", "3376200"}});
  const Settings sphere =
      With(EarthNorth(), {{"EquatorialRadius", "1737400"}, {"PolarRadius", "1737400"}});
  const Settings flat = With(EarthNorth(), {{"EquatorialRadius", "10"}, {"PolarRadius", "1.5"}});
  const Settings jupiter =
      With(EarthNorth(), {{"EquatorialRadius", "71492000"}, {"PolarRadius", "66854000"}});
  return {
      EarthNorth(),
      With(EarthNorth(), {{"CenterLatitude", "-71"}, {"CenterLongitude", "-100"}}),
      With(EarthNorth(), {{"CenterLatitude", "90"}, {"LongitudeDomain", "180"}}),
      With(EarthNorth(), {{"CenterLatitude", "-90"}, {"LatitudeType", "Planetocentric"}}),
      With(EarthNorth(), {{"LongitudeDirection", "PositiveWest"}, {"CenterLongitude", "45"}}),
      With(mars, {{"CenterLatitude", "-60"},
                  {"LatitudeType", "Planetocentric"},
                  {"LongitudeDirection", "PositiveWest"},
                  {"LongitudeDomain", "180"}}),
      With(sphere, {{"CenterLatitude", "80"}}),
      With(flat, {{"CenterLatitude", "75"}, {"CenterLongitude", "200"}}),
      With(jupiter, {{"CenterLatitude", "-90"}, {"LongitudeDirection", "PositiveWest"}}),
  };
}

// Ground points: ordinary ones of both hemispheres, both poles, beyond the
// poles, longitudes in any domain, and the non-finite.
void GroundPoints(std::vector<double> &lat, std::vector<double> &lon) {
  for (double la = -90.0; la <= 90.0; la += 2.37) {
    for (double lo : {-721.5, -180.0, -0.3, 0.0, 33.3, 179.99, 270.0, 1e6}) {
      lat.push_back(la);
      lon.push_back(lo);
    }
  }
  const double odd[][2] = {{90, 0},     {-90, 10},  {-90, 0},    {89.999999, 5},   {-89.9999999, 5},
                           {95, 20},    {-100, 20}, {400, 1},    {1e-300, 1e-300}, {-0.0, -0.0},
                           {kNaN, 0},   {0, kNaN},  {kInf, 0},   {0, kInf},        {-kInf, -kInf},
                           {60, 1e300}, {1e300, 0}, {70, -1e-20}};
  for (const auto &p : odd) {
    lat.push_back(p[0]);
    lon.push_back(p[1]);
  }
}

// Projection coordinates: the images of the ground points and some of their
// own: the origin, far out, and the non-finite.
void CoordinatePoints(Projection &p, std::vector<double> &x, std::vector<double> &y) {
  std::vector<double> lat, lon;
  GroundPoints(lat, lon);
  for (std::size_t i = 0; i < lat.size(); ++i) {
    p.SetGround(lat[i], lon[i]);
    x.push_back(p.XCoord());
    y.push_back(p.YCoord());
  }
  const double odd[][2] = {{0, 0},    {-0.0, 0},    {0, -0.0},      {1e-300, 0}, {0, -1e-3},
                           {-5, 0},   {1e30, 1e30}, {1e308, 1e308}, {kNaN, 0},   {0, kNaN},
                           {kInf, 0}, {-kInf, 5},   {kInf, kInf}};
  for (const auto &q : odd) {
    x.push_back(q[0]);
    y.push_back(q[1]);
  }
}

struct Expected {
  std::vector<double> a, b;
  std::size_t finite = 0;
};

Expected PerPointForward(Projection &p, const std::vector<double> &lat,
                         const std::vector<double> &lon) {
  Expected e;
  for (std::size_t i = 0; i < lat.size(); ++i) {
    EXPECT_TRUE(p.SetGround(lat[i], lon[i]));
    e.a.push_back(p.XCoord());
    e.b.push_back(p.YCoord());
    e.finite += std::isfinite(p.XCoord()) && std::isfinite(p.YCoord());
  }
  return e;
}

Expected PerPointInverse(Projection &p, const std::vector<double> &x,
                         const std::vector<double> &y) {
  Expected e;
  for (std::size_t i = 0; i < x.size(); ++i) {
    double la = kNaN, lo = kNaN;
    try {
      EXPECT_TRUE(p.SetCoordinate(x[i], y[i]));
      la = p.Latitude();
      lo = p.Longitude();
    } catch (const vException &) {
    }
    e.a.push_back(la);
    e.b.push_back(lo);
    e.finite += std::isfinite(la) && std::isfinite(lo);
  }
  return e;
}

enum class Kind { Forward, Inverse };

// The vector forward's bound against the per-point x, y: 1e-15 of the
// equatorial radius plus 6 ulp of the larger coordinate. An independent
// conversion of a planetocentric latitude (one square root, no arc tangent)
// may stand up to twice the per-point path's own error away from it near
// the pole, where that error is a few 1e-16 of the radius.
double ForwardBound(double radius, double x, double y) {
  return 1e-15 * radius + 6 * Ulp(std::max(std::fabs(x), std::fabs(y)));
}

// Batch results a, b against the per-point ones: the same bits on the scalar
// path; on the vectorised one the same NaNs and count, x and y within
// ForwardBound, latitudes within 4 ulp of 90 degrees and longitudes within 4
// ulp of 180 degrees, across 0/360 too. Returns the largest forward
// difference as a fraction of its bound.
double ExpectMatches(Kind kind, const Expected &e, const std::vector<double> &a,
                     const std::vector<double> &b, std::size_t finite, const char *what,
                     double radius = 0.0) {
  double worst = 0.0;
  EXPECT_EQ(finite, e.finite) << what;
  const bool vectorised = Vectorised();
  for (std::size_t i = 0; i < e.a.size(); ++i) {
    const auto message = [&] {
      return ::testing::Message() << what << " point " << i << ": " << a[i] << " " << b[i]
                                  << " instead of " << e.a[i] << " " << e.b[i];
    };
    const bool exact = Same(a[i], e.a[i]) && Same(b[i], e.b[i]);
    if (!vectorised || exact || !std::isfinite(e.a[i]) || !std::isfinite(e.b[i])) {
      EXPECT_TRUE(exact) << message();
      if (!exact)
        return worst;
      continue;
    }
    if (kind == Kind::Forward) {
      const double bound = ForwardBound(radius, e.a[i], e.b[i]);
      const double d = std::max(std::fabs(a[i] - e.a[i]), std::fabs(b[i] - e.b[i]));
      worst = std::max(worst, d / bound);
      EXPECT_LE(d, bound) << message();
      if (d > bound)
        return worst;
    } else {
      double d = std::fabs(b[i] - e.b[i]);
      d = std::min(d, std::fabs(d - 360.0));
      EXPECT_TRUE(std::fabs(a[i] - e.a[i]) <= 4 * Ulp(90.0) && d <= 4 * Ulp(180.0)) << message();
      if (!(std::fabs(a[i] - e.a[i]) <= 4 * Ulp(90.0) && d <= 4 * Ulp(180.0)))
        return worst;
    }
  }
  return worst;
}

}  // namespace

TEST(BatchTest, ForwardMatchesSetGroundForEveryLabelAndPoint) {
  double worst = 0.0;
  for (const Settings &settings : Labels()) {
    auto p = MakeProjection(settings);
    std::vector<double> lat, lon;
    GroundPoints(lat, lon);
    const Expected e = PerPointForward(*p, lat, lon);
    std::vector<double> x(lat.size()), y(lat.size());
    const std::size_t finite = p->Forward(lat.size(), lat.data(), lon.data(), x.data(), y.data());
    worst = std::max(
        worst, ExpectMatches(Kind::Forward, e, x, y, finite, "separate", p->EquatorialRadius()));
    // In place, and crosswise: the same results as into separate arrays.
    std::vector<double> a = lat, b = lon;
    EXPECT_EQ(p->Forward(a.size(), a.data(), b.data(), a.data(), b.data()), e.finite);
    for (std::size_t i = 0; i < a.size(); ++i)
      ASSERT_TRUE(Same(a[i], x[i]) && Same(b[i], y[i])) << "in place " << i;
    a = lat, b = lon;
    EXPECT_EQ(p->Forward(a.size(), a.data(), b.data(), b.data(), a.data()), e.finite);
    for (std::size_t i = 0; i < a.size(); ++i)
      ASSERT_TRUE(Same(b[i], x[i]) && Same(a[i], y[i])) << "crosswise " << i;
  }
  RecordProperty("worst_forward_fraction_of_bound", Varn::vString(worst, 3));
}

TEST(BatchTest, InverseMatchesSetCoordinateAndGivesNaNWhereItRaises) {
  for (const Settings &settings : Labels()) {
    auto p = MakeProjection(settings);
    std::vector<double> x, y;
    CoordinatePoints(*p, x, y);
    const Expected e = PerPointInverse(*p, x, y);
    std::vector<double> lat(x.size()), lon(x.size());
    ExpectMatches(Kind::Inverse, e, lat, lon,
                  p->Inverse(x.size(), x.data(), y.data(), lat.data(), lon.data()), "separate");
    std::vector<double> a = x, b = y;
    EXPECT_EQ(p->Inverse(a.size(), a.data(), b.data(), a.data(), b.data()), e.finite);
    for (std::size_t i = 0; i < a.size(); ++i)
      ASSERT_TRUE(Same(a[i], lat[i]) && Same(b[i], lon[i])) << "in place " << i;
  }
}

TEST(BatchTest, PointsBeyondAPoleGiveNaNInBothOutputsAndAreNotCounted) {
  Pvl label = MakeLabel(With(EarthNorth(), {{"CenterLongitude", "10"}}));
  VarnTest::PolarProbe p(label, false);
  std::vector<double> x, y;
  for (double lat : {80.0, 60.0, 89.0}) {
    p.SetGround(lat, 30.0);
    x.push_back(p.XCoord());
    y.push_back(p.YCoord());
  }
  x.push_back(0.0);
  y.push_back(0.0);
  // A negative tc makes t negative, so every point but the origin lands beyond the pole.
  p.ForceTc(-p.Tc());
  const Expected e = PerPointInverse(p, x, y);
  EXPECT_EQ(e.finite, 1u);
  std::vector<double> lat(x.size(), 1.0), lon(x.size(), 1.0);
  const std::size_t finite = p.Inverse(x.size(), x.data(), y.data(), lat.data(), lon.data());
  ExpectMatches(Kind::Inverse, e, lat, lon, finite, "beyond the pole");
  for (int i = 0; i < 3; ++i)
    EXPECT_TRUE(std::isnan(lat[i]) && std::isnan(lon[i])) << i;
  EXPECT_EQ(lat[3], 90.0);
  EXPECT_EQ(p.Inverse(0, nullptr, nullptr, nullptr, nullptr), 0u);
}

TEST(BatchTest, BatchCallsLeaveTheCurrentPointAlone) {
  auto p = MakeProjection(EarthNorth());
  ASSERT_TRUE(p->SetGround(75.0, 12.0));
  const double x = p->XCoord(), y = p->YCoord();
  double a[2] = {60.0, 70.0}, b[2] = {1.0, 2.0};
  p->Forward(2, a, b, a, b);
  p->Inverse(2, a, b, a, b);
  EXPECT_EQ(p->Latitude(), 75.0);
  EXPECT_EQ(p->Longitude(), 12.0);
  EXPECT_EQ(p->XCoord(), x);
  EXPECT_EQ(p->YCoord(), y);
}

TEST(BatchTest, EachPointsResultDependsOnThatPointAlone) {
  // Awkward points spread among ordinary ones, so that they fall inside
  // vector blocks and in the last, partial one; every result must be what a
  // call for that point alone gives, at any offset and length.
  for (const Settings &settings : {Labels()[0], Labels()[5], Labels()[8]}) {
    auto p = MakeProjection(settings);
    std::vector<double> lat, lon, x, y;
    GroundPoints(lat, lon);
    CoordinatePoints(*p, x, y);
    std::size_t n = std::min(lat.size(), x.size());
    for (std::size_t i = 0; i < n; i += 7) {
      std::swap(lat[i], lat[n - 1 - i % 19]);
      std::swap(lon[i], lon[n - 1 - i % 19]);
      std::swap(x[i], x[n - 1 - i % 23]);
      std::swap(y[i], y[n - 1 - i % 23]);
    }
    std::vector<double> fx(n), fy(n), ila(n), ilo(n);
    p->Forward(n, lat.data(), lon.data(), fx.data(), fy.data());
    p->Inverse(n, x.data(), y.data(), ila.data(), ilo.data());
    for (std::size_t i = 0; i < n; ++i) {
      double a, b;
      p->Forward(1, &lat[i], &lon[i], &a, &b);
      ASSERT_TRUE(Same(a, fx[i]) && Same(b, fy[i])) << "forward " << i;
      p->Inverse(1, &x[i], &y[i], &a, &b);
      ASSERT_TRUE(Same(a, ila[i]) && Same(b, ilo[i])) << "inverse " << i;
    }
    for (std::size_t offset : {0, 3, 17}) {
      for (std::size_t m = 0; m <= 37 && offset + m <= n; ++m) {
        std::vector<double> a(m), b(m);
        p->Forward(m, &lat[offset], &lon[offset], a.data(), b.data());
        for (std::size_t i = 0; i < m; ++i)
          ASSERT_TRUE(Same(a[i], fx[offset + i]) && Same(b[i], fy[offset + i]))
              << offset << " " << m;
        p->Inverse(m, &x[offset], &y[offset], a.data(), b.data());
        for (std::size_t i = 0; i < m; ++i)
          ASSERT_TRUE(Same(a[i], ila[offset + i]) && Same(b[i], ilo[offset + i]))
              << offset << " " << m;
      }
    }
  }
}

TEST(BatchTest, ThePathFollowsTheCpuAndTheEnvironment) {
  const char *setting = std::getenv("VARN_SIMD");
  const std::string path = Varn::BatchKernels::ActivePath();
  __builtin_cpu_init();
  const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  const bool avx512 = __builtin_cpu_supports("avx512f");
#ifdef VARN_WITH_SIMD
  const bool built = true;
#else
  const bool built = false;
#endif
  using Varn::ParseSimdSetting;
  using Varn::SimdSetting;
  EXPECT_EQ(Varn::ProcessSimdSetting(), ParseSimdSetting(setting));
  if (!built || ParseSimdSetting(setting) == SimdSetting::Scalar) {
    EXPECT_EQ(path, "scalar");
  } else if (ParseSimdSetting(setting) == SimdSetting::Avx2) {
    EXPECT_EQ(path, avx2 ? "avx2" : "scalar");
  } else {
    EXPECT_EQ(path, avx512 ? "avx512" : avx2 ? "avx2" : "scalar");
  }
  RecordProperty("batch_path", path);
}

TEST(BatchTest, VarnSimdReadsTheWordsForOffInAnyCase) {
  using Varn::ParseSimdSetting;
  using Varn::SimdSetting;
  const struct {
    const char *text;
    SimdSetting want;
  } cases[] = {
      {"0", SimdSetting::Scalar},     {"off", SimdSetting::Scalar},  {"OFF", SimdSetting::Scalar},
      {"False", SimdSetting::Scalar}, {"no", SimdSetting::Scalar},   {"No", SimdSetting::Scalar},
      {"avx2", SimdSetting::Avx2},    {"AVX2", SimdSetting::Avx2},   {nullptr, SimdSetting::Best},
      {"", SimdSetting::Best},        {"1", SimdSetting::Best},      {"on", SimdSetting::Best},
      {"sse2", SimdSetting::Best},    {"offf", SimdSetting::Best},   {"of", SimdSetting::Best},
      {"0 ", SimdSetting::Best},      {"avx512", SimdSetting::Best},
  };
  for (const auto &c : cases)
    EXPECT_EQ(ParseSimdSetting(c.text), c.want) << (c.text != nullptr ? c.text : "(unset)");
}

// --- Accuracy against the long double reference, over the accuracy tables ---

using VarnTest::BodySettings;
using VarnTest::kEarth;
using VarnTest::kInverseLabels;
using VarnTest::kMars;
using VarnTest::kSphere;

TEST(BatchAccuracyTest, ForwardNoWorseThanThePerPointPathPlusFourUlpOfRho) {
  // The flat body (e = 0.8) takes the scalar loops, so its bound holds with
  // nothing to spare; the others take the vector loops where the CPU has them.
  const VarnTest::Body flat{10.0L, 6.0L};
  double worst = 0.0;
  for (const auto &body : {kEarth, kMars, kSphere, flat}) {
    for (const char *type : {"Planetographic", "Planetocentric"}) {
      for (double center : {71.0, 90.0, -71.0, -90.0, 45.0}) {
        auto p =
            MakeProjection(With(BodySettings(body), {{"CenterLatitude", Varn::vString(center, 17)},
                                                     {"CenterLongitude", "15"},
                                                     {"LatitudeType", type}}));
        const bool centric = p->LatitudeTypeValue() == Projection::Planetocentric;
        const VarnTest::Real graphicCenter = centric ? body.Graphic(center) : center;
        const VarnTest::Polar ref{body, graphicCenter, 15};
        const double s = center < 0 ? -1 : 1;
        std::vector<double> lat, lon;
        for (double l = -30.0; l <= 90.0; l += 0.731) {
          for (double lo : {15.0, 16.5, 100.0, 195.0, 300.0, -44.0}) {
            lat.push_back(s * (l > 89.9 ? 90.0 : l));
            lon.push_back(lo);
          }
        }
        for (int k = 1; k <= 40; ++k) {  // next to the pole
          lat.push_back(s * (90.0 - std::pow(10.0, -k / 4.0)));
          lon.push_back(k * 37.0);
        }
        std::vector<double> x(lat.size()), y(lat.size());
        ASSERT_EQ(p->Forward(lat.size(), lat.data(), lon.data(), x.data(), y.data()), lat.size());
        for (std::size_t i = 0; i < lat.size(); ++i) {
          VarnTest::Real rx, ry;
          ref.Forward(centric ? body.Graphic(lat[i]) : lat[i], lon[i], rx, ry);
          const auto error = [&](double px, double py) {
            return std::max(std::fabs(px - static_cast<double>(rx)),
                            std::fabs(py - static_cast<double>(ry)));
          };
          p->SetGround(lat[i], lon[i]);
          const double own = error(p->XCoord(), p->YCoord());
          const double ulp = Ulp(std::hypot(p->XCoord(), p->YCoord()));
          EXPECT_LE(error(x[i], y[i]), own + 4 * ulp)
              << body.a << " " << type << " " << center << " " << lat[i] << " " << lon[i];
          if (ulp > 0)
            worst = std::max(worst, (error(x[i], y[i]) - own) / ulp);
        }
      }
    }
  }
  RecordProperty("worst_forward_excess_ulp_of_rho", Varn::vString(worst, 3));
}

TEST(BatchAccuracyTest, InverseWithinThreeHundredthsOfAPicodegree) {
  double worst = 0.0;
  for (const auto &body : {kEarth, kMars, kSphere}) {
    for (const auto &l : kInverseLabels) {
      auto p =
          MakeProjection(With(With(BodySettings(body), {{"CenterLongitude", "-20"}}), l.changes));
      const bool centric = p->LatitudeTypeValue() == Projection::Planetocentric;
      const bool west = p->LongitudeDirectionValue() == Projection::PositiveWest;
      const VarnTest::Polar ref{body, l.center, west ? 20.0L : -20.0L};
      const double s = l.center < 0 ? -1 : 1;
      std::vector<double> x, y, lat, lon;
      for (double la = -30.0; la < 90.0; la += 1.37) {
        for (double lo : {-20.0, 0.5, 91.0, 179.0, 250.0}) {
          VarnTest::Real rx, ry;
          ref.Forward(centric ? body.Graphic(s * la) : s * la, west ? -lo : lo, rx, ry);
          x.push_back(static_cast<double>(rx));
          y.push_back(static_cast<double>(ry));
          lat.push_back(s * la);
          lon.push_back(p->LongitudeDomain() == 180 ? Projection::To180Domain(lo)
                                                    : Projection::To360Domain(lo));
        }
      }
      std::vector<double> bl(x.size()), bo(x.size());
      ASSERT_EQ(p->Inverse(x.size(), x.data(), y.data(), bl.data(), bo.data()), x.size());
      for (std::size_t i = 0; i < x.size(); ++i) {
        const double dLat = std::fabs(bl[i] - lat[i]);
        double dLon = std::fabs(bo[i] - lon[i]);
        dLon = std::min(dLon, std::fabs(dLon - 360.0));
        // The whole chain's worst (x and y rounded, then t from them) is
        // 3.02e-14 degrees, at a point of the sphere.
        EXPECT_LE(dLat, 3.5e-14) << body.a << " " << l.center << " " << lat[i] << " " << lon[i];
        EXPECT_LE(dLon, 3.5e-14) << body.a << " " << l.center << " " << lat[i] << " " << lon[i];
        worst = std::max({worst, dLat, dLon});
      }
    }
  }
  RecordProperty("worst_inverse_error_deg", Varn::vString(worst, 3));
}

TEST(BatchThreadTest, ThreadsSharingOneObjectSeeWhatOneThreadSees) {
  auto p = MakeProjection(
      With(EarthNorth(), {{"CenterLatitude", "-71"}, {"LatitudeType", "Planetocentric"}}));
  std::vector<double> lat, lon;
  for (int i = 0; i < 4000; ++i) {
    lat.push_back(-60.0 - i * 0.0075);
    lon.push_back(i * 0.09);
  }
  const std::size_t n = lat.size();
  std::vector<double> x(n), y(n), la(n), lo(n);
  p->Forward(n, lat.data(), lon.data(), x.data(), y.data());
  p->Inverse(n, x.data(), y.data(), la.data(), lo.data());

  const unsigned count = 8;
  std::atomic<unsigned> ready{0};
  std::vector<int> mismatches(count, 0);
  std::vector<std::thread> threads;
  const Projection &shared = *p;
  for (unsigned k = 0; k < count; ++k) {
    threads.emplace_back([&, k] {
      ++ready;
      while (ready.load() < count)
        std::this_thread::yield();
      std::vector<double> tx(n), ty(n), tla(n), tlo(n);
      for (int round = 0; round < 5; ++round) {
        shared.Forward(n, lat.data(), lon.data(), tx.data(), ty.data());
        shared.Inverse(n, tx.data(), ty.data(), tla.data(), tlo.data());
        for (std::size_t i = 0; i < n; ++i) {
          mismatches[k] += !(Same(tx[i], x[i]) && Same(ty[i], y[i]) && Same(tla[i], la[i]) &&
                             Same(tlo[i], lo[i]));
        }
      }
    });
  }
  for (auto &t : threads)
    t.join();
  for (unsigned k = 0; k < count; ++k)
    EXPECT_EQ(mismatches[k], 0) << "thread " << k;
}

// --- The base's versions, for a projection that does not override them ------

namespace {

// x = longitude, y = latitude; SetCoordinate refuses x < 0 by raising and
// y < 0 by returning false.
class Simple : public VarnTest::AxesProjection {
 public:
  explicit Simple(Pvl &label) : AxesProjection(label) {}
  bool SetCoordinate(double x, double y) override {
    SetXY(x, y);
    if (x < 0)
      throw vException::Message(vException::Conversion, "refused", "Simple", __LINE__);
    if (y < 0)
      return false;
    latitude = y;
    longitude = x;
    good = true;
    return true;
  }
  std::string Name() const override { return "Simple"; }
};

}  // namespace

TEST(BatchBaseTest, RunsThePerPointOperationsAndPutsTheCurrentPointBack) {
  Pvl label = MakeLabel(EarthNorth());
  Simple p(label);
  p.SetGround(1.0, 2.0);
  double a[4] = {10, 20, 30, kInf}, b[4] = {-1, 5, -7, 8};
  EXPECT_EQ(p.Forward(4, a, b, a, b), 3u);  // in place: now a = x = lon, b = y = lat
  EXPECT_EQ(a[0], -1.0);
  EXPECT_EQ(b[0], 10.0);
  EXPECT_EQ(b[3], kInf);
  double la[4], lo[4];
  // x = -1 raises, x = 5 passes, x = -7 raises, x = 8 with y = inf passes but is not finite.
  EXPECT_EQ(p.Inverse(4, a, b, la, lo), 1u);
  EXPECT_TRUE(std::isnan(la[0]) && std::isnan(lo[0]));
  EXPECT_EQ(la[1], 20.0);
  EXPECT_EQ(lo[1], 5.0);
  EXPECT_TRUE(std::isnan(la[2]) && std::isnan(lo[2]));
  EXPECT_EQ(la[3], kInf);
  double c[1] = {3.0}, d[1] = {-3.0};
  EXPECT_EQ(p.Inverse(1, c, d, la, lo), 0u);  // SetCoordinate's false
  EXPECT_TRUE(std::isnan(la[0]) && std::isnan(lo[0]));
  EXPECT_EQ(p.Latitude(), 1.0);
  EXPECT_EQ(p.Longitude(), 2.0);
  EXPECT_EQ(p.XCoord(), 2.0);
  EXPECT_EQ(p.YCoord(), 1.0);
  EXPECT_TRUE(p.IsGood());
}

TEST(BatchBaseTest, ThreadsSharingOneObjectAreSerialised) {
  Pvl label = MakeLabel(EarthNorth());
  Simple p(label);
  const std::size_t n = 2000;
  std::vector<std::thread> threads;
  std::atomic<int> wrong{0};
  for (int k = 0; k < 6; ++k) {
    threads.emplace_back([&, k] {
      std::vector<double> lat(n, k), lon(n), x(n), y(n);
      for (std::size_t i = 0; i < n; ++i)
        lon[i] = static_cast<double>(i);
      for (int round = 0; round < 5; ++round) {
        p.Forward(n, lat.data(), lon.data(), x.data(), y.data());
        for (std::size_t i = 0; i < n; ++i)
          wrong += x[i] != lon[i] || y[i] != k;
      }
    });
  }
  for (auto &t : threads)
    t.join();
  EXPECT_EQ(wrong.load(), 0);
}

// --- The host's pool of threads for batch calls ----------------------------

TEST(BatchPoolThreadTest, ResultsAreTheSameBitsWhateverTheThreadCount) {
  for (const Settings &settings : {Labels()[0], Labels()[5]}) {
    auto p = MakeProjection(settings);
    for (const std::size_t n : {0ul, 1ul, 8191ul, 70001ul, 200003ul}) {
      std::vector<double> lat(n), lon(n);
      for (std::size_t i = 0; i < n; ++i) {
        lat[i] = (i % 7 == 3) ? kNaN : -60.0 + 150.0 * std::fmod(i * 0.618034, 1.0);
        lon[i] = std::fmod(i * 37.1, 720.0) - 360.0;
      }
      std::vector<double> x(n), y(n), la(n), lo(n);
      const std::size_t forward = p->Forward(n, lat.data(), lon.data(), x.data(), y.data());
      const std::size_t inverse = p->Inverse(n, x.data(), y.data(), la.data(), lo.data());
      for (const int threads : {1, 2, 3, 7, 16, 0}) {
        std::vector<double> px(n), py(n), pla(n), plo(n);
        EXPECT_EQ(
            Varn::ParallelForward(*p, n, lat.data(), lon.data(), px.data(), py.data(), threads),
            forward);
        EXPECT_EQ(
            Varn::ParallelInverse(*p, n, px.data(), py.data(), pla.data(), plo.data(), threads),
            inverse);
        int wrong = 0;
        for (std::size_t i = 0; i < n; ++i) {
          wrong += !(Same(px[i], x[i]) && Same(py[i], y[i]) && Same(pla[i], la[i]) &&
                     Same(plo[i], lo[i]));
        }
        EXPECT_EQ(wrong, 0) << n << " points on " << threads << " threads";
        // In place: the outputs are the inputs.
        std::vector<double> a = lat, b = lon;
        Varn::ParallelForward(*p, n, a.data(), b.data(), a.data(), b.data(), threads);
        for (std::size_t i = 0; i < n; ++i)
          ASSERT_TRUE(Same(a[i], x[i]) && Same(b[i], y[i])) << "in place " << i;
      }
    }
  }
}

TEST(BatchPoolThreadTest, EveryRangeOnceAndCallersFromSeveralThreadsTakeTurns) {
  const std::size_t n = 300000;
  std::vector<std::thread> callers;
  std::atomic<int> wrong{0};
  for (int k = 0; k < 4; ++k) {
    callers.emplace_back([&, k] {
      std::vector<unsigned char> hits(n, 0);
      std::atomic<int> misaligned{0};
      Varn::BatchPool::Run(n, 2 + k, [&](std::size_t begin, std::size_t end) {
        misaligned += begin % 64 != 0 || end <= begin;
        for (std::size_t i = begin; i < end; ++i)
          ++hits[i];
      });
      for (std::size_t i = 0; i < n; ++i)
        wrong += hits[i] != 1;
      wrong += misaligned.load();
    });
  }
  for (auto &t : callers)
    t.join();
  EXPECT_EQ(wrong.load(), 0);
  // One pool for the process, never more threads than the largest call asked for.
  EXPECT_GE(Varn::BatchPool::StartedThreads(), 1);
  EXPECT_LE(Varn::BatchPool::StartedThreads(), std::max(15, Varn::AvailableCores() - 1));
}

TEST(BatchPoolThreadTest, SeatsAreDistinctAndTheCallingThreadAloneWouldFinish) {
  for (const int threads : {1, 2, 5, 16}) {
    for (int round = 0; round < 20; ++round) {
      // Tasks from a shared counter, as a caller of RunSeats shares out its work.
      const int tasks = 200;
      std::vector<std::atomic<int>> done(tasks), seated(threads);
      std::atomic<int> next{0}, outside{0};
      const std::thread::id caller = std::this_thread::get_id();
      Varn::BatchPool::RunSeats(threads, [&](int seat) {
        if (seat < 0 || seat >= threads || (seat == 0) != (std::this_thread::get_id() == caller)) {
          ++outside;
          return;
        }
        ++seated[seat];
        for (int k = next++; k < tasks; k = next++)
          ++done[k];
      });
      int wrong = outside.load();
      for (const auto &d : done)
        wrong += d.load() != 1;
      for (const auto &s : seated)
        wrong += s.load() > 1;
      EXPECT_EQ(wrong, 0) << threads << " threads";
      EXPECT_EQ(seated[0].load(), 1);
    }
  }
  EXPECT_THROW(Varn::BatchPool::RunSeats(3,
                                         [](int seat) {
                                           if (seat == 0)
                                             throw std::runtime_error("seat");
                                         }),
               std::runtime_error);
}

TEST(BatchPoolThreadTest, WorkThatRaisesOrCallsThePoolAgain) {
  const std::size_t n = 100000;
  // The first exception reaches the caller once every thread has finished.
  EXPECT_THROW(Varn::BatchPool::Run(n, 4,
                                    [](std::size_t begin, std::size_t) {
                                      if (begin >= 50000)
                                        throw std::runtime_error("chunk");
                                    }),
               std::runtime_error);
  // A call from inside a call's work (on the calling thread as on the pool's) runs on its
  // thread, without waiting for itself; the outer chunks here are large enough to be split.
  const std::size_t many = 1000000;
  std::atomic<std::size_t> covered{0};
  Varn::BatchPool::Run(many, 2, [&](std::size_t begin, std::size_t end) {
    ASSERT_GE(end - begin, 2 * Varn::BatchPool::kMinPartPoints);
    Varn::BatchPool::Run(end - begin, 4, [&](std::size_t b, std::size_t e) { covered += e - b; });
    Varn::BatchPool::RunSeats(4, [&](int seat) { covered += seat == 0 ? 0 : many; });
  });
  EXPECT_EQ(covered.load(), many);
  // The pool still serves.
  std::atomic<std::size_t> again{0};
  Varn::BatchPool::Run(n, 0, [&](std::size_t begin, std::size_t end) { again += end - begin; });
  EXPECT_EQ(again.load(), n);
}
