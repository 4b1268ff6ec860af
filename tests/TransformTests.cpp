// Forward and inverse transformation, through the Projection interface of an
// object made by the loader, checked against closed forms and a long double
// reference; white-box where a field must be forced.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "AccuracyBodies.h"
#include "Angles.h"
#include "PolarProbe.h"
#include "Reference.h"
#include "TestLabels.h"
#include "vException.h"

using Varn::Projection;
using Varn::Pvl;
using Varn::vException;
using VarnTest::Body;
using VarnTest::BodySettings;
using VarnTest::EarthNorth;
using VarnTest::kEarth;
using VarnTest::kInverseLabels;
using VarnTest::kMars;
using VarnTest::kSphere;
using VarnTest::MakeLabel;
using VarnTest::MakeProjection;
using VarnTest::Polar;
using VarnTest::Real;
using VarnTest::Settings;
using VarnTest::With;

namespace {

// Gap between |v| and the next larger double, so a tolerance can follow the magnitude of v. A
// radius of 12000 km lies between 2^23 and 2^24 m and gives 2^-29 m, about 1.9 nm. For v = 0 the
// result is the smallest subnormal, not zero.
double Ulp(double v) {
  return std::nextafter(std::fabs(v), INFINITY) - std::fabs(v);
}

}  // namespace

TEST(TransformTest, TheProjectionsOwnPoleIsTheOrigin) {
  for (const char *center : {"71", "90", "-71", "-90"}) {
    auto p =
        MakeProjection(With(EarthNorth(), {{"CenterLatitude", center}, {"CenterLongitude", "33"}}));
    // The centers stay text because they go straight into a label; the leading minus alone tells
    // which pole the projection is built on.
    const double pole = center[0] == '-' ? -90.0 : 90.0;
    // Longitude has no effect where the radius is zero, so a value two full turns out of range
    // must land on the origin too.
    for (double lon : {0.0, 45.0, 200.0, -720.0}) {
      ASSERT_TRUE(p->SetGround(pole, lon));
      EXPECT_NEAR(p->XCoord(), 0.0, 1e-9) << center << " " << lon;
      EXPECT_NEAR(p->YCoord(), 0.0, 1e-9) << center << " " << lon;
    }
  }
}

// At the origin the direction to the pole is undefined, so the inverse has to choose a longitude.
// It gives the center longitude in the north aspect and its negation in the south one: 90 becomes
// -90, which the 360 domain reports as 270.
TEST(TransformTest, InverseAtTheOriginGivesThePoleAndTheSignedCenterLongitude) {
  const struct {
    const char *centerLatitude;
    const char *domain;
    double latitude, longitude;
  } cases[] = {
      {"71", "360", 90.0, 90.0},
      {"90", "180", 90.0, 90.0},
      {"-71", "360", -90.0, 270.0},  // the negated center longitude
      {"-90", "180", -90.0, -90.0},
  };
  for (const auto &c : cases) {
    auto p = MakeProjection(With(EarthNorth(), {{"CenterLatitude", c.centerLatitude},
                                                {"CenterLongitude", "90"},
                                                {"LongitudeDomain", c.domain}}));
    ASSERT_TRUE(p->SetCoordinate(0.0, 0.0));
    EXPECT_EQ(p->Latitude(), c.latitude) << c.centerLatitude;
    EXPECT_NEAR(p->Longitude(), c.longitude, 1e-12) << c.centerLatitude << " " << c.domain;
    EXPECT_TRUE(p->IsGood());
  }
}

TEST(TransformTest, InverseLongitudeOnTheAxes) {
  for (const char *domain : {"360", "180"}) {
    auto p = MakeProjection(With(EarthNorth(), {{"LongitudeDomain", domain}}));
    // With x = 0 and y below the origin the point sits on the center meridian at any distance, so
    // the longitude must be exactly 0 with no residue from the angle conversion.
    for (double y : {-1.0, -1e3, -5e6}) {
      ASSERT_TRUE(p->SetCoordinate(0.0, y));
      EXPECT_EQ(p->Longitude(), 0.0);
    }
    ASSERT_TRUE(p->SetCoordinate(-2e6, 0.0));
    // Negative x is a quarter turn west of the center, -90 degrees. The 360 domain adds a full
    // turn, and the exact comparison leaves no room for a rounding error in that wrap.
    EXPECT_EQ(p->Longitude(), std::string(domain) == "360" ? 270.0 : -90.0);
  }
}

// The radius is a * mc * t / tc. At the latitude of true scale t equals tc, so the ratio drops out
// and a * mc remains, which tests the scale without relying on t.
TEST(TransformTest, TrueScalePointLiesAtAMcFromThePole) {
  for (const Body &body : {kEarth, kMars}) {
    for (double center : {71.0, -71.0, 45.0, -30.0}) {
      auto p =
          MakeProjection(With(BodySettings(body), {{"CenterLatitude", Varn::vString(center, 17)}}));
      ASSERT_TRUE(p->SetGround(center, 0.0));
      // M takes radians, and the absolute value is used because a southern center is handled as
      // the mirror of the northern one.
      const double amc =
          static_cast<double>(body.a * body.M(std::fabs(center) * VarnTest::kPiL / 180));
      EXPECT_NEAR(p->XCoord(), 0.0, 1e-9);
      // Longitude 0 runs down from the pole in the north aspect and up from it in the south
      // aspect, hence the sign change.
      EXPECT_NEAR(p->YCoord(), center > 0 ? -amc : amc, 1e-8) << center;
    }
  }
}

TEST(TransformTest, PoleCaseOnASphereMatchesTheClosedForm) {
  const double a = 1737400.0;
  for (const char *center : {"90", "-90"}) {
    auto p = MakeProjection(With(BodySettings(kSphere), {{"CenterLatitude", center}}));
    const double s = center[0] == '-' ? -1.0 : 1.0;
    ASSERT_TRUE(p->SetGround(0.0, 0.0));
    EXPECT_NEAR(p->XCoord(), 0.0, 1e-9);
    // On the equator the tangent is tan(pi/4) = 1, so the radius is the full 2a, 3474800 m here.
    EXPECT_NEAR(p->YCoord(), -s * 2 * a, 1e-8);
    // rho = 2 a tan(pi/4 - phi/2) on a sphere with scale 1 at the pole.
    for (double lat : {80.0, 45.0, 10.0, -30.0}) {
      // Longitude 90 puts the whole radius on x in both aspects. The latitude is multiplied by s
      // but the closed form uses lat as it stands, since only the distance from the projection's
      // own pole counts. At lat = -30 the factor is tan(60 degrees), about 1.732, and x is about
      // 6018530 m.
      ASSERT_TRUE(p->SetGround(s * lat, 90.0));
      EXPECT_NEAR(p->XCoord(), 2 * a * std::tan(Varn::kPi / 4 - lat * Varn::kPi / 360), 1e-8)
          << lat;
    }
  }
}

// Negating both the center latitude and the point's latitude must keep x and negate y. The
// comparison is exact, so both aspects have to run the same arithmetic and differ in signs alone;
// a separate southern formula that rounds differently would fail here.
TEST(TransformTest, TheTwoAspectsAreMirrorImages) {
  for (const char *center : {"71", "90"}) {
    auto north =
        MakeProjection(With(EarthNorth(), {{"CenterLatitude", center}, {"CenterLongitude", "20"}}));
    auto south = MakeProjection(With(
        EarthNorth(), {{"CenterLatitude", std::string("-") + center}, {"CenterLongitude", "20"}}));
    for (double lat : {85.0, 60.0, 10.0, -40.0}) {
      for (double lon : {20.0, 65.0, 200.0, -10.0}) {
        north->SetGround(lat, lon);
        south->SetGround(-lat, lon);
        EXPECT_EQ(north->XCoord(), south->XCoord()) << lat << " " << lon;
        EXPECT_EQ(north->YCoord(), -south->YCoord()) << lat << " " << lon;
      }
    }
  }
}

TEST(TransformTest, MeridiansEastOfTheCenterLieAtPositiveXAndWestLabelsFlip) {
  for (const char *center : {"71", "-71"}) {
    auto east =
        MakeProjection(With(EarthNorth(), {{"CenterLatitude", center}, {"CenterLongitude", "40"}}));
    auto west = MakeProjection(With(EarthNorth(), {{"CenterLatitude", center},
                                                   {"CenterLongitude", "40"},
                                                   {"LongitudeDirection", "PositiveWest"}}));
    const double lat = center[0] == '-' ? -75.0 : 75.0;
    east->SetGround(lat, 70.0);
    EXPECT_GT(east->XCoord(), 0.0) << center;
    west->SetGround(lat, 70.0);  // 30 degrees farther west
    EXPECT_LT(west->XCoord(), 0.0) << center;
    ASSERT_TRUE(west->SetCoordinate(west->XCoord(), west->YCoord()));
    // The inverse has to undo the direction flip as well, returning the label's own 70 rather than
    // a positive east value.
    EXPECT_NEAR(west->Longitude(), 70.0, 1e-12);
  }
}

TEST(TransformTest, FarHemisphereProjectsAndComesBack) {
  auto p = MakeProjection(EarthNorth());
  ASSERT_TRUE(p->SetGround(-60.0, 10.0));
  // Radius grows with distance from the projection's pole, so a point at -60 must lie farther out
  // than one on the equator at the same longitude.
  const double far = std::hypot(p->XCoord(), p->YCoord());
  // Saved now because the next SetGround overwrites the projection's coordinates.
  const double x = p->XCoord(), y = p->YCoord();
  p->SetGround(0.0, 10.0);
  EXPECT_GT(far, std::hypot(p->XCoord(), p->YCoord()));
  ASSERT_TRUE(p->SetCoordinate(x, y));
  EXPECT_NEAR(p->Latitude(), -60.0, 1e-12);
  EXPECT_NEAR(p->Longitude(), 10.0, 1e-12);
}

// SetGround reports success and stores the ground point unchanged for latitudes out of range, for
// the opposite pole, which has no finite image, and for NaN. The resulting x and y are not checked
// here.
TEST(TransformTest, SetGroundValidatesNothing) {
  auto p = MakeProjection(EarthNorth());
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (double lat : {100.0, -90.0, -200.0, 1e300, nan}) {
    EXPECT_TRUE(p->SetGround(lat, 5.0)) << lat;
    EXPECT_TRUE(p->IsGood());
    // NaN compares unequal even to itself, so the equality check would fail although the value was
    // stored.
    if (!std::isnan(lat)) {
      EXPECT_EQ(p->Latitude(), lat);
    }
    EXPECT_EQ(p->Longitude(), 5.0);
  }
}

TEST(TransformTest, RoundTripsInEveryConvention) {
  // Each row holds changes to the base label, the point to project and the longitude expected
  // back. That longitude differs from the input where the label's domain renumbers it: 330 returns
  // as -30 in the 180 domain, and 720.25 returns as 0.25 in the 360 domain.
  const struct {
    Settings changes;
    double lat, lon, expectedLon;
  } cases[] = {
      {{}, 75.0, -30.0, 330.0},
      {{{"LongitudeDomain", "180"}}, 75.0, 330.0, -30.0},
      {{{"CenterLatitude", "-71"}}, -80.0, 123.0, 123.0},
      {{{"CenterLatitude", "-90"}, {"LongitudeDomain", "180"}}, -65.0, 200.0, -160.0},
      {{{"LatitudeType", "Planetocentric"}}, 62.5, 45.0, 45.0},
      {{{"LatitudeType", "Planetocentric"}, {"CenterLatitude", "-71"}}, -89.9, 300.0, 300.0},
      {{{"LongitudeDirection", "PositiveWest"}, {"CenterLongitude", "100"}}, 70.0, 10.0, 10.0},
      {{{"LongitudeDirection", "PositiveWest"}, {"CenterLatitude", "-90"}}, -10.0, -45.0, 315.0},
      {{{"CenterLongitude", "-150"}, {"CenterLatitude", "90"}}, 30.0, 720.25, 0.25},
  };
  for (const auto &c : cases) {
    auto p = MakeProjection(With(EarthNorth(), c.changes));
    ASSERT_TRUE(p->SetGround(c.lat, c.lon));
    ASSERT_TRUE(p->SetCoordinate(p->XCoord(), p->YCoord()));
    EXPECT_NEAR(p->Latitude(), c.lat, 1e-12) << c.lat << " " << c.lon;
    EXPECT_NEAR(p->Longitude(), c.expectedLon, 1e-11) << c.lat << " " << c.lon;
  }
}

TEST(TransformTest, InverseBeyondAPoleRaisesAndLeavesLatitudeInRadians) {
  Pvl label = MakeLabel(With(EarthNorth(), {{"CenterLongitude", "10"}}));
  VarnTest::PolarProbe p(label, false);
  // A valid forward call comes first, so that x and y are a real point and the state left after
  // the throw can be compared with known values.
  ASSERT_TRUE(p.SetGround(80.0, 30.0));
  const double x = p.XCoord(), y = p.YCoord();
  // A negative tc makes t negative, so phi2Compute lands beyond the pole.
  p.ForceTc(-p.Tc());
  try {
    p.SetCoordinate(x, y);
    // FAIL returns from the test, so the state checks below the handler run only when the
    // exception was thrown.
    FAIL();
  } catch (const vException &e) {
    EXPECT_EQ(e.Type(), vException::Conversion);
    EXPECT_EQ(e.Text(), "X,Y causes latitude to be outside [-90,90] in PolarStereographic Class");
    EXPECT_EQ(e.File(), "PolarStereographic.cpp");
    EXPECT_EQ(e.Chain().size(), 1u);
  }
  // Flipping the sign of t mirrors the latitude across the pole: 80 degrees becomes about 100, or
  // roughly 1.75 radians. A value already converted to degrees would break the upper bound of 3.2.
  EXPECT_GT(p.Latitude(), 1.5707963267948966);
  EXPECT_LT(p.Latitude(), 3.2);  // radians, not degrees
  // Still the longitude from SetGround, since the throw comes before a new one is stored. IsGood
  // likewise stays true, so it does not tell a caller that the inverse failed.
  EXPECT_EQ(p.Longitude(), 30.0);
  EXPECT_TRUE(p.IsGood());
  EXPECT_EQ(p.XCoord(), x);
}

// --- Accuracy against the long double reference -----------------------------

TEST(TransformAccuracyTest, ForwardWithinTenNanometresOfTheExactProjection) {
  double worst = 0.0;
  for (const Body &body : {kEarth, kMars, kSphere}) {
    for (double center : {71.0, 90.0, -71.0, -90.0, 45.0}) {
      auto p =
          MakeProjection(With(BodySettings(body), {{"CenterLatitude", Varn::vString(center, 17)},
                                                   {"CenterLongitude", "15"}}));
      const Polar ref{body, center, 15};
      // Mirrors the latitude sweep for southern centers, so that lat always counts toward the
      // projection's own pole and the sweep reaches 30 degrees into the far hemisphere.
      const double s = center < 0 ? -1 : 1;
      for (double lat = -30.0; lat <= 90.0; lat += 0.731) {
        for (double lon : {15.0, 16.5, 100.0, 195.0, 300.0, -44.0}) {
          const double l = (lat > 89.9) ? 90.0 : lat;
          p->SetGround(s * l, lon);
          Real x, y;
          ref.Forward(s * l, lon, x, y);
          const double rho = std::hypot(p->XCoord(), p->YCoord());
          // The rounding allowance follows the radius, not x or y, because one of those can be
          // near zero while its error still scales with rho. At 12000 km it adds about 7.5 nm to
          // the fixed 10 nm.
          const double tolerance = 1e-8 + 4 * Ulp(rho);
          const double dx = std::fabs(p->XCoord() - static_cast<double>(x));
          const double dy = std::fabs(p->YCoord() - static_cast<double>(y));
          EXPECT_LE(dx, tolerance) << body.a << " " << center << " " << l << " " << lon;
          EXPECT_LE(dy, tolerance) << body.a << " " << center << " " << l << " " << lon;
          // Keeps the error beyond the rounding allowance. Starting from zero, it stays zero if no
          // point exceeds that allowance.
          worst = std::max(worst, std::max(dx, dy) - 4 * Ulp(rho));
        }
      }
    }
  }
  RecordProperty("worst_forward_excess_m", Varn::vString(worst, 3));
}

TEST(TransformAccuracyTest, InverseWithinAPicodegreeInTheLabelsConventions) {
  double worst = 0.0;
  for (const Body &body : {kEarth, kMars, kSphere}) {
    for (const auto &l : kInverseLabels) {
      // The inner With sets the shared center longitude; the row's changes are applied on top of
      // it.
      const Settings settings =
          With(With(BodySettings(body), {{"CenterLongitude", "-20"}}), l.changes);
      auto p = MakeProjection(settings);
      const bool centric = p->LatitudeTypeValue() == Projection::Planetocentric;
      const bool west = p->LongitudeDirectionValue() == Projection::PositiveWest;
      // The reference works in positive east longitude, so a west label's center of -20 becomes 20
      // here, and the points are negated in the same way before Forward.
      const Polar ref{body, l.center, west ? 20.0L : -20.0L};
      const double s = l.center < 0 ? -1 : 1;
      // The sweep stops short of 90, since longitude cannot be recovered at the pole itself.
      for (double lat = -30.0; lat < 90.0; lat += 1.37) {
        for (double lon : {-20.0, 0.5, 91.0, 179.0, 250.0}) {
          // The true ground point, in the label's conventions.
          const Real graphic = centric ? body.Graphic(s * lat) : s * lat;
          Real x, y;
          ref.Forward(graphic, west ? -lon : lon, x, y);
          ASSERT_TRUE(p->SetCoordinate(static_cast<double>(x), static_cast<double>(y)));
          double expectedLon = Projection::To360Domain(lon);
          if (p->LongitudeDomain() == 180)
            expectedLon = Projection::To180Domain(lon);
          const double dLat = std::fabs(p->Latitude() - s * lat);
          double dLon = std::fabs(p->Longitude() - expectedLon);
          // Differences are taken around the circle, so 359.9999 against 0 counts as 0.0001. A
          // result one full turn away therefore also counts as equal.
          dLon = std::min(dLon, std::fabs(dLon - 360.0));
          EXPECT_LE(dLat, 1e-12) << body.a << " " << l.center << " " << lat << " " << lon;
          EXPECT_LE(dLon, 1e-12) << body.a << " " << l.center << " " << lat << " " << lon;
          worst = std::max({worst, dLat, dLon});
        }
      }
    }
  }
  RecordProperty("worst_inverse_error_deg", Varn::vString(worst, 3));
}

TEST(TransformAccuracyTest, MillimetresFromThePoleGiveDistinctCorrectLatitudes) {
  for (const Body &body : {kEarth, kMars}) {
    for (double center : {71.0, 90.0}) {
      auto p =
          MakeProjection(With(BodySettings(body), {{"CenterLatitude", Varn::vString(center, 17)}}));
      const Polar ref{body, center, 0};
      // Starting at 90 makes the first point, 1 mm out, prove that it is not rounded to the pole.
      // On Earth 1 mm is about 9e-9 degrees, while the 1e-12 tolerance is about a tenth of a
      // micrometre.
      double previous = 90.0;
      for (double d : {1e-3, 2e-3, 3e-3, 5e-3, 1e-2, 1.0}) {
        ASSERT_TRUE(p->SetCoordinate(0.0, -d));
        Real lat, lon;
        ref.Inverse(0.0L, -d, lat, lon);
        // The distances increase, so the latitudes must strictly fall; equal neighbours would mean
        // that millimetre steps are lost.
        EXPECT_LT(p->Latitude(), previous) << d;
        EXPECT_NEAR(p->Latitude(), static_cast<double>(lat), 1e-12) << d;
        previous = p->Latitude();
      }
    }
  }
}
