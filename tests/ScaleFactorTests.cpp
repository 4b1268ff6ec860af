// Scale factors from numerical derivatives, against the closed form of the
// polar stereographic projection: conformal (h = k, s = k^2, omega = 0), k =
// rho / (a m(phi)) with its limit at the pole, and the meridian convergence
// the longitude offset from the center meridian (its negative on a south
// polar map).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>

#include "ProjectionFactory.h"
#include "Reference.h"
#include "ScaleFactors.h"
#include "TestLabels.h"

using Varn::Crs::ComputeScaleFactors;
using Varn::Crs::ScaleFactors;
using VarnTest::Body;
using VarnTest::kPiL;
using VarnTest::Polar;
using VarnTest::Real;

namespace {

struct Case {
  const char *name;
  Body body;
  double centerLatitude;   // as the label gives it
  double centerLongitude;  // as the label gives it
  bool planetocentric;
  bool west;
};

std::unique_ptr<Varn::Projection> Make(const Case &c) {
  Varn::Pvl label = VarnTest::MakeLabel(
      VarnTest::With(VarnTest::EarthNorth(),
                     {{"EquatorialRadius", Varn::vString(static_cast<double>(c.body.a), 17)},
                      {"PolarRadius", Varn::vString(static_cast<double>(c.body.b), 17)},
                      {"LatitudeType", c.planetocentric ? "Planetocentric" : "Planetographic"},
                      {"LongitudeDirection", c.west ? "PositiveWest" : "PositiveEast"},
                      {"CenterLatitude", Varn::vString(c.centerLatitude, 17)},
                      {"CenterLongitude", Varn::vString(c.centerLongitude, 17)}}));
  return Varn::ProjectionFactory::Create(label, false);
}

/** k at a planetographic latitude (degrees), from the closed form; the limit at the pole. */
Real ClosedFormScale(const Polar &polar, Real graphic) {
  const Body &b = polar.body;
  const Real phi = polar.Sign() * graphic * kPiL / 180;  // in the projection's own hemisphere
  if (std::fabs(graphic) == 90) {
    if (polar.AtPole())
      return 1;
    const Real c = std::fabs(polar.centerLatitude) * kPiL / 180;
    return b.M(c) * b.E4() / (2 * b.T(c));
  }
  return polar.Rho(phi) / (b.a * b.M(phi));
}

}  // namespace

TEST(ScaleFactors, MatchTheClosedFormFromThePoleIntoTheFarHemisphere) {
  const Body earth{6378137.0L, 6356752.314245179L};
  const Body mars{3396190.0L, 3376200.0L};
  const Body moon{1737400.0L, 1737400.0L};
  const Case cases[] = {
      {"Earth north, true scale at 71", earth, 71, 0, false, false},
      {"Earth south, true scale at -71, center 45", earth, -71, 45, false, false},
      {"Mars north planetocentric, true scale at 71", mars, 71, 0, true, false},
      {"Earth north, scale 1 at the pole, center 270", earth, 90, 270, false, false},
      {"Moon south, scale 1 at the pole, positive west", moon, -90, 180, true, true},
      {"Mars south, true scale at -80, positive west", mars, -80, -30, false, true},
  };
  // Latitudes of the projection's own hemisphere, from its pole to 30 into the far one.
  const double latitudes[] = {90, 89.999, 89.9, 88, 80, 71, 60, 45, 20, 0, -10, -30};
  const double offsets[] = {0, 13, -47.5, 90, 135, 180, -179};  // from the center, east degrees
  double worstScale = 0, worstOmega = 0, worstGamma = 0;        // reported at the end
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<Varn::Projection> projection = Make(c);
    const Real trueScale = c.planetocentric ? c.body.Graphic(c.centerLatitude) : c.centerLatitude;
    const Polar polar{c.body, std::fabs(c.centerLatitude) == 90 ? c.centerLatitude : trueScale,
                      c.west ? -c.centerLongitude : c.centerLongitude};
    const double sign = c.centerLatitude < 0 ? -1.0 : 1.0;
    for (double own : latitudes) {
      const double graphic = sign * own;
      const double latitude =
          c.planetocentric ? static_cast<double>(c.body.Centric(graphic)) : graphic;
      const Real k = ClosedFormScale(polar, graphic);
      for (double offset : offsets) {
        const double eastLongitude = static_cast<double>(polar.centerLongitude) + offset;
        const double longitude = c.west ? -eastLongitude : eastLongitude;
        SCOPED_TRACE("latitude " + std::to_string(latitude) + ", longitude " +
                     std::to_string(longitude));
        ScaleFactors f;
        ASSERT_TRUE(ComputeScaleFactors(*projection, latitude, longitude, f));
        EXPECT_NEAR(f.meridianScale / k, 1.0, 1e-8);
        EXPECT_NEAR(f.parallelScale / k, 1.0, 1e-8);
        EXPECT_NEAR(f.arealScale / (k * k), 1.0, 1e-8);
        EXPECT_LT(std::fabs(f.angularDistortion), 1e-6);
        // The convergence is the offset on a north polar map, its negative on a south one.
        const double gamma = std::remainder(f.meridianConvergence - sign * offset, 360.0);
        EXPECT_LT(std::fabs(gamma), 1e-6) << f.meridianConvergence;
        for (Real ratio : {f.meridianScale / k, f.parallelScale / k, f.arealScale / (k * k)})
          worstScale = std::max(worstScale, static_cast<double>(std::fabs(ratio - 1)));
        worstOmega = std::max(worstOmega, std::fabs(f.angularDistortion));
        worstGamma = std::max(worstGamma, std::fabs(gamma));
      }
    }
  }
  std::printf("worst: h, k, s %.1e relative; omega %.1e deg; gamma %.1e deg\n", worstScale,
              worstOmega, worstGamma);
}

TEST(ScaleFactors, RefuseWhatCannotBeDifferentiated) {
  const Case earth{"Earth", {6378137.0L, 6356752.314245179L}, 71, 0, false, false};
  std::unique_ptr<Varn::Projection> projection = Make(earth);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  ScaleFactors f;
  f.meridianScale = 42;
  for (const auto &point : {std::pair<double, double>{90.5, 0},
                            {nan, 0},
                            {45, nan},
                            {45, std::numeric_limits<double>::infinity()}}) {
    EXPECT_FALSE(ComputeScaleFactors(*projection, point.first, point.second, f))
        << point.first << " " << point.second;
  }
  EXPECT_EQ(f.meridianScale, 42);
}
