// The batch operations Forward and Inverse against the per-point operations:
// every bit over a table of labels and awkward points, in place, refused
// points, and threads sharing one object; the base's own versions too.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

#include "PolarProbe.h"
#include "ProjectionFactory.h"
#include "TestLabels.h"
#include "vException.h"

using Varn::Projection;
using Varn::Pvl;
using Varn::vException;
using VarnTest::EarthNorth;
using VarnTest::MakeLabel;
using VarnTest::Settings;
using VarnTest::With;

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

std::uint64_t Bits(double v) {
  std::uint64_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

// Same bits, or both NaN (a NaN's payload is not part of the contract).
bool Same(double a, double b) {
  return Bits(a) == Bits(b) || (std::isnan(a) && std::isnan(b));
}

std::unique_ptr<Projection> Make(const Settings &settings) {
  Pvl label = MakeLabel(settings);
  return Varn::ProjectionFactory::Create(label, false);
}

// Labels that reach every branch of the two operations.
std::vector<Settings> Labels() {
  const Settings mars =
      With(EarthNorth(), {{"EquatorialRadius", "3396190"}, {"PolarRadius", "3376200"}});
  const Settings sphere =
      With(EarthNorth(), {{"EquatorialRadius", "1737400"}, {"PolarRadius", "1737400"}});
  const Settings flat = With(EarthNorth(), {{"EquatorialRadius", "10"}, {"PolarRadius", "1.5"}});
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

void ExpectSame(const Expected &e, const std::vector<double> &a, const std::vector<double> &b,
                std::size_t finite, const char *what) {
  EXPECT_EQ(finite, e.finite) << what;
  for (std::size_t i = 0; i < e.a.size(); ++i) {
    ASSERT_TRUE(Same(a[i], e.a[i]) && Same(b[i], e.b[i]))
        << what << " point " << i << ": " << a[i] << " " << b[i] << " instead of " << e.a[i] << " "
        << e.b[i];
  }
}

}  // namespace

TEST(BatchTest, ForwardGivesSetGroundsBitsForEveryLabelAndPoint) {
  for (const Settings &settings : Labels()) {
    auto p = Make(settings);
    std::vector<double> lat, lon;
    GroundPoints(lat, lon);
    const Expected e = PerPointForward(*p, lat, lon);
    std::vector<double> x(lat.size()), y(lat.size());
    const std::size_t finite = p->Forward(lat.size(), lat.data(), lon.data(), x.data(), y.data());
    ExpectSame(e, x, y, finite, "separate");
    // In place, and crosswise.
    std::vector<double> a = lat, b = lon;
    ExpectSame(e, a, b, p->Forward(a.size(), a.data(), b.data(), a.data(), b.data()), "in place");
    a = lat, b = lon;
    EXPECT_EQ(p->Forward(a.size(), a.data(), b.data(), b.data(), a.data()), e.finite);
    ExpectSame(e, b, a, e.finite, "crosswise");
  }
}

TEST(BatchTest, InverseGivesSetCoordinatesBitsAndNaNWhereItRaises) {
  for (const Settings &settings : Labels()) {
    auto p = Make(settings);
    std::vector<double> x, y;
    CoordinatePoints(*p, x, y);
    const Expected e = PerPointInverse(*p, x, y);
    std::vector<double> lat(x.size()), lon(x.size());
    ExpectSame(e, lat, lon, p->Inverse(x.size(), x.data(), y.data(), lat.data(), lon.data()),
               "separate");
    std::vector<double> a = x, b = y;
    ExpectSame(e, a, b, p->Inverse(a.size(), a.data(), b.data(), a.data(), b.data()), "in place");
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
  ExpectSame(e, lat, lon, finite, "beyond the pole");
  for (int i = 0; i < 3; ++i)
    EXPECT_TRUE(std::isnan(lat[i]) && std::isnan(lon[i])) << i;
  EXPECT_EQ(lat[3], 90.0);
  EXPECT_EQ(p.Inverse(0, nullptr, nullptr, nullptr, nullptr), 0u);
}

TEST(BatchTest, BatchCallsLeaveTheCurrentPointAlone) {
  auto p = Make(EarthNorth());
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

TEST(BatchThreadTest, ThreadsSharingOneObjectSeeWhatOneThreadSees) {
  auto p =
      Make(With(EarthNorth(), {{"CenterLatitude", "-71"}, {"LatitudeType", "Planetocentric"}}));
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
class Simple : public Projection {
 public:
  explicit Simple(Pvl &label) : Projection(label) {}
  bool SetGround(double lat, double lon) override {
    latitude = lat;
    longitude = lon;
    SetComputedXY(lon, lat);
    good = true;
    return true;
  }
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
  bool XYRange(double &, double &, double &, double &) override { return false; }
  std::string Name() const override { return "Simple"; }
  std::string Version() const override { return "1.0"; }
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
