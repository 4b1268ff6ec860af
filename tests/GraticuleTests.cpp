// The graticule picture: valid XML from any label text, the lines of the
// range with its edges, labels clear of each other and of the lines, marks
// inside the plot, and an end to every range, however narrow or wide.
#include <gtest/gtest.h>

#include <QString>
#include <QXmlStreamReader>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Graticule.h"
#include "ProjectionFactory.h"
#include "PvlReader.h"
#include "TestLabels.h"
#include "graticule/XmlText.h"
#include "vException.h"

namespace {

struct Rect {
  double left, top, right, bottom;
  // The comparisons are strict, so boxes that merely share an edge do not overlap: one ending at x
  // = 10 and one starting at x = 10 are apart.
  bool Overlaps(const Rect &o) const {
    return left < o.right && o.left < right && top < o.bottom && o.top < bottom;
  }
  // Inclusive, unlike Overlaps: a box that touches the outer one's edge, or equals it, is within.
  bool Within(const Rect &o) const {
    return left >= o.left && right <= o.right && top >= o.top && bottom <= o.bottom;
  }
};

struct Text {
  std::string content, kind;  // kind: the class of the text or of its group
  Rect box;
};

// What Parse collects from one picture. Two paths of the same class and value would share one
// entry in paths but still count twice in count, so the tests check both.
struct Drawn {
  double width = 0, height = 0;
  Rect range{};
  std::map<std::string, int> count;                           // paths by class
  std::map<std::string, std::string> paths;                   // "class value" -> d
  std::vector<std::vector<std::pair<double, double>>> lines;  // every path's polylines
  std::vector<Text> texts;
  int poleMarks = 0;
};

double Attr(const QXmlStreamReader &xml, const char *name) {
  return xml.attributes().value(name).toDouble();
}

// The box a text covers, measured independently of the layout: 0.6 em for
// each character, from 0.75 em above the baseline to 0.2 em below (digits and
// the signs in the common sans-serif faces stay within it).
Rect BoxOf(double x, double y, double size, const QString &anchor, const QString &content) {
  // Counted in code points, so a character outside the BMP is one character and not two UTF-16
  // units: "-82°" at size 10 is 4 * 0.6 * 10 = 24 wide.
  const double width = content.toUcs4().size() * 0.6 * size;
  const double left = anchor == "middle" ? x - width / 2 : anchor == "end" ? x - width : x;
  return {left, y - 0.75 * size, left + width, y + 0.2 * size};
}

// Splits path data at white space, each token being a command letter joined to its "x,y" pair:
// "M0,0 L5,5 M9,9" gives two polylines, of two points and of one.
std::vector<std::vector<std::pair<double, double>>> Polylines(const std::string &d) {
  std::vector<std::vector<std::pair<double, double>>> out;
  std::istringstream in(d);
  std::string token;
  while (in >> token) {
    const char command = token[0];
    double x = 0, y = 0;
    EXPECT_EQ(std::sscanf(token.c_str() + 1, "%lf,%lf", &x, &y), 2) << token;
    // A move opens a new polyline and its own point becomes the first in it. The data has to start
    // with M, because back() needs a list to append to.
    if (command == 'M')
      out.emplace_back();
    out.back().emplace_back(x, y);
  }
  return out;
}

// Reads the picture in one forward pass. The stack of open groups lets an element without a class
// of its own, such as a stroke of the pole mark, be recognised by the group around it.
Drawn Parse(const std::string &svg) {
  Drawn drawn;
  QXmlStreamReader xml(QString::fromStdString(svg));
  std::vector<std::string> groups;
  while (!xml.atEnd()) {
    const auto token = xml.readNext();
    // Matches the push made for each opening g, which also happens for a group without a class (as
    // an empty string), so the stack stays level with the nesting.
    if (token == QXmlStreamReader::EndElement && xml.name() == QLatin1String("g"))
      groups.pop_back();
    if (token != QXmlStreamReader::StartElement)
      continue;
    const std::string kind = xml.attributes().value("class").toString().toStdString();
    if (xml.name() == QLatin1String("svg")) {
      drawn.width = Attr(xml, "width");
      drawn.height = Attr(xml, "height");
    } else if (xml.name() == QLatin1String("g")) {
      groups.push_back(kind);
    } else if (xml.name() == QLatin1String("rect") && kind == "range") {
      drawn.range = {Attr(xml, "x"), Attr(xml, "y"), Attr(xml, "x") + Attr(xml, "width"),
                     Attr(xml, "y") + Attr(xml, "height")};
    } else if (xml.name() == QLatin1String("line") && !groups.empty() && groups.back() == "pole") {
      ++drawn.poleMarks;
    } else if (xml.name() == QLatin1String("path")) {
      ++drawn.count[kind];
      const std::string d = xml.attributes().value("d").toString().toStdString();
      drawn.paths[kind + " " + xml.attributes().value("data-value").toString().toStdString()] = d;
      for (const auto &line : Polylines(d))
        drawn.lines.push_back(line);
    } else if (xml.name() == QLatin1String("text")) {
      // Position, anchor and transform are read before readElementText, which moves the reader on
      // to the closing tag, where these attributes are no longer available.
      const double x = Attr(xml, "x"), y = Attr(xml, "y"), size = Attr(xml, "font-size");
      const QString anchor = xml.attributes().value("text-anchor").toString();
      const QString transform = xml.attributes().value("transform").toString();
      Text text;
      // The text's own class wins; otherwise it takes the class of the innermost open group.
      text.kind = kind.empty() && !groups.empty() ? groups.back() : kind;
      const QString content = xml.readElementText();
      text.content = content.toStdString();
      text.box = BoxOf(x, y, size, anchor, content);
      if (transform.startsWith("rotate(-90")) {  // a quarter turn about (x, y)
        const Rect b = text.box;
        // The turn takes an offset (dx, dy) from the anchor to (dy, -dx), so the old top becomes
        // the left side and the old right side the top. With the anchor at (100, 50), a box from
        // 100 to 124 across and 42.5 to 52 down becomes 92.5 to 102 across and 26 to 50 down.
        text.box = {x + (b.top - y), y - (b.right - x), x + (b.bottom - y), y - (b.left - x)};
      }
      drawn.texts.push_back(text);
    }
  }
  // The reader's atEnd is also true after an error, so malformed XML leaves the loop early and is
  // reported here.
  EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
  return drawn;
}

// Liang-Barsky: does the segment meet the box?
bool Meets(std::pair<double, double> a, std::pair<double, double> b, const Rect &r) {
  // The part of the segment still inside the box, as a range of t in a + t (b - a); each side of
  // the box can only narrow it.
  double t0 = 0, t1 = 1;
  const double dx = b.first - a.first, dy = b.second - a.second;
  // The point at t is on the inner side of side i when p[i] * t <= q[i], in the order left, right,
  // top, bottom.
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {a.first - r.left, r.right - a.first, a.second - r.top, r.bottom - a.second};
  for (int i = 0; i < 4; ++i) {
    // The segment runs parallel to this side, so it is wholly inside or wholly outside it, and
    // dividing by p would be meaningless. A segment of no length takes this branch for all four
    // sides and is tested as a point.
    if (p[i] == 0) {
      if (q[i] < 0)
        return false;
    } else if (p[i] < 0) {
      // A negative p means the segment enters across this side. From (0, 5) to (10, 5) with a box
      // from 2 to 4 across and 4 to 6 down, entry is at t = 0.2 and exit at 0.4, so they meet;
      // with a box from 12 to 14, entry at 1.2 lies past the end at 1.
      t0 = std::fmax(t0, q[i] / p[i]);
    } else {
      t1 = std::fmin(t1, q[i] / p[i]);
    }
  }
  // Equality counts, so a line that only touches a label's edge is a crossing too.
  return t0 <= t1;
}

// The number of separate pieces in a path: 1 means the line is drawn without a break.
int Moves(const std::string &d) {
  int n = 0;
  for (char c : d)
    n += c == 'M';
  return n;
}

std::string Svg(const VarnTest::Settings &changes) {
  Varn::Pvl label = VarnTest::MakeLabel(VarnTest::With(VarnTest::EarthNorth(), changes));
  auto p = Varn::ProjectionFactory::Create(label, false);
  return varnproj::Graticule::Svg(*p, label.FindGroup("Mapping"));
}

const VarnTest::Settings kSouth = {{"CenterLatitude", "-71"},
                                   {"MinimumLatitude", "-90"},
                                   {"MaximumLatitude", "-60"},
                                   {"MinimumLongitude", "-180"},
                                   {"MaximumLongitude", "180"}};
// The southern minimum, -82, is no multiple of 5, and the rectangle around this sector leaves the
// pole outside; the edge and pole tests rely on both.
const VarnTest::Settings kSector = {{"CenterLatitude", "-71"},
                                    {"MinimumLatitude", "-82"},
                                    {"MaximumLatitude", "-65"},
                                    {"MinimumLongitude", "20"},
                                    {"MaximumLongitude", "110"}};

// A projection that cannot project the southern hemisphere.
class HalfBlind : public Varn::Projection {
 public:
  using Projection::Projection;
  // Reports success for the south as well, with infinite x and y, so the drawing code can notice
  // the failure only by checking the coordinates themselves.
  bool SetGround(double lat, double lon) override {
    latitude = lat;
    longitude = lon;
    const double inf = std::numeric_limits<double>::infinity();
    SetComputedXY(lat < 0 ? inf : lon, lat < 0 ? inf : lat);
    good = true;
    return true;
  }
  bool SetCoordinate(double, double) override { return false; }
  // Finite although southern points are not: x is the longitude and y the latitude, so the label's
  // own limits are the plot's range.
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

TEST(GraticuleTest, DrawsRoundLinesAndTheEdgesOfTheRange) {
  // The counts follow from the steps. For kSouth, the parallels are -85 to -60 by 5, which is 6,
  // with -90 a mere point; the meridians are -180 to 150 by 30, which is 12, as 180 would repeat
  // -180. From 7 to 352 there are 11 multiples of 30 and two edges, which is 13.
  const struct {
    VarnTest::Settings changes;
    int parallels, meridians;
    std::vector<std::string> drawn;  // among them
  } cases[] = {
      {{}, 6, 12, {"parallel 60", "parallel 85", "meridian 0", "meridian 330"}},  // 90 is a point
      {kSouth, 6, 12, {"parallel -60", "meridian -180", "meridian 150"}},
      {{{"MinimumLatitude", "0"}, {"MinimumLongitude", "0"}, {"MaximumLongitude", "90"}},
       6,
       10,
       {"parallel 0", "meridian 90"}},
      // Edges off the round values: -82 and the meridians stop on it.
      {kSector,
       5,
       10,
       {"parallel -82", "parallel -80", "parallel -65", "meridian 20", "meridian 110"}},
      {{{"MinimumLatitude", "61.5"}, {"MinimumLongitude", "7"}, {"MaximumLongitude", "352"}},
       6,
       13,
       {"parallel 61.5", "parallel 65", "meridian 7", "meridian 30", "meridian 352"}},
  };
  for (const auto &c : cases) {
    const Drawn drawn = Parse(Svg(c.changes));
    EXPECT_EQ(drawn.count.at("parallel"), c.parallels);
    EXPECT_EQ(drawn.count.at("meridian"), c.meridians);
    for (const std::string &line : c.drawn)
      EXPECT_TRUE(drawn.paths.count(line)) << line;
    // None of these ranges has a point that fails to project, so each line must be one unbroken
    // piece.
    for (const auto &[key, d] : drawn.paths)
      EXPECT_EQ(Moves(d), 1) << key;
  }
}

TEST(GraticuleTest, TextsOverlapNothingAndLabelsStayInsideThePlotOffTheLines) {
  std::vector<std::pair<std::string, std::string>> pictures;
  for (const char *name : {"mars-north", "earth-south", "moon-south"}) {
    Varn::Pvl label =
        Varn::PvlReader::FromFile(std::string(VARN_EXAMPLES_DIR) + "/" + name + ".map");
    auto p = Varn::ProjectionFactory::Create(label, false);
    pictures.emplace_back(
        name, varnproj::Graticule::Svg(*p, label.FindGroup("Mapping", Varn::Pvl::Traverse)));
  }
  pictures.emplace_back("sector", Svg(kSector));
  pictures.emplace_back("narrow", Svg({{"MinimumLongitude", "40"}, {"MaximumLongitude", "50"}}));
  for (const auto &[name, svg] : pictures) {
    SCOPED_TRACE(name);
    const Drawn drawn = Parse(svg);
    const Rect picture{0, 0, drawn.width, drawn.height};
    int labels = 0;
    // Each pair is compared once, with j starting after i. Every text must stay in the picture,
    // whatever its kind.
    for (std::size_t i = 0; i < drawn.texts.size(); ++i) {
      const Text &t = drawn.texts[i];
      EXPECT_TRUE(t.box.Within(picture)) << t.content;
      for (std::size_t j = i + 1; j < drawn.texts.size(); ++j)
        EXPECT_FALSE(t.box.Overlaps(drawn.texts[j].box))
            << t.content << " / " << drawn.texts[j].content;
      // Titles, axis numbers and other texts may stand outside the plot; only the graticule's
      // labels are held to the range and kept off the lines.
      if (t.kind != "label")
        continue;
      ++labels;
      EXPECT_TRUE(t.box.Within(drawn.range)) << t.content;
      for (const auto &line : drawn.lines) {
        // Written as k + 1 < size because size() - 1 would wrap round for an empty polyline. The
        // ASSERT ends the test at the first crossing instead of reporting every segment.
        for (std::size_t k = 0; k + 1 < line.size(); ++k)
          ASSERT_FALSE(Meets(line[k], line[k + 1], t.box)) << t.content << " crosses a line";
      }
    }
    // Without this a picture with no labels would pass the checks above.
    EXPECT_GE(labels, 8);
  }
}

TEST(GraticuleTest, EdgeLinesAreLabelledAndThePoleIsMarkedOnlyInsideThePlot) {
  const Drawn sector = Parse(Svg(kSector));
  EXPECT_EQ(sector.poleMarks, 0);  // the pole lies outside the sector's rectangle
  // Adds 1 for a text of kind "label" and 0 for others, so the same words in a title or on an axis
  // do not count.
  std::map<std::string, int> labels;
  for (const Text &t : sector.texts)
    labels[t.content] += t.kind == "label";
  // Exactly one label each: an edge must not go unlabelled, nor be labelled twice when it is also
  // a round value, as -65 is.
  for (const char *edge : {"-82°", "-65°", "20°", "110°"})
    EXPECT_EQ(labels[edge], 1) << edge;

  EXPECT_EQ(Parse(Svg(kSouth)).poleMarks, 2);  // a cross of two strokes

  // The aspect as the caller gives it: no pole drawn as a point, none marked,
  // and the north pole's parallel is drawn (here a point of every meridian).
  Varn::Pvl label = VarnTest::MakeLabel(VarnTest::EarthNorth());
  auto p = Varn::ProjectionFactory::Create(label, false);
  const Drawn plain = Parse(varnproj::Graticule::Svg(*p, label.FindGroup("Mapping"), {}));
  EXPECT_EQ(plain.poleMarks, 0);
  EXPECT_TRUE(plain.paths.count("parallel 90"));
  EXPECT_EQ(plain.count.at("meridian"), 12);
}

TEST(GraticuleTest, ALineIsCutWhereAPointDoesNotProject) {
  Varn::Pvl label =
      VarnTest::MakeLabel(VarnTest::With(VarnTest::EarthNorth(), {{"MinimumLatitude", "-30"},
                                                                  {"MaximumLatitude", "30"},
                                                                  {"MinimumLongitude", "0"},
                                                                  {"MaximumLongitude", "90"}}));
  // Built directly, since this class is local to the test and the factory is not involved.
  HalfBlind p(label);
  const Drawn drawn = Parse(varnproj::Graticule::Svg(p, label.FindGroup("Mapping")));
  // Meridians run from -30 to 30 and are drawn only north of the equator.
  ASSERT_TRUE(drawn.paths.count("meridian 0"));
  // The undrawable southern half adds no move of its own, so the meridian is a single piece.
  EXPECT_EQ(Moves(drawn.paths.at("meridian 0")), 1);
  EXPECT_EQ(drawn.paths.count("parallel -20"), 0u);  // nothing drawable at all
  EXPECT_TRUE(drawn.paths.count("parallel 20"));
  for (const auto &[key, d] : drawn.paths) {
    EXPECT_EQ(d.find("inf"), std::string::npos) << key;
    EXPECT_EQ(d.find("nan"), std::string::npos) << key;
  }
}

// Ranges a few units in the last place wide, or so wide or far out that steps
// would not move a double: each ends (ctest's TIMEOUT guards this test) with a
// picture or a vException.
TEST(GraticuleTest, EveryRangeEnds) {
  // Among these, 1e17 and its partner are neighbouring doubles, 16 apart, so adding a step of a
  // few degrees gives the same number back; and the span from -1.7e308 to 1.7e308 overflows to
  // infinity.
  const VarnTest::Settings cases[] = {
      {{"CenterLatitude", "-71"},
       {"MinimumLatitude", "-60"},
       {"MaximumLatitude", "-59.99999999999998"},
       {"MinimumLongitude", "10"},
       {"MaximumLongitude", "10"}},
      {{"MinimumLatitude", "89.99999999999999"}, {"MaximumLatitude", "90"}},
      {{"MinimumLongitude", "1e300"}, {"MaximumLongitude", "1e300"}, {"CenterLongitude", "0"}},
      {{"MinimumLongitude", "-1e300"}, {"MaximumLongitude", "1e300"}},
      {{"MinimumLongitude", "1e17"}, {"MaximumLongitude", "1.0000000000000002e17"}},
      {{"MinimumLongitude", "-1.7e308"}, {"MaximumLongitude", "1.7e308"}},
  };
  int pictures = 0;
  for (const auto &c : cases) {
    Varn::Pvl label = VarnTest::MakeLabel(VarnTest::With(VarnTest::EarthNorth(), c));
    std::unique_ptr<Varn::Projection> p;
    try {
      p = Varn::ProjectionFactory::Create(label, false);
    } catch (const Varn::vException &) {
      continue;  // the label itself is refused
    }
    // Parsing stays inside the try, but only the drawing is expected to throw; a picture that does
    // come out must still be well-formed XML with a real width.
    try {
      const Drawn drawn = Parse(varnproj::Graticule::Svg(*p, label.FindGroup("Mapping")));
      EXPECT_GT(drawn.width, 0);
      ++pictures;
    } catch (const Varn::vException &e) {
      EXPECT_NE(std::string(e.what()).find(' '), std::string::npos);  // says something
    }
  }
  EXPECT_GE(pictures, 1);  // the narrowest range is drawn
}

TEST(GraticuleTest, MultiplesAreCountedBeforeTheyAreMade) {
  using varnproj::graticule::Multiples;
  // With the flag true the limits themselves are included, so -82 comes first although it is no
  // multiple of 5; with false, below, it is dropped while -65 stays as a multiple.
  EXPECT_EQ(Multiples(-82, -65, 5, true, 64, "latitudes"),
            (std::vector<double>{-82, -80, -75, -70, -65}));
  EXPECT_EQ(Multiples(-82, -65, 5, false, 64, "latitudes"),
            (std::vector<double>{-80, -75, -70, -65}));
  // A range narrower than its step still gives both limits, and -60, a limit and a multiple at
  // once, appears only once.
  EXPECT_EQ(Multiples(-60, -59.99999999999998, 1, true, 64, "latitudes"),
            (std::vector<double>{-60, -59.99999999999998}));
  EXPECT_EQ(Multiples(10, 10, 5, true, 64, "longitudes"), (std::vector<double>{10}));
  EXPECT_EQ(Multiples(-5, 5, 5, false, 64, "axis"), (std::vector<double>{-5, 0, 5}));
  // The comparison above cannot see this, because -0.0 == 0.0.
  EXPECT_FALSE(std::signbit(Multiples(-5, 5, 5, false, 64, "axis")[1]));
  // A step below the spacing of doubles there: too many steps, refused.
  const double x = 3282496.232;
  // Doubles near x are about 4.7e-10 apart, so two of them span some 9300 steps of 1e-13, far more
  // than the 64 passed in.
  EXPECT_THROW(Multiples(x, std::nextafter(std::nextafter(x, 4e6), 4e6), 1e-13, false, 64, "axis"),
               Varn::vException);
  const double inf = std::numeric_limits<double>::infinity();
  // An infinite limit, a step of zero and limits in reverse order are refused as well, not
  // answered with an empty list.
  EXPECT_THROW(Multiples(0, inf, 5, true, 64, "longitudes"), Varn::vException);
  EXPECT_THROW(Multiples(0, 10, 0, true, 64, "longitudes"), Varn::vException);
  EXPECT_THROW(Multiples(10, 0, 5, true, 64, "longitudes"), Varn::vException);
}

// Each result is the smallest step that cuts the span into at most 12 parts: 360 / 15 is 24, too
// many, and 360 / 30 is 12. A span of 20 gets the smallest step there is, though that makes only 4
// parts. Past the list, multiples of the last step are used: 1e6 / (90 * 925) is just over 12, 1e6
// / (90 * 926) just under.
TEST(GraticuleTest, IntervalsAreRound) {
  const double steps[] = {5, 10, 15, 30, 45, 90};
  EXPECT_EQ(varnproj::graticule::Interval(360, steps, 6, 12), 30);
  EXPECT_EQ(varnproj::graticule::Interval(90, steps, 6, 12), 10);
  EXPECT_EQ(varnproj::graticule::Interval(20, steps, 6, 12), 5);
  EXPECT_EQ(varnproj::graticule::Interval(1e6, steps, 6, 12), 90 * 926);
}

TEST(GraticuleTest, OutsideTextBecomesValidEscapedUtf8) {
  using varnproj::graticule::XmlText;
  // The doubled backslash keeps a label that really contains the characters \xFF distinct from one
  // with that byte. The NUL case gives its length, since a plain literal would end at the NUL.
  const struct {
    std::string in, out;
  } cases[] = {
      {"meters", "meters"},
      {"a&b<c>\"d'", "a&amp;b&lt;c&gt;&quot;d&apos;"},
      {"back\\slash", "back\\\\slash"},
      {"\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8C\x8D",
       "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8C\x8D"},
      {"m\xFF", "m\\xFF"},
      {"\x1B]0;title\x07", "\\x1B]0;title\\x07"},
      {std::string("a\0b", 3), "a\\x00b"},
      {"\x7F\t\n", "\\x7F\\x09\\x0A"},
      {"\xC0\x80", "\\xC0\\x80"},                    // overlong NUL
      {"\xE0\x80\xAF", "\\xE0\\x80\\xAF"},           // overlong
      {"\xED\xA0\x80", "\\xED\\xA0\\x80"},           // a surrogate
      {"\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},  // beyond U+10FFFF
      {"\xE2\x82", "\\xE2\\x82"},                    // cut short
      {"\x80x", "\\x80x"},                           // stray continuation
      {"\xEF\xBF\xBE", "\\xEF\\xBF\\xBE"},           // U+FFFE, not allowed in XML
      {"\xC2\x85", "\\xC2\\x85"},                    // a C1 control
  };
  for (const auto &c : cases)
    EXPECT_EQ(XmlText(c.in), c.out) << c.in;

  // A label's unit and value with such bytes: the picture parses as XML and
  // shows the bytes.
  Varn::Pvl label = VarnTest::MakeLabel(VarnTest::EarthNorth());
  // Both radii get the same unit, with an invalid byte and three characters that XML reserves.
  label.FindGroup("Mapping").FindKeyword("EquatorialRadius") =
      Varn::PvlKeyword("EquatorialRadius", "6378137.0", "m\xFF<&>");
  label.FindGroup("Mapping").FindKeyword("PolarRadius") =
      Varn::PvlKeyword("PolarRadius", "6356752.314245179", "m\xFF<&>");
  auto p = Varn::ProjectionFactory::Create(label, false);
  const Drawn drawn = Parse(varnproj::Graticule::Svg(*p, label.FindGroup("Mapping")));
  bool shown = false;
  // The reader has already turned the entities back into <&>, while \xFF is ordinary text in the
  // picture and stays as written. The value is expected just as the label spells it, with its
  // ".0".
  for (const Text &t : drawn.texts)
    shown = shown || t.content.find("6378137.0 m\\xFF<&>") != std::string::npos;
  EXPECT_TRUE(shown);
}
