// Construction of the polar stereographic object from a label, white-box: the
// plug-in's source is compiled into this test, so its fields can be read.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "Angles.h"
#include "PolarProbe.h"
#include "PolarStereographic.h"
#include "TestLabels.h"
#include "vException.h"

using Varn::PolarStereographic;
using Varn::Pvl;
using Varn::vException;
using VarnTest::EarthNorth;
using VarnTest::MakeLabel;
using VarnTest::Settings;
using VarnTest::With;

namespace {

using Probe = VarnTest::PolarProbe;

// The expected texts are compared whole, so spacing counts, including the two spaces after "file."
// in the latitude message. The first text is the outer error that wraps a cause; the base-failure
// test uses it in reverse, to show that no wrapping took place.
const char *const kInvalidGroup = "Invalid label group [Mapping]";
const char *const kZeroLatitude =
    "Invalid value for keyword [CenterLatitude] in map file.  CenterLatitude cannot equal 0.0";

// t and m of a planetographic latitude on WGS 84, in long double, independent of the host.
long double EarthT(long double phi) {
  // The L suffixes matter: without them the radii would be rounded to double before the
  // arithmetic, and the reference would lose the extra digits that the 1e-16 tolerance relies on.
  const long double a = 6378137.0L, b = 6356752.314245179L;
  const long double e = std::sqrt(1.0L - (b * b) / (a * a));
  const long double s = std::sin(phi);
  // The first constant is pi/4. The tangent alone would be t on a sphere; the divisor corrects for
  // flattening and becomes 1 when e is 0.
  return std::tan(0.78539816339744830961566084581987572L - phi / 2) /
         std::pow((1 - e * s) / (1 + e * s), e / 2);
}
// m is the radius of the parallel at phi in units of the equatorial radius: 1 at the equator,
// falling to 0 at the pole.
long double EarthM(long double phi) {
  const long double a = 6378137.0L, b = 6356752.314245179L;
  const long double e2 = 1.0L - (b * b) / (a * a);
  const long double s = std::sin(phi);
  return std::cos(phi) / std::sqrt(1 - e2 * s * s);
}

}  // namespace

TEST(ConstructionTest, NorthPolarTrueScaleAt71) {
  Pvl label = MakeLabel(EarthNorth());
  const Probe p(label, false);
  // Multiplied in the same form as the expected centre values below, so the latitude can be
  // compared exactly rather than within a tolerance.
  const double phi = 71.0 * Varn::kDegToRad;
  EXPECT_EQ(p.CenterLongitude(), 0.0);
  EXPECT_EQ(p.CenterLatitude(), phi);
  EXPECT_EQ(p.SignFactor(), 1.0);
  EXPECT_EQ(p.PoleFlag(), 1.0);
  // Near 0.168 doubles lie about 2.8e-17 apart, so this allows three steps of rounding. Mc is near
  // 0.33, where they lie about 5.6e-17 apart, and it may be off by one step at most.
  EXPECT_NEAR(p.Tc(), static_cast<double>(EarthT(phi)), 1e-16);
  EXPECT_NEAR(p.Mc(), static_cast<double>(EarthM(phi)), 1e-16);
  const double e = 0.0818191908426215;
  // E4 depends on the eccentricity alone and is expected here although the centre is not a pole,
  // so it is set whatever the pole flag says.
  EXPECT_NEAR(p.E4(), std::sqrt(std::pow(1 + e, 1 + e) * std::pow(1 - e, 1 - e)), 1e-15);
  EXPECT_NEAR(p.TrueScaleLatitude(), 71.0, 1e-13);
  EXPECT_EQ(p.Name(), "PolarStereographic");
  EXPECT_EQ(p.Version(), "1.0");
  EXPECT_FALSE(const_cast<Probe &>(p).IsEquatorialCylindrical());
}

// Latitudes of 100 and -100 are accepted and count as the pole: the distance pi/2 - |latitude| is
// then negative, so it does not exceed epsilon. A test on the absolute distance would give flag 1
// there. Longitudes keep their given turn, so 270 is not folded to -90, and PositiveWest flips the
// sign: 45 becomes -pi/4.
TEST(ConstructionTest, CenterValuesAspectsAndPoleCases) {
  const double d2r = Varn::kDegToRad;
  const struct {
    Settings changes;
    double centerLongitude, centerLatitude, signFactor, poleFlag, trueScale;
  } cases[] = {
      {{{"CenterLatitude", "-71"}}, 0.0, -71 * d2r, -1.0, 1.0, -71.0},
      {{{"CenterLatitude", "90"}}, 0.0, 1.5707963267948966, 1.0, 0.0, 90.0},
      {{{"CenterLatitude", "-90"}}, 0.0, -1.5707963267948966, -1.0, 0.0, -90.0},
      {{{"CenterLatitude", "100"}}, 0.0, 100 * d2r, 1.0, 0.0, 100.0},
      {{{"CenterLatitude", "-100"}}, 0.0, -100 * d2r, -1.0, 0.0, -100.0},
      {{{"CenterLongitude", "270"}}, 270 * d2r, 71 * d2r, 1.0, 1.0, 71.0},
      {{{"CenterLongitude", "-90"}}, -90 * d2r, 71 * d2r, 1.0, 1.0, 71.0},
      {{{"CenterLongitude", "45"}, {"LongitudeDirection", "PositiveWest"}},
       -0.78539816339744828,
       71 * d2r,
       1.0,
       1.0,
       71.0},
  };
  for (const auto &c : cases) {
    Pvl label = MakeLabel(With(EarthNorth(), c.changes));
    const Probe p(label, false);
    // Names the row by its first change, so each row of this table needs at least one; the
    // PositiveWest row shows up as CenterLongitude = 45.
    SCOPED_TRACE(c.changes.front().first + " = " + c.changes.front().second);
    EXPECT_DOUBLE_EQ(p.CenterLongitude(), c.centerLongitude);
    EXPECT_EQ(p.CenterLatitude(), c.centerLatitude);
    EXPECT_EQ(p.SignFactor(), c.signFactor);
    EXPECT_EQ(p.PoleFlag(), c.poleFlag);
    EXPECT_NEAR(p.TrueScaleLatitude(), c.trueScale, 1e-12);
  }
}

// The hemisphere is carried by the sign factor alone. The constants come from the latitude times
// that factor, -71 * -1 = 71, which is exact, so equality can be demanded without a tolerance.
TEST(ConstructionTest, SouthPolarConstantsAreThoseOfThePositiveLatitude) {
  Pvl north = MakeLabel(EarthNorth());
  Pvl south = MakeLabel(With(EarthNorth(), {{"CenterLatitude", "-71"}}));
  const Probe n(north, false), s(south, false);
  EXPECT_EQ(s.Tc(), n.Tc());
  EXPECT_EQ(s.Mc(), n.Mc());
}

TEST(ConstructionTest, PlanetocentricCenterIsConvertedToPlanetographic) {
  // Mars; the planetographic latitude from the closed form tan(og) = (a/b)^2 tan(oc).
  Pvl label = MakeLabel(With(EarthNorth(), {{"EquatorialRadius", "3396190"},
                                            {"PolarRadius", "3376200"},
                                            {"LatitudeType", "Planetocentric"}}));
  const Probe p(label, false);
  // The squared ratio is about 1.01188, which moves 71 degrees planetocentric to about 71.207
  // planetographic.
  const long double ratio = (3396190.0L / 3376200.0L) * (3396190.0L / 3376200.0L);
  const long double oc = 71.0L * 3.14159265358979323846L / 180.0L;
  const long double og = std::atan(ratio * std::tan(oc)) * 180.0L / 3.14159265358979323846L;
  EXPECT_NEAR(p.TrueScaleLatitude(), static_cast<double>(og), 1e-12);
  // Guards against a latitude passed through unconverted, which would read 71.0.
  EXPECT_GT(p.TrueScaleLatitude(), 71.1);
}

TEST(ConstructionTest, PoleTestIsStrictAgainstEpsilon) {
  // One unit in the last place short of pi/2 leaves exactly epsilon: the pole case.
  const double justShort = std::nextafter(1.5707963267948966, 0.0);
  // Doubles between 1 and 2 are spaced by DBL_EPSILON, and pi/2 lies in that range. The flag
  // becomes 1 when the distance to pi/2 is greater than epsilon, so a distance equal to it still
  // means the pole.
  EXPECT_EQ(1.5707963267948966 - justShort, DBL_EPSILON);
  Pvl label = MakeLabel(With(EarthNorth(), {{"CenterLatitude", "89.99999999999999"}}));
  const Probe p(label, false);
  // Confirms that the decimal text, once parsed and turned into radians, lands on the intended
  // double. Without this the flag check could pass for some other latitude.
  EXPECT_EQ(p.CenterLatitude(), justShort);
  EXPECT_EQ(p.PoleFlag(), 0.0);
  // Two units short leave twice epsilon: true scale along the parallel.
  const double twoShort = std::nextafter(justShort, 0.0);
  Pvl two = MakeLabel(With(EarthNorth(), {{"CenterLatitude", "89.99999999999997"}}));
  const Probe q(two, false);
  EXPECT_EQ(q.CenterLatitude(), twoShort);
  EXPECT_EQ(q.PoleFlag(), 1.0);
  Pvl close = MakeLabel(With(EarthNorth(), {{"CenterLatitude", "89.9999999"}}));
  EXPECT_EQ(Probe(close, false).PoleFlag(), 1.0);
  // On the flattest body t one unit short of the pole is above epsilon, so
  // only the pole test itself decides there.
  Pvl flat = MakeLabel(
      With(EarthNorth(), {{"PolarRadius", "637813.7"}, {"CenterLatitude", "89.99999999999999"}}));
  // The polar radius is a tenth of the equatorial one, so e is about 0.995 and t here is about
  // 2.2e-15, ten times epsilon. On the Earth's ellipsoid the same latitude gives about 1.1e-16,
  // below epsilon, and a test on t would go unnoticed.
  EXPECT_EQ(Probe(flat, false).PoleFlag(), 0.0);
}

// The default longitude is the middle of the longitude range, (-180 + 45) / 2 = -67.5, written
// with 14 significant digits. The default latitude is a pole, and a range balanced about the
// equator, -30 to 30, goes to the south. The last row changes nothing and shows that present
// keywords are left alone.
TEST(ConstructionTest, DefaultsAreWrittenIntoTheCallersLabelAndReadBack) {
  const struct {
    Settings changes;
    const char *longitudeText;  // nullptr: not added
    const char *latitudeText;
    double signFactor, poleFlag;
  } cases[] = {
      {{{"CenterLongitude", "<absent>"}, {"CenterLatitude", "<absent>"}}, "180", "90", 1.0, 0.0},
      {{{"CenterLatitude", "<absent>"}, {"MinimumLatitude", "-30"}, {"MaximumLatitude", "30"}},
       nullptr,
       "-90",
       -1.0,
       0.0},
      {{{"CenterLatitude", "<absent>"}, {"MinimumLatitude", "-90"}, {"MaximumLatitude", "-60"}},
       nullptr,
       "-90",
       -1.0,
       0.0},
      {{{"CenterLongitude", "<absent>"}, {"MinimumLongitude", "-180"}, {"MaximumLongitude", "45"}},
       "-67.5",
       nullptr,
       1.0,
       1.0},
      {{{"CenterLongitude", "<absent>"},
        {"MinimumLongitude", "0"},
        {"MaximumLongitude", "0.3333333333333333"}},
       "0.16666666666667",
       nullptr,
       1.0,
       1.0},
      {{}, nullptr, nullptr, 1.0, 1.0},
  };
  for (const auto &c : cases) {
    Pvl label = MakeLabel(With(EarthNorth(), c.changes));
    // Counted before construction, this is also the index at which the first added keyword must
    // appear.
    const int before = label.FindGroup("Mapping").Keywords();
    const Probe p(label, true);
    const Varn::PvlContainer &group = label.FindGroup("Mapping");
    const int added = (c.longitudeText ? 1 : 0) + (c.latitudeText ? 1 : 0);
    // Fatal on a mismatch, because the order check below indexes the group at before and before +
    // 1.
    ASSERT_EQ(group.Keywords(), before + added);
    if (c.longitudeText) {
      const Varn::PvlKeyword &k = group.FindKeyword("CenterLongitude");
      EXPECT_EQ(k.Size(), 1);
      EXPECT_EQ(k[0], c.longitudeText);
      EXPECT_EQ(k.Unit(0), "");
      // The object reads the text back, not the midpoint.
      EXPECT_EQ(p.CenterLongitude(), std::stod(c.longitudeText) * Varn::kDegToRad);
    }
    if (c.latitudeText) {
      EXPECT_EQ(group.FindKeyword("CenterLatitude")[0], c.latitudeText);
    }
    if (c.longitudeText && c.latitudeText) {
      // Longitude first, then latitude, after the label's own keywords.
      EXPECT_EQ(group[before].Name(), "CenterLongitude");
      EXPECT_EQ(group[before + 1].Name(), "CenterLatitude");
    }
    EXPECT_EQ(p.SignFactor(), c.signFactor);
    EXPECT_EQ(p.PoleFlag(), c.poleFlag);
  }
}

// The chain runs from the outer error to its cause. Zero is recognised by value, so "0", "0.0" and
// "-0" all fail alike, while "nan" is already refused as a number. Allowing defaults excuses an
// absent keyword, not a bad value.
TEST(ConstructionTest, LabelErrorsBecomeTheInvalidGroupErrorWithTheirCause) {
  const struct {
    Settings changes;
    bool allowDefaults;
    const char *cause;  // the message the category 7 error carries
    vException::errType causeType;
  } cases[] = {
      {{{"CenterLongitude", "<absent>"}},
       false,
       "Unable to find keyword [CenterLongitude] in group [Mapping]",
       vException::InvalidGroup},
      {{{"CenterLatitude", "<absent>"}},
       false,
       "Unable to find keyword [CenterLatitude] in group [Mapping]",
       vException::InvalidGroup},
      {{{"CenterLongitude", "east"}},
       false,
       "Text [east] is not a number",
       vException::InvalidValue},
      {{{"CenterLatitude", "nan"}}, true, "Text [nan] is not a number", vException::InvalidValue},
      {{{"CenterLatitude", "0"}}, false, kZeroLatitude, vException::InvalidValue},
      {{{"CenterLatitude", "0.0"}}, true, kZeroLatitude, vException::InvalidValue},
      {{{"CenterLatitude", "-0"}}, false, kZeroLatitude, vException::InvalidValue},
  };
  for (const auto &c : cases) {
    Pvl label = MakeLabel(With(EarthNorth(), c.changes));
    const Pvl before = label;
    try {
      Probe p(label, c.allowDefaults);
      // Records the failure without leaving the test, so the remaining rows still run.
      ADD_FAILURE() << "accepted; expected " << c.cause;
    } catch (const vException &e) {
      // Fatal, since the checks below read the chain's second entry.
      ASSERT_EQ(e.Chain().size(), 2u) << e.what();
      EXPECT_EQ(e.Type(), vException::InvalidGroup);
      EXPECT_EQ(e.Text(), kInvalidGroup);
      EXPECT_EQ(e.File(), "PolarStereographic.cpp");
      EXPECT_GT(e.Line(), 0);
      EXPECT_EQ(e.Chain()[1].message, c.cause);
      EXPECT_EQ(e.Chain()[1].type, c.causeType);
      EXPECT_EQ(std::string(e.what()), std::string(kInvalidGroup) + "\n" + c.cause);
    }
    // Without defaults a failed construction must leave the label as it was. With them that is not
    // promised, as a default may be written before the error arises.
    if (!c.allowDefaults) {
      EXPECT_EQ(label, before) << c.cause;
    }
  }
}

TEST(ConstructionTest, ZeroLatitudeErrorNamesThePlugInsSourceAndItsOwnLine) {
  Pvl label = MakeLabel(With(EarthNorth(), {{"CenterLatitude", "0"}}));
  try {
    Probe p(label, false);
    FAIL();
  } catch (const vException &e) {
    EXPECT_EQ(e.Chain()[1].file, "PolarStereographic.cpp");
    // The cause keeps the line where it was raised, and the outer error has the line where it was
    // wrapped; equal lines would mean one location had been copied over the other.
    EXPECT_NE(e.Chain()[1].line, e.Line());
  }
}

// Longitude is settled before latitude, so 180 is already written when the zero latitude throws,
// and nothing takes it back. A caller who retries with the same label finds the keyword present.
TEST(ConstructionTest, DefaultAddedBeforeAFailureStaysInTheLabel) {
  Pvl label =
      MakeLabel(With(EarthNorth(), {{"CenterLongitude", "<absent>"}, {"CenterLatitude", "0"}}));
  EXPECT_THROW(Probe(label, true), vException);
  EXPECT_EQ(label.FindGroup("Mapping").FindKeyword("CenterLongitude")[0], "180");
}

// Errors from the base's constructor arrive as a single entry with the base's own file name, not
// wrapped in the Mapping message. Defaults are allowed here, yet an absent LatitudeType still
// fails: they do not extend to the base's keywords.
TEST(ConstructionTest, BaseFailuresPassUnchanged) {
  for (const Settings &changes :
       {Settings{{"EquatorialRadius", "-5"}}, Settings{{"LatitudeType", "<absent>"}}}) {
    Pvl label = MakeLabel(With(EarthNorth(), changes));
    try {
      Probe p(label, true);
      FAIL();
    } catch (const vException &e) {
      EXPECT_NE(e.Text(), kInvalidGroup);
      EXPECT_EQ(e.Chain().size(), 1u);
      EXPECT_EQ(e.File(), "Projection.cpp");
    }
  }
  // Without a Mapping group the base's construction already fails, naming the group.
  Pvl empty;
  try {
    Probe p(empty, true);
    FAIL();
  } catch (const vException &e) {
    EXPECT_EQ(e.Text(), "Unable to find group [Mapping] in object [Root]");
  }
}

TEST(ConstructionTest, FactoryReturnsAnObjectAndPassesErrorsOn) {
  Pvl good = MakeLabel(EarthNorth());
  // The factory hands over a raw pointer that the caller owns, so it goes straight into a
  // unique_ptr.
  std::unique_ptr<Varn::Projection> p(PolarStereographicPlugin(good, false));
  ASSERT_TRUE(p);
  EXPECT_EQ(p->Name(), "PolarStereographic");
  Pvl bad = MakeLabel(With(EarthNorth(), {{"CenterLatitude", "0"}}));
  // A failure leaves the factory as an exception, not as a null pointer, so callers need a handler
  // around the call.
  EXPECT_THROW(PolarStereographicPlugin(bad, false), vException);
}
