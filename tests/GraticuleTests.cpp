// The graticule picture: valid XML, the expected lines, cut where a point
// does not project.
#include <gtest/gtest.h>

#include <QString>
#include <QXmlStreamReader>
#include <cmath>
#include <limits>
#include <map>

#include "Graticule.h"
#include "ProjectionFactory.h"
#include "TestLabels.h"

namespace {

struct Drawn {
  std::map<std::string, int> count;          // by class
  std::map<std::string, std::string> paths;  // "class value" -> d
};

Drawn Parse(const std::string &svg) {
  Drawn drawn;
  QXmlStreamReader xml(QString::fromStdString(svg));
  while (!xml.atEnd()) {
    if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("path")) {
      const std::string kind = xml.attributes().value("class").toString().toStdString();
      ++drawn.count[kind];
      drawn.paths[kind + " " + xml.attributes().value("data-value").toString().toStdString()] =
          xml.attributes().value("d").toString().toStdString();
    }
  }
  EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
  return drawn;
}

int Moves(const std::string &d) {
  int n = 0;
  for (char c : d)
    n += c == 'M';
  return n;
}

// A projection that cannot project the southern hemisphere.
class HalfBlind : public Varn::Projection {
 public:
  using Projection::Projection;
  bool SetGround(double lat, double lon) override {
    latitude = lat;
    longitude = lon;
    const double inf = std::numeric_limits<double>::infinity();
    SetComputedXY(lat < 0 ? inf : lon, lat < 0 ? inf : lat);
    good = true;
    return true;
  }
  bool SetCoordinate(double, double) override { return false; }
  bool XYRange(double &minX, double &maxX, double &minY, double &maxY) override {
    minX = minimumLongitude;
    maxX = maximumLongitude;
    minY = minimumLatitude;
    maxY = maximumLatitude;
    return true;
  }
  std::string Name() const override { return "HalfBlind"; }
  std::string Version() const override { return "1"; }
};

}  // namespace

TEST(GraticuleTest, DrawsTheParallelsAndMeridiansOfTheRange) {
  using VarnTest::With;
  const struct {
    VarnTest::Settings changes;
    int parallels, meridians;
  } cases[] = {
      {{}, 6, 12},  // 60..85 every 5 (the pole is a point), 0..330 every 30
      {{{"CenterLatitude", "-71"},
        {"MinimumLatitude", "-90"},
        {"MaximumLatitude", "-60"},
        {"MinimumLongitude", "-180"},
        {"MaximumLongitude", "180"}},
       6,
       12},
      {{{"MinimumLatitude", "0"}, {"MinimumLongitude", "0"}, {"MaximumLongitude", "90"}}, 6, 10},
  };
  for (const auto &c : cases) {
    Varn::Pvl label = VarnTest::MakeLabel(With(VarnTest::EarthNorth(), c.changes));
    auto p = Varn::ProjectionFactory::Create(label, false);
    const Drawn drawn = Parse(varnproj::Graticule::Svg(*p, label.FindGroup("Mapping")));
    EXPECT_EQ(drawn.count.at("parallel"), c.parallels);
    EXPECT_EQ(drawn.count.at("meridian"), c.meridians);
    for (const auto &[key, d] : drawn.paths)
      EXPECT_EQ(Moves(d), 1) << key;
  }
}

TEST(GraticuleTest, ALineIsCutWhereAPointDoesNotProject) {
  Varn::Pvl label =
      VarnTest::MakeLabel(VarnTest::With(VarnTest::EarthNorth(), {{"MinimumLatitude", "-30"},
                                                                  {"MaximumLatitude", "30"},
                                                                  {"MinimumLongitude", "0"},
                                                                  {"MaximumLongitude", "90"}}));
  HalfBlind p(label);
  const Drawn drawn = Parse(varnproj::Graticule::Svg(p, label.FindGroup("Mapping")));
  // Meridians run from -30 to 30 and are drawn only north of the equator.
  ASSERT_TRUE(drawn.paths.count("meridian 0"));
  EXPECT_EQ(Moves(drawn.paths.at("meridian 0")), 1);
  EXPECT_EQ(drawn.paths.count("parallel -20"), 0u);  // nothing drawable at all
  EXPECT_TRUE(drawn.paths.count("parallel 20"));
  for (const auto &[key, d] : drawn.paths) {
    EXPECT_EQ(d.find("inf"), std::string::npos) << key;
    EXPECT_EQ(d.find("nan"), std::string::npos) << key;
  }
}

TEST(GraticuleTest, IntervalsAreRound) {
  const double steps[] = {5, 10, 15, 30, 45, 90};
  EXPECT_EQ(varnproj::Graticule::Interval(360, steps, 6, 12), 30);
  EXPECT_EQ(varnproj::Graticule::Interval(90, steps, 6, 12), 10);
  EXPECT_EQ(varnproj::Graticule::Interval(20, steps, 6, 12), 5);
  EXPECT_EQ(varnproj::Graticule::Interval(1e6, steps, 6, 12), 90 * 926);
}
