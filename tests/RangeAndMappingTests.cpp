// The coordinate range, the mapping keyword groups and the comparison.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <memory>
#include <optional>
#include <string>

#include "PolarProbe.h"
#include "ProjectionFactory.h"
#include "Reference.h"
#include "TestLabels.h"
#include "vException.h"

using Varn::Projection;
using Varn::Pvl;
using Varn::PvlContainer;
using Varn::vException;
using VarnTest::EarthNorth;
using VarnTest::MakeLabel;
using VarnTest::PolarProbe;
using VarnTest::Settings;
using VarnTest::With;

namespace {

// The meridians visited by the walk: the longitudes checked after the four corners.
std::vector<double> Meridians(const Settings &settings, size_t *checks = nullptr) {
  // Runs XYRange on a recording probe and reads the meridians back from the ground points it
  // tried. The list is empty when the range was refused or no meridian fell inside it; the checks
  // count tells the two apart, 0 against 4.
  Pvl label = MakeLabel(settings);
  PolarProbe p(label, false);
  p.recording = true;
  double a = 0, b = 0, c = 0, d = 0;
  // The result is ignored on purpose: a range of one meridian has no width and returns false, yet
  // its points were visited and are recorded.
  p.XYRange(a, b, c, d);
  if (checks)
    *checks = p.groundPoints.size();
  std::vector<double> meridians;
  // Each meridian takes two checks, lowest latitude then highest, so the index moves by two from
  // the first point after the corners. With fewer than six points the loop does not run.
  for (size_t i = 4; i + 1 < p.groundPoints.size(); i += 2) {
    // The comparisons are exact because the walk should pass the range's limits and its own
    // longitude on unchanged, without a trip through radians.
    EXPECT_EQ(p.groundPoints[i].first, p.MinimumLatitude());
    EXPECT_EQ(p.groundPoints[i + 1].first, p.MaximumLatitude());
    EXPECT_EQ(p.groundPoints[i].second, p.groundPoints[i + 1].second);
    meridians.push_back(p.groundPoints[i].second);
  }
  return meridians;
}

// The label is taken by non-const reference because creation with allowDefaults may write the
// defaulted keywords into it.
std::unique_ptr<Projection> Make(Pvl &label, bool allowDefaults = false) {
  return Varn::ProjectionFactory::Create(label, allowDefaults);
}

}  // namespace

// Meridians lie at the center longitude plus multiples of 90, limited to the label's longitude
// range. With center 45 and a range of 0 to 360 they are 45, 135, 225 and 315, the next one, 405,
// being outside. A center outside the range still sets the series: 270 in -180 to 180 starts at
// -180. A minimum above the maximum yields none.
TEST(XYRangeTest, VisitsTheMeridiansAlignedWithTheCenter) {
  using V = std::vector<double>;
  const struct {
    Settings changes;
    V meridians;
  } cases[] = {
      {{}, V{0, 90, 180, 270, 360}},
      {{{"MinimumLongitude", "-180"}, {"MaximumLongitude", "180"}}, V{-180, -90, 0, 90, 180}},
      {{{"CenterLongitude", "45"}}, V{45, 135, 225, 315}},
      {{{"CenterLongitude", "270"}, {"MinimumLongitude", "-180"}, {"MaximumLongitude", "180"}},
       V{-180, -90, 0, 90, 180}},
      {{{"CenterLongitude", "22.5"}, {"LongitudeDirection", "PositiveWest"}},
       V{22.5, 112.5, 202.5, 292.5}},
      {{{"MinimumLongitude", "200"}, {"MaximumLongitude", "100"}}, V{}},
      {{{"CenterLongitude", "45"}, {"MinimumLongitude", "45"}, {"MaximumLongitude", "45"}}, V{45}},
      // 30 comes back from radians one unit in the last place low, so the
      // alignment steps past the one-meridian range.
      {{{"CenterLongitude", "30"}, {"MinimumLongitude", "30"}, {"MaximumLongitude", "30"}}, V{}},
      // 0.1 comes back exact and equals the bound: the alignment leaves it
      // alone (stepping down and up again would land below 0.1 and skip it).
      {{{"CenterLongitude", "0.1"}, {"MinimumLongitude", "0.1"}}, V{0.1, 90.1, 180.1, 270.1}},
  };
  for (const auto &c : cases) {
    const std::vector<double> got = Meridians(With(EarthNorth(), c.changes));
    // This has to stop the test on a mismatch: the loop below indexes both lists, and the later
    // front() of the expected list relies on the two sizes being equal.
    ASSERT_EQ(got.size(), c.meridians.size()) << testing::PrintToString(got);
    for (size_t i = 0; i < got.size(); ++i)
      EXPECT_NEAR(got[i], c.meridians[i], 1e-12);
    // The walk starts on the center meridian's series itself, exactly.
    if (!got.empty() && c.meridians.front() == 0.1) {
      // The tolerance above would hide a start that is off by one unit in the last place, so this
      // case is compared exactly.
      EXPECT_EQ(got.front(), 0.1);
    }
  }
  size_t checks = 0;
  Meridians(EarthNorth(), &checks);
  // Four corners plus two checks on each of the five meridians 0, 90, 180, 270 and 360.
  EXPECT_EQ(checks, 14u);
  Meridians(With(EarthNorth(), {{"CenterLongitude", "45"}}), &checks);
  // Four corners plus two checks on each of the four meridians from 45 to 315.
  EXPECT_EQ(checks, 12u);
}

// The order is both latitudes at the minimum longitude, then both at the maximum, lowest latitude
// first. Meridians() depends on it, since it skips exactly four points. The four limits all differ
// here, so any swap shows.
TEST(XYRangeTest, TheFourCornersComeFirstInTheirOrder) {
  Pvl label = MakeLabel(With(EarthNorth(), {{"MinimumLatitude", "61"},
                                            {"MaximumLatitude", "89"},
                                            {"MinimumLongitude", "-20"},
                                            {"MaximumLongitude", "200"}}));
  PolarProbe p(label, false);
  p.recording = true;
  double a = 0, b = 0, c = 0, d = 0;
  ASSERT_TRUE(p.XYRange(a, b, c, d));
  ASSERT_GE(p.groundPoints.size(), 4u);
  const std::pair<double, double> corners[] = {{61, -20}, {89, -20}, {61, 200}, {89, 200}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(p.groundPoints[i], corners[i]) << "check " << i;
  }
}

// The cap covers all longitudes, so the walk meets the four meridians where x or y is extreme, and
// the farthest points lie on the latitude most distant from the pole. The rectangle is then -rho
// to rho on both axes, with rho taken from the independent reference formulas.
TEST(XYRangeTest, TheRectangleOfAPolarCapIsTheCircleOfItsLowestLatitude) {
  const VarnTest::Body earth{6378137.0L, 6356752.314245179L};
  for (const char *center : {"71", "-71"}) {
    // The sign selects the hemisphere: 71 goes with latitudes 60 to 90, -71 with -90 to -60.
    const double s = center[0] == '-' ? -1 : 1;
    Pvl label = MakeLabel(With(EarthNorth(), {{"CenterLatitude", center},
                                              {"MinimumLatitude", s > 0 ? "60" : "-90"},
                                              {"MaximumLatitude", s > 0 ? "90" : "-60"}}));
    auto p = Make(label);
    double minX = 0, maxX = 0, minY = 0, maxY = 0;
    ASSERT_TRUE(p->XYRange(minX, maxX, minY, maxY));
    const VarnTest::Polar ref{earth, s * 71, 0};
    // Rho takes latitudes of the projection's own hemisphere as positive, so 60 serves both the
    // north and the south cap.
    const double rho = static_cast<double>(ref.Rho(60 * VarnTest::kPiL / 180));
    EXPECT_NEAR(minX, -rho, 1e-6);
    EXPECT_NEAR(maxX, rho, 1e-6);
    EXPECT_NEAR(minY, -rho, 1e-6);
    EXPECT_NEAR(maxY, rho, 1e-6);
    // A second call checks the same points and gives the same rectangle.
    double again[4];
    ASSERT_TRUE(p->XYRange(again[0], again[1], again[2], again[3]));
    EXPECT_EQ(again[0], minX);
    EXPECT_EQ(again[3], maxY);
  }
}

TEST(XYRangeTest, ARangeWithoutWidthOrHeightIsFalseAndLeavesTheOutputs) {
  const struct {
    Settings changes;
  } cases[] = {
      // A single ground point.
      {{{"MinimumLatitude", "70"},
        {"MaximumLatitude", "70"},
        {"MinimumLongitude", "10"},
        {"MaximumLongitude", "10"}}},
      // Only the pole: every point at the origin.
      {{{"MinimumLatitude", "90"}, {"MaximumLatitude", "90"}}},
  };
  for (const auto &c : cases) {
    Pvl label = MakeLabel(With(EarthNorth(), c.changes));
    auto p = Make(label);
    // Four distinct starting values, so that a write to any one output would show.
    double out[4] = {1, 2, 3, 4};
    EXPECT_FALSE(p->XYRange(out[0], out[1], out[2], out[3]));
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[1], 2);
    EXPECT_EQ(out[2], 3);
    EXPECT_EQ(out[3], 4);
  }
}

// Each axis is tested alone: first a range with height but no width, then one with width but no
// height. Either must be enough for a false result.
TEST(XYRangeTest, NoWidthAloneOrNoHeightAloneIsFalse) {
  double out[4] = {1, 2, 3, 4};
  auto untouched = [&out] { return out[0] == 1 && out[1] == 2 && out[2] == 3 && out[3] == 4; };
  // One meridian, the center's, from 60 to 80: every x is 0, the y differ.
  Pvl meridian = MakeLabel(With(EarthNorth(), {{"CenterLongitude", "0"},
                                               {"MinimumLongitude", "0"},
                                               {"MaximumLongitude", "0"},
                                               {"MinimumLatitude", "60"},
                                               {"MaximumLatitude", "80"}}));
  // A probe is used rather than Make() because its recorded points are needed below to show that
  // the range really had height.
  PolarProbe onMeridian(meridian, false);
  onMeridian.recording = true;
  EXPECT_FALSE(onMeridian.XYRange(out[0], out[1], out[2], out[3]));
  EXPECT_TRUE(untouched());
  // Stop recording: the loop below must not grow the list it walks.
  onMeridian.recording = false;
  // Starting from the inverted extremes lets the first point set both limits.
  double minY = DBL_MAX, maxY = -DBL_MAX;
  for (const auto &point : onMeridian.groundPoints) {
    onMeridian.SetGround(point.first, point.second);
    // On the center's own meridian the longitude difference is exactly 0 and so is its sine, hence
    // no tolerance.
    EXPECT_EQ(onMeridian.XCoord(), 0.0);
    minY = std::min(minY, onMeridian.YCoord());
    maxY = std::max(maxY, onMeridian.YCoord());
  }
  // Proves that the missing width alone made XYRange return false.
  EXPECT_LT(minY, maxY);
  // An extent that already has width (the base's running extent is widened,
  // never reset) and a range of one ground point: no height.
  Pvl point = MakeLabel(With(EarthNorth(), {{"MinimumLatitude", "70"},
                                            {"MaximumLatitude", "70"},
                                            {"MinimumLongitude", "10"},
                                            {"MaximumLongitude", "10"}}));
  PolarProbe onePoint(point, false);
  // x already spans -1e7 to 1e7, while y starts inverted, as if no point had been seen. The single
  // ground point then sets both y limits to the same value, which leaves no height.
  onePoint.SetExtent(-1e7, 1e7, DBL_MAX, -DBL_MAX);
  EXPECT_FALSE(onePoint.XYRange(out[0], out[1], out[2], out[3]));
  EXPECT_TRUE(untouched());
}

// The ranges are either far too wide to walk by steps of 90 or so large that adding 90 no longer
// changes the value: near 1e20 neighboring doubles are 16384 apart. Both must be turned down
// before the corners are checked.
TEST(XYRangeTest, RangesThatWouldNotEndAreRefusedBeforeAnyCheck) {
  for (const Settings &changes :
       {Settings{{"MinimumLongitude", "-1e7"}, {"MaximumLongitude", "1e7"}},
        Settings{{"MinimumLongitude", "1e20"},
                 {"MaximumLongitude", "1e20"},
                 {"CenterLongitude", "1e20"}},
        Settings{{"MinimumLongitude", "0"}, {"MaximumLongitude", "1e300"}},
        Settings{{"CenterLongitude", "1e300"}}, Settings{{"CenterLongitude", "1e308"}}}) {
    // Starts at a value no refused range gives, so the 0 expected below must have been written by
    // Meridians().
    size_t checks = 99;
    Meridians(With(EarthNorth(), changes), &checks);
    EXPECT_EQ(checks, 0u) << changes.front().second;
    Pvl label = MakeLabel(With(EarthNorth(), changes));
    auto p = Make(label);
    double out[4] = {1, 2, 3, 4};
    EXPECT_FALSE(p->XYRange(out[0], out[1], out[2], out[3]));
    EXPECT_EQ(out[0], 1);
  }
  // Just inside the bound: 2,000 meridians are walked.
  size_t checks = 0;
  Meridians(With(EarthNorth(), {{"MaximumLongitude", "179910"}}), &checks);
  // From 0 to 179910 there are 1999 steps of 90, hence 2000 meridians with two checks each, after
  // the four corners.
  EXPECT_EQ(checks, 4u + 2u * 2000u);
}

// The center keywords are removed and added again with a spelling and units of their own ("71.0"
// with "degrees", "+45" with none), so the test can tell a copied keyword from one rebuilt out of
// the stored number.
TEST(MappingTest, GroupsAddTheLabelsOwnCenterKeywords) {
  Pvl label = MakeLabel(With(EarthNorth(), {{"CenterLatitude", "<absent>"},
                                            {"CenterLongitude", "<absent>"},
                                            {"LatitudeType", "Planetocentric"},
                                            {"LongitudeDirection", "PositiveWest"}}));
  label.FindGroup("Mapping").AddKeyword(Varn::PvlKeyword("CenterLatitude", "71.0", "degrees"));
  label.FindGroup("Mapping").AddKeyword(Varn::PvlKeyword("CenterLongitude", "+45", ""));
  auto p = Make(label);
  // The qualified call bypasses the override and gives the base's group alone, to which the
  // projection's two keywords are compared as an addition at the end.
  const PvlContainer base = p->Projection::Mapping();

  const PvlContainer all = p->Mapping();
  // Has to stop the test on failure, as the indexes below assume exactly two more keywords than
  // the base.
  ASSERT_EQ(all.Keywords(), base.Keywords() + 2);
  for (int i = 0; i < base.Keywords(); ++i)
    EXPECT_EQ(all[i], base[i]);
  EXPECT_EQ(all[base.Keywords()], Varn::PvlKeyword("CenterLatitude", "71.0", "degrees"));
  EXPECT_EQ(all[base.Keywords() + 1], Varn::PvlKeyword("CenterLongitude", "+45", ""));

  const PvlContainer lats = p->MappingLatitudes();
  // The center keyword is expected last, at index 2, and the other center keyword must not appear
  // in this group.
  ASSERT_EQ(lats.Keywords(), 3);
  EXPECT_EQ(lats[2].Name(), "CenterLatitude");
  const PvlContainer lons = p->MappingLongitudes();
  ASSERT_EQ(lons.Keywords(), 3);
  EXPECT_EQ(lons[2].Name(), "CenterLongitude");
}

// With defaults allowed, construction completes the caller's label but not the mapping group the
// object keeps. A group operation that needs a defaulted center keyword therefore throws, while
// one that needs only the other keyword succeeds. When both are missing, Mapping() names
// CenterLatitude, so latitude is looked up first.
TEST(MappingTest, DefaultedKeywordsAreMissingFromTheObjectsOwnGroup) {
  const struct {
    Settings changes;
    bool mapping, latitudes, longitudes;  // succeeds
    const char *missing;
  } cases[] = {
      {{{"CenterLongitude", "<absent>"}}, false, true, false, "CenterLongitude"},
      {{{"CenterLatitude", "<absent>"}}, false, false, true, "CenterLatitude"},
      {{{"CenterLongitude", "<absent>"}, {"CenterLatitude", "<absent>"}},
       false,
       false,
       false,
       "CenterLatitude"},
  };
  for (const auto &c : cases) {
    Pvl label = MakeLabel(With(EarthNorth(), c.changes));
    auto p = Make(label, true);
    // The message of the group operation's error, or nullopt when it succeeds.
    auto failure = [](auto operation) -> std::optional<std::string> {
      try {
        operation();
      } catch (const vException &e) {
        return e.Text();
      }
      return std::nullopt;
    };
    const std::optional<std::string> mapping = failure([&] { p->Mapping(); });
    // An empty optional means success, so its negation is compared with the expected success flag.
    EXPECT_EQ(!mapping, c.mapping);
    if (mapping) {
      EXPECT_EQ(*mapping,
                std::string("Unable to find keyword [") + c.missing + "] in group [Mapping]");
    }
    EXPECT_EQ(!failure([&] { p->MappingLatitudes(); }), c.latitudes);
    EXPECT_EQ(!failure([&] { p->MappingLongitudes(); }), c.longitudes);

    // The object still works, and one built anew from the completed label reports the defaults.
    EXPECT_TRUE(p->SetGround(80, 10));
    EXPECT_TRUE(*p == *p);
    // Built with defaults disallowed, so this succeeds only if the first construction wrote the
    // missing keywords into the label.
    auto again = Make(label);
    const PvlContainer all = again->Mapping();
    EXPECT_TRUE(all.HasKeyword("CenterLatitude"));
    EXPECT_TRUE(all.HasKeyword("CenterLongitude"));
    EXPECT_TRUE(*again == *p);
  }
}

TEST(ComparisonTest, ComparesTheStoredCentersAfterTheBase) {
  Pvl base = MakeLabel(EarthNorth());
  auto p = Make(base);
  const struct {
    Settings changes;
    bool equal;
  } cases[] = {
      {{}, true},
      {{{"CenterLatitude", "71.0"}}, true},  // the same stored value
      {{{"CenterLatitude", "72"}}, false},
      {{{"CenterLatitude", "-71"}}, false},
      {{{"CenterLongitude", "360"}}, false},  // not brought into a domain
      {{{"CenterLongitude", "1"}}, false},
      {{{"MaximumLatitude", "89"}}, false},  // the base's verdict
  };
  for (const auto &c : cases) {
    Pvl label = MakeLabel(With(EarthNorth(), c.changes));
    auto q = Make(label);
    EXPECT_EQ(*p == *q, c.equal) << testing::PrintToString(c.changes);
    // Checked in both directions, since the comparison belongs to the left operand and must be
    // symmetric.
    EXPECT_EQ(*q == *p, c.equal) << testing::PrintToString(c.changes);
  }
}

TEST(ComparisonTest, AProjectionOfAnotherKindIsNeverEqual) {
  class Other : public Projection {
   public:
    using Projection::Projection;
    bool SetGround(double, double) override { return true; }
    bool SetCoordinate(double, double) override { return true; }
    bool XYRange(double &, double &, double &, double &) override { return false; }
    // Same name and version: only the dynamic type tells them apart.
    std::string Name() const override { return "PolarStereographic"; }
    std::string Version() const override { return "1.0"; }
  };
  Pvl label = MakeLabel(EarthNorth());
  // Both labels hold the same settings, so no mapping value can account for the inequality.
  Pvl label2 = MakeLabel(EarthNorth());
  Other other(label);
  PolarProbe p(label2, false);
  EXPECT_FALSE(p == other);
}

TEST(ComparisonTest, ANaNCenterEqualsNothingNotEvenItself) {
  Pvl label = MakeLabel(EarthNorth());
  PolarProbe p(label, false);
  EXPECT_TRUE(p == p);
  // The value is forced into the field after construction, and the check just before it shows that
  // the same object was equal to itself until then. NaN differs from itself, so a shortcut that
  // compared addresses first would break this test.
  p.ForceCenterLatitude(std::nan(""));
  EXPECT_FALSE(p == p);
}
