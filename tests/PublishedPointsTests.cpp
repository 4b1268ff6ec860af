// The projection against points from published and independent sources:
// tests/data/published-points.table, one case a row (its header gives the
// format and the sources), each run forward and inverse.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Projection.h"
#include "ProjectionFactory.h"
#include "TestLabels.h"

namespace {

struct Row {
  int line = 0;
  VarnTest::Settings changes;
  // A tolerance of 0 marks a row that could not be read: the test refuses it before projecting
  // anything.
  double lat = 0, lon = 0, x = 0, y = 0, xyTolerance = 0, angleTolerance = 0;
  std::string source;
};

// Empty parts between separators are kept, but nothing follows a final separator: "a||b" gives
// three parts, "a|b|" only two. A row that ends right after its fourth bar therefore has four
// fields and counts as malformed.
std::vector<std::string> Split(const std::string &text, char separator) {
  std::vector<std::string> parts;
  std::stringstream in(text);
  for (std::string part; std::getline(in, part, separator);)
    parts.push_back(part);
  return parts;
}

std::vector<Row> ReadTable() {
  std::ifstream in(VARN_TEST_DATA_DIR "/published-points.table");
  std::vector<Row> rows;
  std::string text;
  // The counter advances on comments and blank lines too, so it is the line number an editor shows
  // for the table.
  for (int line = 1; std::getline(in, text); ++line) {
    if (text.empty() || text[0] == '#')
      continue;
    const std::vector<std::string> fields = Split(text, '|');
    Row row;
    row.line = line;
    if (fields.size() != 5) {
      // The row is kept with its zero tolerances instead of being dropped, so a typing error
      // cannot silently remove a case.
      row.source = "malformed row";  // fails in the test, naming the line
      rows.push_back(row);
      continue;
    }
    std::stringstream changes(fields[0]);
    // Changes are separated by whitespace, so a value here cannot contain a blank or carry a unit
    // written as " <unit>".
    for (std::string change; changes >> change;) {
      const size_t equals = change.find('=');
      row.changes.emplace_back(change.substr(0, equals), change.substr(equals + 1));
    }
    std::stringstream(fields[1]) >> row.lat >> row.lon;
    std::stringstream(fields[2]) >> row.x >> row.y;
    // A tolerance that does not parse ends up 0 and fails the test like a malformed row.
    std::stringstream(fields[3]) >> row.xyTolerance >> row.angleTolerance;
    row.source = fields[4].substr(fields[4].find_first_not_of(' '));
    rows.push_back(row);
  }
  return rows;
}

class PublishedPointTest : public testing::TestWithParam<Row> {};

TEST_P(PublishedPointTest, ForwardAndInverse) {
  const Row &row = GetParam();
  SCOPED_TRACE("published-points.table line " + std::to_string(row.line) + ": " + row.source);
  ASSERT_GT(row.xyTolerance, 0.0) << "malformed row";
  // The row's radii and center on the tests' base label, over the whole globe.
  const VarnTest::Settings base =
      VarnTest::With(VarnTest::EarthNorth(), {{"LongitudeDomain", "180"},
                                              {"MinimumLatitude", "-90"},
                                              {"MinimumLongitude", "-180"},
                                              {"MaximumLongitude", "180"}});
  Varn::Pvl label = VarnTest::MakeLabel(VarnTest::With(base, row.changes));
  auto p = Varn::ProjectionFactory::Create(label, false);

  ASSERT_TRUE(p->SetGround(row.lat, row.lon));
  EXPECT_NEAR(p->XCoord(), row.x, row.xyTolerance);
  EXPECT_NEAR(p->YCoord(), row.y, row.xyTolerance);

  ASSERT_TRUE(p->SetCoordinate(row.x, row.y));
  EXPECT_NEAR(p->Latitude(), row.lat, row.angleTolerance);
  // The label uses the 180 domain while a row may give its longitude in another one, so the
  // expected value is brought into the same domain first.
  EXPECT_NEAR(p->Longitude(), Varn::Projection::To180Domain(row.lon), row.angleTolerance);
}

// The table is read while the tests are being registered, before any of them runs, which is why a
// bad row is reported later by its own test.
INSTANTIATE_TEST_SUITE_P(Table, PublishedPointTest, testing::ValuesIn(ReadTable()),
                         [](const testing::TestParamInfo<Row> &info) {
                           // GoogleTest wants unique names of letters and digits; the line number
                           // gives that and leads straight to the row.
                           return "line" + std::to_string(info.param.line);
                         });

}  // namespace
