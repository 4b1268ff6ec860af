// CheckedPoints: the programs' rule for outside points over arrays, beside
// the projection's own batch, which checks nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "CheckedPoints.h"
#include "DoubleBits.h"
#include "TestLabels.h"
#include "vException.h"

using Varn::CheckedPoints;
using VarnTest::EarthNorth;
using VarnTest::With;

using VarnTest::kInf;
using VarnTest::kNaN;
using VarnTest::SameBits;

// Each case runs one point through a CheckedPoints and through the projection it was built on. A
// refused point must come out as two NaNs, a count of 0 and a fault from ForwardFault; an accepted
// one must match the plain batch bit for bit. The cases at the poles hold the rule's edge: with
// true scale at 71, latitude -90 is refused while -89.999999 is still projected, however far out
// it lands.
TEST(CheckedPointsTest, ForwardRefusesWhatTheProjectionsOwnBatchProjects) {
  const struct {
    const char *center, *type;
    double lat, lon;
    bool refused;
  } cases[] = {
      {"71", "Planetographic", 95.0, 0.0, true},
      {"71", "Planetographic", -90.5, 10.0, true},
      {"71", "Planetographic", kNaN, 0.0, true},
      {"71", "Planetographic", 45.0, kInf, true},
      {"71", "Planetographic", 45.0, kNaN, true},
      {"71", "Planetographic", -90.0, 0.0, true},  // the opposite pole
      {"90", "Planetographic", -90.0, 33.0, true},
      {"-71", "Planetographic", 90.0, 0.0, true},
      {"-71", "Planetocentric", 90.0, 0.0, true},
      {"71", "Planetographic", 90.0, 123.0, false},  // the map's own pole
      {"-71", "Planetographic", -90.0, 5.0, false},
      {"71", "Planetographic", -89.999999, 0.0, false},  // near the opposite pole: far out
      {"-71", "Planetographic", 90.0 - 1e-9, 0.0, false},
      {"71", "Planetographic", 60.0, -725.0, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.center) + " " + c.type + " " + std::to_string(c.lat) + " " +
                 std::to_string(c.lon));
    const auto b = VarnTest::MakeLabelAndProjection(
        With(EarthNorth(), {{"CenterLatitude", c.center}, {"LatitudeType", c.type}}));
    const CheckedPoints checked(*b.projection, b.Mapping());
    double x = 0.0, y = 0.0, plainX = 0.0, plainY = 0.0;
    const std::size_t finite = checked.Forward(1, &c.lat, &c.lon, &x, &y);
    b.projection->Forward(1, &c.lat, &c.lon, &plainX, &plainY);
    if (c.refused) {
      EXPECT_TRUE(std::isnan(x) && std::isnan(y)) << x << " " << y;
      EXPECT_EQ(finite, 0U);
      EXPECT_NE(checked.ForwardFault(c.lat, c.lon), Varn::GroundPointFault::None);
    } else {
      EXPECT_TRUE(SameBits(x, plainX) && SameBits(y, plainY));
      // The count is tied to what was written, and the next check then requires both outputs to be
      // finite, so an accepted point has to count as 1.
      EXPECT_EQ(finite, std::isfinite(x) && std::isfinite(y) ? 1U : 0U);
      EXPECT_TRUE(std::isfinite(x) && std::isfinite(y)) << x << " " << y;
    }
  }
}

TEST(CheckedPointsTest, InverseRefusesCoordinatesThatAreNotFinite) {
  const auto b = VarnTest::MakeLabelAndProjection(EarthNorth());
  const CheckedPoints checked(*b.projection, b.Mapping());
  // Read the arrays by column. One bad coordinate is enough to refuse a pair: (inf, 0) and (-inf,
  // 3) both go, although their y is finite. Only (1e6, -2e6) and the origin remain, hence the
  // count of 2 below.
  const double xs[] = {kInf, 0.0, kNaN, 1e6, -kInf, 0.0};
  const double ys[] = {0.0, -kInf, 0.0, -2e6, 3.0, 0.0};
  const bool refused[] = {true, true, true, false, true, false};
  double lat[6], lon[6], plainLat[6], plainLon[6];
  EXPECT_EQ(checked.Inverse(6, xs, ys, lat, lon), 2U);
  b.projection->Inverse(6, xs, ys, plainLat, plainLon);
  // The projection's own batch gives a pole for an infinite coordinate.
  EXPECT_TRUE(std::isfinite(plainLat[0]));
  for (int i = 0; i < 6; ++i) {
    if (refused[i]) {
      EXPECT_TRUE(std::isnan(lat[i]) && std::isnan(lon[i])) << i;
    } else {
      EXPECT_TRUE(SameBits(lat[i], plainLat[i]) && SameBits(lon[i], plainLon[i])) << i;
    }
  }
}

TEST(CheckedPointsTest, LongArraysInPlaceKeepEveryAcceptedResult) {
  // More points than one block, refusals on both sides of a block's edge,
  // and the outputs in the inputs' arrays.
  const auto b = VarnTest::MakeLabelAndProjection(EarthNorth());
  const CheckedPoints checked(*b.projection, b.Mapping());
  const std::size_t n = 2500;
  std::vector<double> lat(n), lon(n);
  for (std::size_t i = 0; i < n; ++i) {
    // Latitudes climb by 0.012 degrees a point, from 60 to 89.988, so none reaches the pole by
    // itself. Longitudes run on past 360, up to 924.63.
    lat[i] = 60.0 + 30.0 * static_cast<double>(i) / n;
    lon[i] = static_cast<double>(i) * 0.37;
  }
  // These four become the refused points: the first, the last, and the two neighbours at 1023 and
  // 1024.
  for (std::size_t i : {0UL, 1023UL, 1024UL, 2499UL})
    lat[i] = -90.0;
  std::vector<double> x(n), y(n);
  // The expected values are computed first, into arrays of their own. The four points at -90 are
  // projected here too, but their results are never compared.
  b.projection->Forward(n, lat.data(), lon.data(), x.data(), y.data());
  // Work on copies: the in-place call overwrites u and v, while lat must keep the inputs to tell
  // below which points were refused.
  std::vector<double> u = lat, v = lon;
  EXPECT_EQ(checked.Forward(n, u.data(), v.data(), u.data(), v.data()), n - 4);
  for (std::size_t i = 0; i < n; ++i) {
    if (lat[i] == -90.0) {
      EXPECT_TRUE(std::isnan(u[i]) && std::isnan(v[i])) << i;
    } else {
      ASSERT_TRUE(SameBits(u[i], x[i]) && SameBits(v[i], y[i])) << i;
    }
  }
  // And back, in place: every accepted point returns.
  EXPECT_EQ(checked.Inverse(n, u.data(), v.data(), u.data(), v.data()), n - 4);
  // Only latitudes are compared. Point 1022 went in at longitude 378.14, and x and y cannot tell
  // that from 18.14.
  for (std::size_t i = 1; i < 1023; ++i)
    ASSERT_NEAR(u[i], lat[i], 1e-9) << i;
}

TEST(CheckedPointsTest, ACenterLongitudeTooFarOutForPointsIsRefusedWithTheRangesBound) {
  const struct {
    const char *center;
    const char *message;  // after "CenterLongitude [...] "; "" when accepted
  } cases[] = {
      {"999999999999.9",
       "[999999999999.9] lies 11111111111 steps of 90 degrees from "
       "MinimumLongitude [0]"},
      {"1e13", "[10000000000000] lies beyond 1e12 degrees"},
      {"-900001", "[-900001] lies 10000 steps of 90 degrees from MinimumLongitude [0]"},
      {"720", ""},
      {"-899000", ""},
  };
  // Steps are whole quarter turns: -900001 / 90 is -10000.01, reported as 10000 and refused, while
  // -899000 is 9988 steps and accepted.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.center);
    // The label and projection are built outside the try, so only the CheckedPoints constructor
    // can supply the expected exception.
    const auto b =
        VarnTest::MakeLabelAndProjection(With(EarthNorth(), {{"CenterLongitude", c.center}}));
    if (*c.message == '\0') {
      EXPECT_NO_THROW(CheckedPoints(*b.projection, b.Mapping()));
      continue;
    }
    try {
      CheckedPoints checked(*b.projection, b.Mapping());
      ADD_FAILURE() << "accepted";
    } catch (const Varn::vException &e) {
      const std::string text = e.what();
      EXPECT_EQ(e.Type(), Varn::vException::InvalidValue);
      // Searching backwards from position 0 can match only at 0, so this asks that the text begin
      // with the message.
      EXPECT_EQ(text.rfind(std::string("CenterLongitude ") + c.message, 0), 0U) << text;
      EXPECT_NE(text.find("too few digits"), std::string::npos) << text;
    }
  }
}
