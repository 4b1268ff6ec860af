// The projection base: reading the Mapping group, its helpers and its extent.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <vector>

#include "Angles.h"
#include "AxesProjection.h"
#include "DoubleBits.h"
#include "Projection.h"
#include "TestLabels.h"
#include "vException.h"

using Varn::Projection;
using Varn::Pvl;
using Varn::vException;
using Varn::vString;
using VarnTest::EarthNorth;
using VarnTest::MakeLabel;
using VarnTest::Settings;
using VarnTest::With;

namespace {

using VarnTest::kInf;
using VarnTest::kNaN;

// A projection of the base class alone, exposing its protected helpers.
class HelperProbe : public VarnTest::AxesProjection {
 public:
  // The settings are read and checked during construction, so a bad label raises here and no probe
  // comes into being. The tests on refused labels rely on that.
  explicit HelperProbe(Pvl &label) : AxesProjection(label) {}
  std::string Name() const override { return "HelperProbe"; }

  using Projection::e4Compute;
  using Projection::mCompute;
  using Projection::phi2Compute;
  using Projection::tCompute;
  using Projection::XYRangeCheck;
  // These four expose the running extent that XYRangeCheck widens, so a test can see the empty
  // state as well as the result.
  double MinX() const { return minimumX; }
  double MaxX() const { return maximumX; }
  double MinY() const { return minimumY; }
  double MaxY() const { return maximumY; }
};

HelperProbe Make(const Settings &settings) {
  // This label ends with the call, so the probe returned has to hold for itself whatever it needs
  // later, such as the keywords Mapping() gives back.
  Pvl label = MakeLabel(settings);
  return HelperProbe(label);
}

// Only the radii change; the other settings stay those of EarthNorth. The flattening is (3396190 -
// 3376200) / 3396190, about 1/170 against the Earth's 1/298, which makes errors in the ellipsoid
// terms easier to see.
Settings Mars() {
  return With(EarthNorth(), {{"EquatorialRadius", "3396190"}, {"PolarRadius", "3376200"}});
}

}  // namespace

TEST(ProjectionBaseTest, ReadsTheSettings) {
  // The odd capitals are part of the test: the latitude type and longitude direction are matched
  // ignoring case.
  HelperProbe p = Make(With(EarthNorth(), {{"LatitudeType", "planetocentric"},
                                           {"LongitudeDirection", "POSITIVEWEST"},
                                           {"LongitudeDomain", "180"},
                                           {"MinimumLongitude", "-180"},
                                           {"MaximumLongitude", "180"}}));
  EXPECT_EQ(p.EquatorialRadius(), 6378137.0);
  EXPECT_EQ(p.PolarRadius(), 6356752.314245179);
  // Derived from the two radii as sqrt(1 - (b/a)^2), not read from the label.
  EXPECT_NEAR(p.Eccentricity(), 0.0818191908426215, 1e-15);
  EXPECT_EQ(p.LatitudeTypeValue(), Projection::Planetocentric);
  EXPECT_EQ(p.LongitudeDirectionValue(), Projection::PositiveWest);
  EXPECT_EQ(p.LongitudeDomain(), 180);
  EXPECT_EQ(p.MinimumLatitude(), 60.0);
  EXPECT_EQ(p.MaximumLatitude(), 90.0);
  EXPECT_EQ(p.MinimumLongitude(), -180.0);
  EXPECT_EQ(p.MaximumLongitude(), 180.0);
  EXPECT_FALSE(p.IsEquatorialCylindrical());
}

// Each row changes a valid label just enough to break one rule; "<absent>" leaves the keyword out.
// The polar radius may not exceed the equatorial one, so 6378138 fails against 6378137, nor fall
// below a tenth of it, so 637813 fails against 637813.7. Latitudes in the wrong order are reported
// against the minimum.
TEST(ProjectionBaseTest, RefusesBadSettingsNamingTheKeywordAndValue) {
  const struct {
    Settings changes;
    const char *expected;  // a piece of the message
  } cases[] = {
      {{{"ProjectionName", "<absent>"}}, "[ProjectionName] is missing"},
      {{{"EquatorialRadius", "<absent>"}}, "[EquatorialRadius] is missing"},
      {{{"EquatorialRadius", "big"}}, "[big] for keyword [EquatorialRadius]"},
      {{{"EquatorialRadius", "0"}}, "[0] for keyword [EquatorialRadius]"},
      {{{"EquatorialRadius", "-1"}}, "[-1] for keyword [EquatorialRadius]"},
      {{{"PolarRadius", "6378138"}}, "[6378138] for keyword [PolarRadius]"},
      {{{"PolarRadius", "637813"}}, "[637813] for keyword [PolarRadius]"},
      {{{"PolarRadius", "0"}}, "[0] for keyword [PolarRadius]"},
      {{{"LatitudeType", "Geodetic"}}, "[Geodetic] for keyword [LatitudeType]"},
      {{{"LongitudeDirection", "East"}}, "[East] for keyword [LongitudeDirection]"},
      {{{"LongitudeDomain", "90"}}, "[90] for keyword [LongitudeDomain]"},
      {{{"LongitudeDomain", "<absent>"}}, "[LongitudeDomain] is missing"},
      {{{"MinimumLatitude", "-90.5"}}, "[-90.5] for keyword [MinimumLatitude]"},
      {{{"MaximumLatitude", "91"}}, "[91] for keyword [MaximumLatitude]"},
      {{{"MinimumLatitude", "80"}, {"MaximumLatitude", "70"}},
       "[80] for keyword [MinimumLatitude]"},
      {{{"MinimumLongitude", "west"}}, "[west] for keyword [MinimumLongitude]"},
      {{{"MaximumLongitude", "<absent>"}}, "[MaximumLongitude] is missing"},
  };
  for (const auto &c : cases) {
    // A new label for each row keeps one row's changes out of the next.
    Pvl label = MakeLabel(With(EarthNorth(), c.changes));
    try {
      HelperProbe p(label);
      ADD_FAILURE() << "accepted: " << c.expected;
    } catch (const vException &e) {
      // what() joins the whole chain, so the expected piece may come from a cause and not just
      // from the newest entry.
      EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos)
          << "expected [" << c.expected << "] in: " << e.what();
    }
  }
}

TEST(ProjectionBaseTest, RefusesRepeatedKeywordsMissingGroupAndMixedUnits) {
  Pvl twice = MakeLabel(EarthNorth());
  // EarthNorth already gives EquatorialRadius, and the lower-case spelling counts as the same
  // keyword.
  twice.FindGroup("Mapping").AddKeyword(Varn::PvlKeyword("equatorialradius", "1", ""));
  // The braces matter: HelperProbe(twice) as a statement would declare a variable named twice
  // instead of constructing a probe from the label.
  EXPECT_THROW(HelperProbe{twice}, vException);
  Pvl twiceCenter = MakeLabel(EarthNorth());
  twiceCenter.FindGroup("Mapping").AddKeyword(Varn::PvlKeyword("CenterLatitude", "-71", ""));
  try {
    HelperProbe p(twiceCenter);
    FAIL();
  } catch (const vException &e) {
    EXPECT_EQ(e.Text(), "Keyword [CenterLatitude] is given 2 times in group [Mapping]");
  }

  // The radii are taken out before being added back with units. Otherwise each would be given
  // twice, and the repeat would be refused in place of the units.
  Pvl units = MakeLabel(
      With(EarthNorth(), {{"EquatorialRadius", "<absent>"}, {"PolarRadius", "<absent>"}}));
  units.FindGroup("Mapping").AddKeyword(Varn::PvlKeyword("EquatorialRadius", "6378137", "meters"));
  units.FindGroup("Mapping").AddKeyword(Varn::PvlKeyword("PolarRadius", "6356752", "km"));
  try {
    HelperProbe p(units);
    FAIL();
  } catch (const vException &e) {
    EXPECT_NE(std::string(e.what()).find("different units"), std::string::npos);
  }

  // An empty label has no Mapping group at all, and the error must name the group that was looked
  // for.
  Pvl none;
  try {
    HelperProbe p(none);
    FAIL();
  } catch (const vException &e) {
    EXPECT_NE(e.Text().find("[Mapping]"), std::string::npos);
  }
}

TEST(ProjectionBaseTest, AHugeMappingGroupIsCheckedForRepeatsInOnePass) {
  // 200,000 extra keywords: a check that compares every keyword with the
  // whole group takes minutes here and runs into the ctest TIMEOUT.
  Pvl label = MakeLabel(EarthNorth());
  // A reference into the label, so the keywords added through it, including the late repeat, are
  // seen by the probes built from the label below.
  Varn::PvlContainer &group = label.FindGroup("Mapping");
  for (int i = 0; i < 200000; ++i)
    group.AddKeyword(Varn::PvlKeyword("Extra" + std::to_string(i), "1", ""));
  // The extra names are all distinct, so the large group must be accepted.
  EXPECT_EQ(HelperProbe(label).EquatorialRadius(), 6378137.0);
  // The repeat found at the very end, whatever the case of its name.
  group.AddKeyword(Varn::PvlKeyword("EXTRA17", "2", ""));
  try {
    HelperProbe p(label);
    FAIL();
  } catch (const vException &e) {
    // The message spells the name as the repeat does; the first copy is "Extra17".
    EXPECT_EQ(e.Text(), "Keyword [EXTRA17] is given 2 times in group [Mapping]");
  }
}

// 1.0000000000000002e100 reads as the next double above 1e100, and 2.225073858507201e-308 as the
// largest subnormal, one step below the smallest normal double. Where both radii are out of bounds
// the equatorial one is named, so it has to be checked first.
TEST(ProjectionBaseTest, RadiiMustBeNormalAndNotAboveTheBound) {
  // Each side of each bound: 1e100 at the top, the smallest normal double at the bottom.
  const struct {
    const char *equatorial, *polar;
    const char *refused;  // the keyword refused, or nullptr
  } cases[] = {
      {"1e100", "1e100", nullptr},
      {"1.0000000000000002e100", "1e100", "EquatorialRadius"},
      {"1e300", "1e300", "EquatorialRadius"},
      {"2.2250738585072014e-308", "2.2250738585072014e-308", nullptr},
      {"2.2250738585072014e-308", "2.225073858507201e-308", "PolarRadius"},
      {"2.225073858507201e-308", "2.225073858507201e-308", "EquatorialRadius"},
      {"4.9e-324", "4.9e-324", "EquatorialRadius"},
      {"1e-320", "1e-321", "EquatorialRadius"},
  };
  for (const auto &c : cases) {
    Pvl label = MakeLabel(
        With(EarthNorth(), {{"EquatorialRadius", c.equatorial}, {"PolarRadius", c.polar}}));
    try {
      HelperProbe p(label);
      EXPECT_EQ(c.refused, nullptr) << c.equatorial << " " << c.polar;
      // Only accepted rows get here, and their radii are normal numbers. On a subnormal such as
      // 4.9e-324 std::stod may throw out_of_range.
      EXPECT_EQ(p.EquatorialRadius(), std::stod(c.equatorial));
    } catch (const vException &e) {
      ASSERT_NE(c.refused, nullptr) << e.what();
      EXPECT_NE(e.Text().find(std::string("for keyword [") + c.refused +
                              "]: must be greater than "
                              "0, a normal number"),
                std::string::npos)
          << e.what();
    }
  }
}

// The shape has to come from the ratio b/a, not from squared radii: 6.378137e-160 squared is about
// 4.07e-319, a subnormal with few digits left, and at e-300 the square is 0. The largest scale,
// 6.378137e93, still lies under the 1e100 bound.
TEST(ProjectionBaseTest, TheShapeDependsOnTheRatioOfTheRadiiAtAnyScale) {
  const HelperProbe earth = Make(EarthNorth());
  for (const char *scale : {"e-160", "e-300", "e+50", "e+93"}) {
    const HelperProbe scaled =
        Make(With(EarthNorth(), {{"EquatorialRadius", std::string("6.378137") + scale},
                                 {"PolarRadius", std::string("6.356752314245179") + scale}}));
    // The decimal radii scale exactly only to about one unit in the last place of their ratio.
    EXPECT_NEAR(scaled.Eccentricity(), earth.Eccentricity(), 1e-14) << scale;
    EXPECT_NEAR(scaled.ToPlanetographic(45.0), earth.ToPlanetographic(45.0), 1e-12) << scale;
  }
}

// The ranges are [0, 360) and [-180, 180), so 360 maps to 0 and 180 to -180, while 270 becomes 270
// - 360 = -90 in the second. -1e-20 is the delicate row: adding 360 to it rounds to exactly 360,
// which is outside the range, so the result must be 0.
TEST(ProjectionBaseTest, DomainsAreHalfOpen) {
  const struct {
    double in, to360, to180;
  } cases[] = {
      {0, 0, 0},         {360, 0, 0},      {-30, 330, -30}, {180, 180, -180},
      {-180, 180, -180}, {270, 270, -90},  {-90, 270, -90}, {720.5, 0.5, 0.5},
      {-1e-20, 0, 0},    {360045, 45, 45}, {-0.0, 0, 0},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(Projection::To360Domain(c.in), c.to360) << c.in;
    EXPECT_EQ(Projection::To180Domain(c.in), c.to180) << c.in;
    // EXPECT_EQ cannot tell -0.0 from 0.0, so the sign bit is checked apart.
    EXPECT_FALSE(std::signbit(Projection::To360Domain(c.in))) << c.in;
  }
  // A value without a place on the circle, NaN or infinite, gives NaN and raises nothing.
  EXPECT_TRUE(std::isnan(Projection::To360Domain(kNaN)));
  EXPECT_TRUE(std::isnan(Projection::To180Domain(kInf)));
}

TEST(ProjectionBaseTest, LatitudeConversionsAgreeWithTheClosedForm) {
  const HelperProbe mars = Make(Mars());
  // The closed form is tan(planetographic) = (a/b)^2 tan(planetocentric). For Mars the ratio is
  // about 1.01188, which takes 45 degrees to about 45.338.
  const double ratio = (3396190.0 * 3396190.0) / (3376200.0 * 3376200.0);
  for (double lat : {-89.999, -71.0, -45.0, -1e-9, 0.0, 10.0, 45.0, 71.0, 89.5, 89.9999999}) {
    const long double rad = lat * 3.14159265358979323846264338327950288L / 180.0L;
    // atan2 on the scaled sine and the cosine avoids forming the tangent, which grows without
    // bound towards the poles.
    const long double expected = std::atan2(ratio * std::sin(rad), std::cos(rad)) * 180.0L /
                                 3.14159265358979323846264338327950288L;
    EXPECT_NEAR(mars.ToPlanetographic(lat), static_cast<double>(expected), 1e-13) << lat;
    EXPECT_NEAR(mars.ToPlanetocentric(mars.ToPlanetographic(lat)), lat, 1e-13) << lat;
  }
}

// Past a pole the latitude is reflected: f(lat) = 180 - f(180 - lat). So 135 gives 180 - f(45),
// about 180 - 45.338 = 134.662. The poles are compared exactly, since there the conversion must
// return its input unchanged.
TEST(ProjectionBaseTest, LatitudeConversionsAreTotalOddAndReflectedAtThePoles) {
  const HelperProbe mars = Make(Mars());
  EXPECT_EQ(mars.ToPlanetographic(90.0), 90.0);
  EXPECT_EQ(mars.ToPlanetographic(-90.0), -90.0);
  EXPECT_EQ(mars.ToPlanetocentric(90.0), 90.0);
  EXPECT_TRUE(std::isnan(mars.ToPlanetographic(kNaN)));
  EXPECT_TRUE(std::isnan(mars.ToPlanetocentric(kNaN)));
  for (double lat : {100.0, 135.0, 179.0, 200.0, 300.0, 450.0, 1000.0, 1e7}) {
    // Exact equality: a negative latitude has to give the same digits as the positive one, with
    // the sign turned.
    EXPECT_EQ(mars.ToPlanetographic(-lat), -mars.ToPlanetographic(lat)) << lat;
    EXPECT_NEAR(mars.ToPlanetographic(lat), 180.0 - mars.ToPlanetographic(180.0 - lat),
                1e-9 * std::fabs(lat))
        << lat;
    // The tolerance grows with the angle because the spacing of doubles does.
    EXPECT_NEAR(mars.ToPlanetocentric(mars.ToPlanetographic(lat)), lat, 1e-9 * std::fabs(lat))
        << lat;
  }
  // Continuous across the pole.
  EXPECT_NEAR(mars.ToPlanetographic(90.0 + 1e-9), 90.0, 1e-8);
  EXPECT_NEAR(mars.ToPlanetographic(90.0 - 1e-9), 90.0, 1e-8);
}

TEST(ProjectionBaseTest, Phi2ComputeInvertsTCompute) {
  // The bodies run from the Earth and Mars to the flattest accepted, with b/a = 0.1 and e about
  // 0.995, and to the sphere with e = 0.
  for (const Settings &body :
       {EarthNorth(), Mars(), With(EarthNorth(), {{"PolarRadius", "637813.7"}}),
        With(EarthNorth(), {{"PolarRadius", "6378137"}})}) {
    const HelperProbe p = Make(body);
    for (double phi :
         {-1.5707963267948966, -1.2, -0.5, 0.0, 0.3, 1.0, 1.5, 1.5707963, 1.5707963267948}) {
      // t falls as phi rises: very large at the south pole, 1 at the equator, near 0 at the north
      // pole.
      const double t = p.tCompute(phi, std::sin(phi));
      // On the flattest body phi is a hundred times as sensitive to t near
      // the equator (dphi/dln t = -1/(1 - e^2) there): the rounding of t
      // (tan(pi/4) is 1 - 2^-53 in doubles), not phi2Compute, sets the
      // tolerance; phi2Compute's own accuracy is the test below.
      const double tolerance = p.Eccentricity() > 0.9 ? 1e-13 : 2e-15;
      EXPECT_NEAR(p.phi2Compute(t), phi, tolerance) << phi << " on e=" << p.Eccentricity();
    }
  }
}

// The latitude whose t is the given double, in long double: the isometric
// latitude asinh(tan phi) - e atanh(e sin phi) = -ln t solved by Newton's
// method kept inside a shrinking bracket of (-pi/2, pi/2).
long double ReferencePhi(long double e, double t) {
  const long double halfPi = 1.570796326794896619231321691639751442L;
  // t must be positive for the logarithm. The caller handles a negative t by reflecting the
  // latitude found for its magnitude.
  const long double target = -std::log(static_cast<long double>(t));
  const long double e2 = e * e;
  long double lo = -halfPi, hi = halfPi;
  // The solution for e = 0, where the second term vanishes. On a sphere the start is already the
  // answer up to rounding.
  long double phi = std::atan(std::sinh(target));
  for (int i = 0; i < 200; ++i) {
    const long double s = std::sin(phi), c = std::cos(phi);
    const long double psi = std::asinh(s / c) - e * std::atanh(e * s);
    if (psi == target)
      break;
    // psi rises with phi, so a value too large puts the root below phi, and phi becomes the new
    // upper end.
    if (psi > target) {
      hi = phi;
    } else {
      lo = phi;
    }
    // Newton's step divides the error by the derivative of psi, (1 - e^2) / (cos phi (1 - e^2
    // sin^2 phi)).
    long double next = phi - (psi - target) * c * (1 - e2 * s * s) / (1 - e2);
    // Written as a negation so that a NaN step fails the test too and is replaced by the midpoint
    // of the bracket.
    if (!(next >= lo && next <= hi))
      next = (lo + hi) / 2;
    // A step that no longer changes phi ends the search. The limit of 200 rounds ends it when the
    // last digit keeps switching between neighbours.
    if (next == phi)
      break;
    phi = next;
  }
  return phi;
}

TEST(ProjectionBaseTest, Phi2ComputeIsWithinTwoUlpOfTheTrueLatitudeOnEveryAcceptedBody) {
  // b/a from 1 to 0.1, the flattest accepted: the sphere, the Earth, Mars,
  // both sides of the eccentricity 0.5 below which the series start is used.
  const double ratios[] = {
      1.0, 0.996647189335, 0.99411401, 0.98, 0.9, 0.87, 0.8660254037844386, 0.86, 0.7, 0.5, 0.3,
      0.1};
  const long double pi = 3.141592653589793238462643383279502884L;
  for (const double ratio : ratios) {
    // 17 significant digits identify a double uniquely, so the label passes on the computed polar
    // radius without loss.
    const HelperProbe p =
        Make(With(EarthNorth(), {{"PolarRadius", vString(6378137.0 * ratio, 17)}}));
    // The body's own e, from its radii as the label gives them.
    const long double r = static_cast<long double>(p.PolarRadius()) / p.EquatorialRadius();
    // Recomputed in long double, so the reference does not take over the rounding of the probe's
    // own double eccentricity.
    const long double e = std::sqrt(1.0L - r * r);
    std::vector<double> ts;
    // 4001 latitudes from pole to pole, pi/4000 apart, each turned into the t to be inverted.
    for (int i = -2000; i <= 2000; ++i) {
      const double phi = i * (1.5707963267948966 / 2000);
      ts.push_back(p.tCompute(phi, std::sin(phi)));
    }
    // These values close in on 1 from both sides; from k = 54 on, both round to exactly 1, the
    // equator itself.
    for (int k = 1; k <= 60; ++k) {
      ts.push_back(1.0 + std::ldexp(1.0, -k));  // near the equator
      ts.push_back(1.0 - std::ldexp(1.0, -k));
    }
    for (int k = -300; k <= 300; k += 7)
      ts.push_back(std::pow(10.0, k));  // near both poles
    double worst = 0.0, worstT = 0.0;
    for (const double t : ts) {
      // Solved once for each t and used for both signs.
      const long double exact = ReferencePhi(e, t);
      for (const double sign : {1.0, -1.0}) {
        // A negative t: the latitude beyond the pole, pi - phi.
        const long double want = sign > 0 ? exact : pi - exact;
        const double got = p.phi2Compute(sign * t);
        const double w = static_cast<double>(want);
        // One ulp is the gap from |w| to the next larger double. At t = 1 the latitude is 0 and
        // that gap is the smallest subnormal, so the result there must be zero for practical
        // purposes.
        const double ulp = std::nextafter(std::fabs(w), kInf) - std::fabs(w);
        const double error = static_cast<double>(std::fabs(got - want)) / ulp;
        // The worst case is kept with its t, so that a failure names the input to look at.
        if (error > worst) {
          worst = error;
          worstT = sign * t;
        }
      }
    }
    EXPECT_LE(worst, 2.0) << "b/a " << ratio << ": " << worst << " ulp at t " << worstT;
  }
}

TEST(ProjectionBaseTest, AtanhSeriesAgreesWithTheLibrary) {
  // The tolerance is relative, a little over 2^-52 of x, so it tightens towards zero. Adding
  // 0.0001 repeatedly gathers rounding and may step past 0.0, which is why zero is checked by
  // itself below.
  for (double x = -0.2; x <= 0.2; x += 0.0001) {
    const long double exact = std::atanh(static_cast<long double>(x));
    EXPECT_NEAR(Varn::Ellipsoid::Atanh(x), static_cast<double>(exact), 2.5e-16 * std::fabs(x)) << x;
  }
  EXPECT_EQ(Varn::Ellipsoid::Atanh(0.0), 0.0);
  EXPECT_TRUE(std::isnan(Varn::Ellipsoid::Atanh(kNaN)));
}

// The ends of t's range are the poles: infinity is the south pole and 0 the north, given as the
// doubles nearest to -pi/2 and pi/2.
TEST(ProjectionBaseTest, Phi2ComputeSpecialValues) {
  const HelperProbe p = Make(EarthNorth());
  EXPECT_TRUE(std::isnan(p.phi2Compute(kNaN)));
  EXPECT_EQ(p.phi2Compute(kInf), -1.5707963267948966);
  EXPECT_EQ(p.phi2Compute(0.0), 1.5707963267948966);
}

// With e = 0 the eccentricity terms drop out: e4 is 1, t is tan(pi/4 - phi/2) and m is the cosine
// of the latitude.
TEST(ProjectionBaseTest, SphereHelpersReduceToTheirClosedForms) {
  const HelperProbe sphere = Make(With(EarthNorth(), {{"PolarRadius", "6378137"}}));
  EXPECT_EQ(sphere.e4Compute(), 1.0);
  for (double phi : {-1.0, 0.0, 0.7, 1.5}) {
    EXPECT_NEAR(sphere.tCompute(phi, std::sin(phi)), std::tan(Varn::kPi / 4 - phi / 2), 1e-15);
    EXPECT_DOUBLE_EQ(sphere.mCompute(std::sin(phi), std::cos(phi)), std::cos(phi));
  }
  // WGS 84's e4, from its published eccentricity.
  const HelperProbe earth = Make(EarthNorth());
  const double e = 0.0818191908426215;
  // The closed form sqrt((1+e)^(1+e) (1-e)^(1-e)), about 1.003357 for this e.
  EXPECT_NEAR(earth.e4Compute(), std::sqrt(std::pow(1 + e, 1 + e) * std::pow(1 - e, 1 - e)), 1e-15);
}

TEST(ProjectionBaseTest, XYRangeCheckWidensAnEmptyExtentAndSkipsNaN) {
  HelperProbe p = Make(EarthNorth());
  // The empty extent is inverted, minimum at DBL_MAX and maximum at -DBL_MAX, so the first point
  // replaces both ends without a special case.
  EXPECT_EQ(p.MinX(), DBL_MAX);
  EXPECT_EQ(p.MaxX(), -DBL_MAX);
  // The arguments are latitude, then longitude. In this projection the longitude ends up as x and
  // the latitude as y, so (60, 10) gives x = 10 and y = 60.
  EXPECT_TRUE(p.XYRangeCheck(60, 10));
  EXPECT_EQ(p.MinX(), 10);
  EXPECT_EQ(p.MaxX(), 10);
  EXPECT_TRUE(p.XYRangeCheck(70, -5));
  // One NaN coordinate rejects the whole point: the longitude 100 is valid but must not widen x,
  // whose maximum stays at 10.
  EXPECT_FALSE(p.XYRangeCheck(kNaN, 100));
  EXPECT_EQ(p.MinX(), -5);
  EXPECT_EQ(p.MaxX(), 10);
  EXPECT_EQ(p.MinY(), 60);
  EXPECT_EQ(p.MaxY(), 70);
}

TEST(ProjectionBaseTest, MappingGroupsCopyTheLabelsKeywords) {
  // The plus sign and the trailing zero show that the keyword's text is handed back as it stood in
  // the label, not written anew from the parsed number.
  HelperProbe p = Make(With(EarthNorth(), {{"MinimumLatitude", "+60.0"}}));
  const Varn::PvlContainer all = p.Mapping();
  EXPECT_EQ(all.Name(), "Mapping");
  // The count covers the label's full Mapping group, in the label's order, while the two narrower
  // groups below hold just their own minimum and maximum.
  ASSERT_EQ(all.Keywords(), 10);
  EXPECT_EQ(all[0].Name(), "ProjectionName");
  EXPECT_EQ(all.FindKeyword("MinimumLatitude")[0], "+60.0");
  const Varn::PvlContainer lats = p.MappingLatitudes();
  ASSERT_EQ(lats.Keywords(), 2);
  EXPECT_EQ(lats[0].Name(), "MinimumLatitude");
  EXPECT_EQ(lats[1].Name(), "MaximumLatitude");
  const Varn::PvlContainer lons = p.MappingLongitudes();
  ASSERT_EQ(lons.Keywords(), 2);
  EXPECT_EQ(lons[0].Name(), "MinimumLongitude");
}

// Two probes built from separate labels with the same settings are equal, so the comparison goes
// by content and not by identity. For Mars the radii alone differ, and that must be enough to make
// it unequal.
TEST(ProjectionBaseTest, ComparisonLooksAtKindAndSettings) {
  HelperProbe a = Make(EarthNorth());
  HelperProbe b = Make(EarthNorth());
  HelperProbe c = Make(Mars());
  EXPECT_TRUE(a == b);
  EXPECT_FALSE(a == c);
}
