// The scale factors of a label's map, against the published closed form of
// the polar stereographic projection evaluated in long double: conformal (h =
// k, s = k^2, omega = 0), k = rho / (a m(phi)) with its limit at the pole, and
// the meridian convergence the longitude offset from the center meridian (its
// negative on a south polar map); and the derivatives against differences of
// the plug-in's own x and y.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>

#include "Angles.h"
#include "ProjectionFactory.h"
#include "Reference.h"
#include "ScaleFactors.h"
#include "TestLabels.h"
#include "vException.h"

using Varn::Crs::MapScaleFactors;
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

Varn::Pvl MakeLabelOf(const Case &c) {
  return VarnTest::MakeLabel(
      VarnTest::With(VarnTest::EarthNorth(),
                     {{"EquatorialRadius", Varn::vString(static_cast<double>(c.body.a), 17)},
                      {"PolarRadius", Varn::vString(static_cast<double>(c.body.b), 17)},
                      {"LatitudeType", c.planetocentric ? "Planetocentric" : "Planetographic"},
                      {"LongitudeDirection", c.west ? "PositiveWest" : "PositiveEast"},
                      {"CenterLatitude", Varn::vString(c.centerLatitude, 17)},
                      {"CenterLongitude", Varn::vString(c.centerLongitude, 17)}}));
}

std::unique_ptr<Varn::Projection> Make(const Case &c) {
  Varn::Pvl label = MakeLabelOf(c);
  return Varn::ProjectionFactory::Create(label, false);
}

MapScaleFactors FactorsOf(const Case &c) {
  const Varn::Pvl label = MakeLabelOf(c);
  return MapScaleFactors(label.FindGroup("Mapping", Varn::Pvl::Traverse));
}

/**
 * k at a planetographic latitude (degrees), from the closed form k = rho / (a
 * m(phi)), Snyder's t and m written in the colatitude delta = 90 - phi (in
 * the map's own hemisphere; in the far one, in the distance from the opposite
 * pole), which long double holds to its last digit near either pole; the
 * limit C e4 / 2 at the pole.
 */
Real ClosedFormScale(const Polar &polar, Real graphic) {
  const Body &b = polar.body;
  const Real e = b.E(), e2 = b.E2();
  Real c = 2 / b.E4();
  if (!polar.AtPole()) {
    const Real center = std::fabs(polar.centerLatitude) * kPiL / 180;
    c = b.M(center) / b.T(center);
  }
  const Real own = polar.Sign() * graphic;
  if (own == 90)
    return c * b.E4() / 2;
  // In the far hemisphere, from the opposite pole's distance epsilon = 180 - delta instead.
  const bool far = own < 0;
  const Real angle = (far ? 90 + own : 90 - own) * kPiL / 180;
  const Real sinPhi = far ? -std::cos(angle) : std::cos(angle);
  const Real tanHalf = far ? 1 / std::tan(angle / 2) : std::tan(angle / 2);
  const Real t = tanHalf / std::pow((1 - e * sinPhi) / (1 + e * sinPhi), e / 2);
  const Real m = std::sin(angle) / std::sqrt(1 - e2 * sinPhi * sinPhi);
  return c * t / m;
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
  // Latitudes of the projection's own hemisphere, from its pole (and a hair
  // from it, where differences of x and y lose every digit) to 30 into the
  // far one, and near the opposite pole.
  const double latitudes[] = {90, 90 - 1e-13, 89.9999999, 89.999, 89.9, 88,  80,  71,
                              60, 45,         20,         0,      -10,  -30, -89, -89.9999};
  const double offsets[] = {0, 13, -47.5, 90, 135, 180, -179};  // from the center, east degrees
  double worstScale = 0, worstOmega = 0, worstGamma = 0;        // reported at the end
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<Varn::Projection> projection = Make(c);
    const MapScaleFactors factors = FactorsOf(c);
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
        ASSERT_TRUE(factors.At(latitude, longitude, f));
        EXPECT_NEAR(f.meridianScale / k, 1.0, 5e-14);
        EXPECT_EQ(f.parallelScale, f.meridianScale);
        EXPECT_NEAR(f.arealScale / (k * k), 1.0, 1e-13);
        EXPECT_EQ(f.angularDistortion, 0.0);
        // The convergence is the offset on a north polar map, its negative on a south one.
        const double gamma = std::remainder(f.meridianConvergence - sign * offset, 360.0);
        EXPECT_LT(std::fabs(gamma), 1e-12) << f.meridianConvergence;
        // Away from the poles, the derivatives against central differences of the map itself.
        if (std::fabs(own) < 89) {
          const double step = 1e-5;  // degrees
          const auto at = [&](double dLat, double dLon, double &x, double &y) {
            const double g = graphic + dLat;
            projection->SetGround(c.planetocentric ? static_cast<double>(c.body.Centric(g)) : g,
                                  c.west ? -(eastLongitude + dLon) : eastLongitude + dLon);
            x = projection->XCoord() / static_cast<double>(c.body.a);
            y = projection->YCoord() / static_cast<double>(c.body.a);
          };
          double x1, y1, x2, y2, x3, y3, x4, y4;
          at(step, 0, x1, y1);
          at(-step, 0, x2, y2);
          at(0, step, x3, y3);
          at(0, -step, x4, y4);
          const double radians = 2 * step * Varn::kDegToRad;
          const double size = std::hypot(f.dxDLatitude, f.dyDLatitude);
          EXPECT_NEAR(f.dxDLatitude, (x1 - x2) / radians, 1e-6 * size);
          EXPECT_NEAR(f.dyDLatitude, (y1 - y2) / radians, 1e-6 * size);
          EXPECT_NEAR(f.dxDLongitude, (x3 - x4) / radians, 1e-6 * size);
          EXPECT_NEAR(f.dyDLongitude, (y3 - y4) / radians, 1e-6 * size);
        }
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

TEST(ScaleFactors, NoneAtTheOppositePoleOrForPointsThatAreNone) {
  const Case earth{"Earth", {6378137.0L, 6356752.314245179L}, 71, 0, false, false};
  const MapScaleFactors factors = FactorsOf(earth);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  ScaleFactors f;
  f.meridianScale = 42;
  for (const auto &point : {std::pair<double, double>{-90, 0},
                            {90.5, 0},
                            {nan, 0},
                            {45, nan},
                            {45, std::numeric_limits<double>::infinity()}}) {
    EXPECT_FALSE(factors.At(point.first, point.second, f)) << point.first << " " << point.second;
  }
  EXPECT_EQ(f.meridianScale, 42);
  // The projection's own pole has its limit, whatever the longitude.
  ASSERT_TRUE(factors.At(90, 123, f));
  EXPECT_TRUE(std::isfinite(f.meridianScale));

  // Another projection has none here.
  Varn::Pvl other = MakeLabelOf(earth);
  other.FindGroup("Mapping", Varn::Pvl::Traverse).FindKeyword("ProjectionName")[0] = "Mercator";
  EXPECT_THROW(MapScaleFactors(other.FindGroup("Mapping", Varn::Pvl::Traverse)), Varn::vException);
}
