// The host's label-convention steps (Projection::PlanetographicLatitude and
// the rest) and CreateCompletedProjection: the steps agree to the bit with
// the projection's own per-point conversions, and the radian pair with the
// closed form of the latitude conversion.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "AccuracyBodies.h"
#include "CompletedProjection.h"
#include "PvlContainer.h"
#include "TestLabels.h"
#include "vException.h"
#include "vString.h"

using Varn::Projection;
using Varn::Pvl;
using VarnTest::BodySettings;
using VarnTest::kMars;
using VarnTest::MakeLabel;
using VarnTest::MakeProjection;
using VarnTest::Real;
using VarnTest::Settings;
using VarnTest::With;

namespace {

std::string Text(double value) {
  return Varn::vString(value, 17);
}

// Every combination of latitude type, direction and domain, on Mars.
struct Conventions {
  // The strings go into the label unchanged as the values of LatitudeType, LongitudeDirection and
  // LongitudeDomain.
  const char *type, *direction, *domain;
};
// Any two columns meet in each pairing of their values exactly once, so a step that mixes up two
// of the settings shows in some row. The order matters too: the last test of the steps takes row 3
// for being both planetocentric and positive west.
const Conventions kConventions[] = {
    {"Planetographic", "PositiveEast", "360"},
    {"Planetocentric", "PositiveEast", "180"},
    {"Planetographic", "PositiveWest", "180"},
    {"Planetocentric", "PositiveWest", "360"},
};
// Both hemispheres, and both poles, where planetographic and planetocentric latitude are the same.
const char *const kCenters[] = {"71", "-71", "90", "-90"};

// The center is given in the conventions of c: with PositiveWest, longitude -37.5 is the meridian
// 37.5 east, and with Planetocentric, 71 is a planetocentric latitude.
Settings Label(const Conventions &c, const char *center) {
  return With(BodySettings(kMars), {{"LatitudeType", c.type},
                                    {"LongitudeDirection", c.direction},
                                    {"LongitudeDomain", c.domain},
                                    {"CenterLatitude", center},
                                    {"CenterLongitude", "-37.5"}});
}

// The same map in geodetic conventions, its center converted by the steps
// under test (17 digits, so the constants are the original's to the bit).
Settings GeodeticLabel(const Projection &p, const char *center) {
  // Only the two center values are replaced; everything else stays as BodySettings gives it. For a
  // PositiveWest p the longitude written is 37.5, for a PositiveEast one -37.5.
  return With(BodySettings(kMars),
              {{"CenterLatitude", Text(p.PlanetographicLatitude(std::stod(center)))},
               {"CenterLongitude", Text(p.EastLongitude(-37.5))}});
}

}  // namespace

// Two projections draw the same map, one from the label's conventions and one from the converted
// center. A point given to the first directly and to the second through the steps must land on the
// same x and y, and come back the same. The comparison is exact, so a step that rounds differently
// from the projection's own conversion fails.
TEST(LabelConventionTest, StepsAgreeWithTheProjectionsOwnConversionsToTheBit) {
  for (const Conventions &c : kConventions) {
    for (const char *center : kCenters) {
      auto label = MakeProjection(Label(c, center));
      auto geodetic = MakeProjection(GeodeticLabel(*label, center));
      for (double lat : {-89.5, -60.0, -12.25, 0.0, 33.3, 71.0, 89.9}) {
        // -200 and 400 lie outside both domains, so the ground values are also tried unwrapped.
        for (double lon : {-200.0, -37.5, 0.0, 10.1, 179.9, 400.0}) {
          SCOPED_TRACE(std::string(c.type) + " " + c.direction + " " + c.domain + " " + center +
                       " " + std::to_string(lat) + " " + std::to_string(lon));
          ASSERT_TRUE(label->SetGround(lat, lon));
          ASSERT_TRUE(
              geodetic->SetGround(label->PlanetographicLatitude(lat), label->EastLongitude(lon)));
          EXPECT_EQ(label->XCoord(), geodetic->XCoord());
          EXPECT_EQ(label->YCoord(), geodetic->YCoord());

          // Both objects are given these same two numbers, so a difference below comes from the
          // inverse conversion alone.
          const double x = label->XCoord(), y = label->YCoord();
          ASSERT_TRUE(label->SetCoordinate(x, y));
          ASSERT_TRUE(geodetic->SetCoordinate(x, y));
          EXPECT_EQ(label->Latitude(), label->LabelLatitude(geodetic->Latitude()));
          // The longitudes pass through different domain steps: the same meridian.
          const double back = label->InLabelDomain(label->LabelLongitude(geodetic->Longitude()));
          // The remainder drops whole turns: 180 against -180 differs by 360, which counts as 0.
          EXPECT_NEAR(std::remainder(label->Longitude() - back, 360.0), 0.0, 1e-12);
          // A longitude already in the domain must pass through unchanged, to the bit.
          EXPECT_EQ(back, label->InLabelDomain(back));
        }
      }
    }
  }
}

TEST(LabelConventionTest, RadianPairFollowsTheClosedFormAndGoesBack) {
  for (const Conventions &c : kConventions) {
    auto p = MakeProjection(Label(c, "71"));
    // The fields are char pointers, so one side is made a std::string; == on two pointers would
    // compare addresses.
    const bool centric = std::string(c.type) == "Planetocentric";
    const bool west = std::string(c.direction) == "PositiveWest";
    const bool domain180 = std::string(c.domain) == "180";
    for (double lat : {-90.0, -45.0, -0.5, 0.0, 30.0, 89.999, 90.0}) {
      // 725 is two turns and 5 degrees. GroundToRadians must keep the turns, as the expected
      // lambda is not wrapped, while RadiansToGround brings the value back as 5.
      for (double lon : {-190.0, -0.0, 45.0, 359.5, 725.0}) {
        SCOPED_TRACE(std::string(c.type) + " " + c.direction + " " + std::to_string(lat) + " " +
                     std::to_string(lon));
        double phi = 0.0, lambda = 0.0;
        p->GroundToRadians(lat, lon, phi, lambda);
        const Real graphic = centric ? kMars.Graphic(lat) : lat;
        const Real east = west ? -static_cast<Real>(lon) : lon;
        // The largest phi is pi/2, about 1.571, where neighboring doubles are 2.2e-16 apart, so
        // the tolerance is a little under two such gaps.
        EXPECT_NEAR(phi, graphic * VarnTest::kPiL / 180, 4e-16L);
        // The tolerance grows with the longitude because the rounding error does: at 725 it is
        // about 7.3e-13.
        EXPECT_NEAR(lambda, east * VarnTest::kPiL / 180, 1e-15L * (1 + std::fabs(lon)));

        double latitude = 0.0, longitude = 0.0;
        p->RadiansToGround(phi, lambda, latitude, longitude);
        EXPECT_NEAR(latitude, lat, 1e-12);
        EXPECT_NEAR(std::remainder(longitude - lon, 360.0), 0.0, 1e-11);
        if (domain180) {
          // The upper end is excluded, so the meridian 180 has to come back as -180.
          EXPECT_TRUE(longitude >= -180.0 && longitude < 180.0) << longitude;
        } else {
          EXPECT_TRUE(longitude >= 0.0 && longitude < 360.0) << longitude;
        }
      }
    }
  }
}

TEST(LabelConventionTest, StepsPassNotANumberAndTheDomainStepRefusesInfinity) {
  // Row 3 is planetocentric and positive west, so the latitude steps have a real conversion to do
  // and EastLongitude has a sign to change.
  auto p = MakeProjection(Label(kConventions[3], "71"));
  EXPECT_TRUE(std::isnan(p->PlanetographicLatitude(NAN)));
  EXPECT_TRUE(std::isnan(p->LabelLatitude(NAN)));
  EXPECT_EQ(p->EastLongitude(INFINITY), -INFINITY);
  // Infinity has no place within a turn, so the answer is NaN and not some longitude that looks
  // valid.
  EXPECT_TRUE(std::isnan(p->InLabelDomain(INFINITY)));
}

TEST(CompletedProjectionTest, DefaultsReachTheCallersLabelAndTheProjectionsGroups) {
  Pvl label = MakeLabel(
      With(BodySettings(kMars), {{"CenterLongitude", "<absent>"}, {"CenterLatitude", "<absent>"}}));
  auto p = Varn::CreateCompletedProjection(label, true);
  const Varn::PvlContainer &group = label.FindGroup("Mapping", Pvl::Traverse);
  EXPECT_EQ(group.FindKeyword("CenterLongitude")[0].ToDouble(), 180.0);
  EXPECT_EQ(group.FindKeyword("CenterLatitude")[0].ToDouble(), 90.0);
  // A single object made with defaults could not report them.
  const Varn::PvlContainer mapping = p->Mapping();
  EXPECT_EQ(mapping.FindKeyword("CenterLongitude")[0].ToDouble(), 180.0);
  EXPECT_EQ(mapping.FindKeyword("CenterLatitude")[0].ToDouble(), 90.0);
  // The true scale latitude follows the center latitude that was filled in.
  EXPECT_EQ(p->TrueScaleLatitude(), 90.0);
}

TEST(CompletedProjectionTest, WithoutDefaultsAMissingKeywordIsRefusedAndTheLabelKept) {
  const Pvl original = MakeLabel(With(BodySettings(kMars), {{"CenterLongitude", "<absent>"}}));
  // The untouched original is kept for comparison: a refusal must not leave a half-completed label
  // behind.
  Pvl label = original;
  EXPECT_THROW(Varn::CreateCompletedProjection(label, false), Varn::vException);
  EXPECT_EQ(label, original);
  // A complete label is used as it is, defaults allowed or not.
  Pvl complete = MakeLabel(BodySettings(kMars));
  const Pvl before = complete;
  auto p = Varn::CreateCompletedProjection(complete, true);
  EXPECT_EQ(complete, before);
  // The label's own 71 stands, not the default of 90: defaults fill gaps and replace nothing.
  EXPECT_EQ(p->Mapping().FindKeyword("CenterLatitude")[0].ToDouble(), 71.0);
}
