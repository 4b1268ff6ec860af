// UnreadMapKeywords: the label keywords that would change a map but that its
// projection does not read, and only those.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ProjectionFactory.h"
#include "PvlContainer.h"
#include "PvlKeyword.h"
#include "TestLabels.h"
#include "UnreadKeywords.h"

using Varn::Projection;
using Varn::Pvl;
using VarnTest::EarthNorth;
using VarnTest::MakeLabel;
using VarnTest::Settings;
using VarnTest::With;

namespace {

std::vector<std::string> Unread(const Settings &settings, bool defaults = false) {
  Pvl label = MakeLabel(settings);
  std::unique_ptr<Projection> p = Varn::ProjectionFactory::Create(label, defaults);
  return Varn::UnreadMapKeywords(*p, label.FindGroup("Mapping", Pvl::Traverse));
}

using Names = std::vector<std::string>;

}  // namespace

TEST(UnreadKeywordsTest, ListsTheKeywordsThatWouldChangeTheMapAndNoOthers) {
  const struct {
    Settings changes;
    Names unread;
  } cases[] = {
      {{}, {}},
      {{{"FalseEasting", "2000000"}}, {"FalseEasting"}},
      {{{"ScaleFactor", "0.994"}, {"FalseNorthing", "-5"}, {"FalseEasting", "1"}},
       {"FalseEasting", "FalseNorthing", "ScaleFactor"}},
      // The neutral values change nothing, read or not.
      {{{"FalseEasting", "0"}, {"FalseNorthing", "-0.0"}, {"ScaleFactor", "1.0"}}, {}},
      // A value that is no number is not neutral; names as the label spells them.
      {{{"scalefactor", "big"}}, {"scalefactor"}},
      // A map label's other keywords stay quiet.
      {{{"Target", "Mars"}, {"PixelResolution", "100"}, {"Scale", "3"}, {"UpperLeftCornerX", "7"}},
       {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.changes.empty() ? "none" : c.changes[0].first);
    EXPECT_EQ(Unread(With(EarthNorth(), c.changes)), c.unread);
  }
  // Built with defaults (so Mapping() raises): still listed.
  EXPECT_EQ(
      Unread(With(EarthNorth(), {{"CenterLongitude", "<absent>"}, {"FalseEasting", "9"}}), true),
      Names{"FalseEasting"});
}

namespace {

// A projection that reads ScaleFactor, and so reports it in its Mapping group.
class ScaledProjection : public Projection {
 public:
  explicit ScaledProjection(Pvl &label) : Projection(label) {}
  bool SetGround(double, double) override { return true; }
  bool SetCoordinate(double, double) override { return true; }
  bool XYRange(double &, double &, double &, double &) override { return false; }
  Varn::PvlContainer Mapping() override {
    Varn::PvlContainer group = Projection::Mapping();
    group.AddKeyword(mappingGroup.FindKeyword("ScaleFactor"), Varn::PvlContainer::Append);
    return group;
  }
  std::string Name() const override { return "Scaled"; }
  std::string Version() const override { return "1.0"; }
};

}  // namespace

TEST(UnreadKeywordsTest, AKeywordTheProjectionReportsIsRead) {
  Pvl label = MakeLabel(With(EarthNorth(), {{"ScaleFactor", "0.5"}, {"FalseNorthing", "10"}}));
  ScaledProjection p(label);
  const Varn::PvlContainer &mapping = label.FindGroup("Mapping", Pvl::Traverse);
  EXPECT_EQ(Varn::UnreadMapKeywords(p, mapping), Names{"FalseNorthing"});
  EXPECT_EQ(Varn::UnreadMapKeywordsWarning(p, mapping),
            "keyword [FalseNorthing] of group [Mapping] is not read by Scaled and changes nothing");
}

TEST(UnreadKeywordsTest, TheWarningNamesEachKeyword) {
  Pvl label = MakeLabel(With(EarthNorth(), {{"FalseEasting", "1"}, {"ScaleFactor", "2"}}));
  auto p = Varn::ProjectionFactory::Create(label, false);
  const Varn::PvlContainer &mapping = label.FindGroup("Mapping", Pvl::Traverse);
  EXPECT_EQ(Varn::UnreadMapKeywordsWarning(*p, mapping),
            "keywords [FalseEasting], [ScaleFactor] of group [Mapping] are not read by "
            "PolarStereographic and change nothing");
  Pvl plain = MakeLabel(EarthNorth());
  auto q = Varn::ProjectionFactory::Create(plain, false);
  EXPECT_EQ(Varn::UnreadMapKeywordsWarning(*q, plain.FindGroup("Mapping", Pvl::Traverse)), "");
}
