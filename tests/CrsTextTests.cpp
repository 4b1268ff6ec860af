// The PROJ string and the WKT of a projection: what each label's conventions
// become, and what cannot be written. That PROJ itself reproduces our numbers
// from them is ProjInteropTests' matter.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "Angles.h"
#include "CrsText.h"
#include "ProjectionFactory.h"
#include "PvlReader.h"
#include "TestLabels.h"
#include "vException.h"

using Varn::Projection;
using Varn::Pvl;
using Varn::PvlContainer;
using Varn::vException;

namespace {

// A Mapping group from keyword lines: the tests' base label unless a line replaces them.
std::string Group(const std::string &lines) {
  return VarnTest::LabelText(VarnTest::EarthNorth(), lines);
}

struct Built {
  Pvl label;
  std::unique_ptr<Projection> projection;
  const PvlContainer &Mapping() { return label.FindGroup("Mapping", Pvl::Traverse); }
};

Built Build(const std::string &lines) {
  Built b{Varn::PvlReader::FromString(Group(lines)), nullptr};
  b.projection = Varn::ProjectionFactory::Create(b.label, false);
  return b;
}

std::string Proj(const std::string &lines) {
  Built b = Build(lines);
  return Varn::Crs::ProjString(b.Mapping());
}

std::string Wkt(const std::string &lines) {
  Built b = Build(lines);
  return Varn::Crs::Wkt(b.Mapping());
}

// Runs `f` and gives the message of the vException it raises ("" for none).
template <typename F>
std::string Refusal(F f) {
  try {
    f();
  } catch (const vException &e) {
    return e.what();
  }
  return "";
}

}  // namespace

TEST(CrsText, EachConventionOfTheLabelBecomesItsProjParameter) {
  const struct {
    const char *lines;
    const char *proj;
  } cases[] = {
      {"", "+proj=stere +lat_0=90 +lat_ts=71 +lon_0=0 +a=6378137 +b=6356752.314245179 +units=m"},
      // South polar, true scale: negative lat_0 and lat_ts.
      {"CenterLatitude = -71\nCenterLongitude = 45\n",
       "+proj=stere +lat_0=-90 +lat_ts=-71 +lon_0=45 +a=6378137 +b=6356752.314245179 +units=m"},
      // At a pole, and beyond one, the scale factor is 1 at the pole (variant A).
      {"CenterLatitude = 90\n",
       "+proj=stere +lat_0=90 +k_0=1 +lon_0=0 +a=6378137 +b=6356752.314245179 +units=m"},
      {"CenterLatitude = -100\n",
       "+proj=stere +lat_0=-90 +k_0=1 +lon_0=0 +a=6378137 +b=6356752.314245179 +units=m"},
      // The center meridian as the label gives it (PROJ takes any longitude), so that the
      // map reads back to the same center.
      {"CenterLongitude = 270\n",
       "+proj=stere +lat_0=90 +lat_ts=71 +lon_0=270 +a=6378137 +b=6356752.314245179 +units=m"},
      // Positive west: the center meridian negated and an axis swap in front.
      {"LongitudeDirection = PositiveWest\nCenterLongitude = 30\n",
       "+proj=pipeline +step +proj=axisswap +order=-1,2 +step +proj=stere +lat_0=90 +lat_ts=71 "
       "+lon_0=-30 +a=6378137 +b=6356752.314245179 +units=m"},
      // A sphere in kilometers: +a and +b stay meters, +units makes x and y kilometers.
      {"EquatorialRadius = 1737.4 <km>\nPolarRadius = 1737.4 <km>\nCenterLatitude = -90\n",
       "+proj=stere +lat_0=-90 +k_0=1 +lon_0=0 +a=1737400 +b=1737400 +units=km"},
      // A unit PROJ has no name for, and a label without a unit (meters).
      {"EquatorialRadius = 71.492 <Mm>\nPolarRadius = 66.854 <Mm>\nCenterLatitude = 90\n",
       "+proj=stere +lat_0=90 +k_0=1 +lon_0=0 +a=71492000 +b=66854000 +to_meter=1000000"},
      {"EquatorialRadius = 2\nPolarRadius = 1\n",
       "+proj=stere +lat_0=90 +lat_ts=71 +lon_0=0 +a=2 +b=1 +units=m"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.lines);
    EXPECT_EQ(Proj(c.lines), c.proj);
  }
}

TEST(CrsText, PlanetocentricLabelsGiveGeocAndAPlanetographicTrueScale) {
  const std::string proj = Proj(
      "EquatorialRadius = 3396190 <meters>\nPolarRadius = 3376200 <meters>\n"
      "LatitudeType = Planetocentric\n");
  EXPECT_NE(proj.find(" +geoc"), std::string::npos) << proj;
  // tan(planetographic) = (a/b)^2 tan(planetocentric), for the label's 71.
  const size_t at = proj.find("+lat_ts=");
  ASSERT_NE(at, std::string::npos) << proj;
  const double latTs = std::stod(proj.substr(at + 8));
  const double ratio = 3396190.0 / 3376200.0;
  const double expected =
      std::atan(ratio * ratio * std::tan(71 * Varn::kPi / 180)) * 180 / Varn::kPi;
  EXPECT_NEAR(latTs, expected, 1e-12);
  EXPECT_GT(latTs, 71.1);
}

TEST(CrsText, NotesAreCommentLinesBeforeTheString) {
  for (const char *lines : {"",
                            "LongitudeDirection = PositiveWest\nLatitudeType = Planetocentric\n"
                            "CenterLatitude = -90\nTarget = Moon\n"}) {
    SCOPED_TRACE(lines);
    Built b = Build(lines);
    const std::string text = Varn::Crs::ProjStringWithNotes(b.Mapping());
    ASSERT_FALSE(text.empty());
    ASSERT_EQ(text.back(), '\n');
    size_t start = 0;
    std::string last;
    int comments = 0;
    while (start < text.size()) {
      const size_t end = text.find('\n', start);
      const std::string line = text.substr(start, end - start);
      if (end + 1 < text.size()) {
        EXPECT_EQ(line.rfind("# ", 0), 0u) << line;
        ++comments;
      }
      last = line;
      start = end + 1;
    }
    EXPECT_GE(comments, 3);
    EXPECT_EQ(last, Varn::Crs::ProjString(b.Mapping()));
  }
}

TEST(CrsText, WktNamesTheVariantItsParametersAndTheBody) {
  const std::string b =
      Wkt("Target = Mars\nEquatorialRadius = 3396.19 <km>\n"
          "PolarRadius = 3376.2 <km>\nCenterLongitude = 30\n");
  for (const char *piece :
       {"PROJCRS[\"Mars / North Polar Stereographic\",", "BASEGEOGCRS[\"Mars\",",
        // IAU's Mars (2015) ellipsoid is 3396.19 by 3376.2 km: its datum, with its ID.
        "DATUM[\"Mars (2015)\",", "ELLIPSOID[\"Mars (2015)\",3396.19,", "ID[\"IAU\",49901,2015]",
        "LENGTHUNIT[\"kilometre\",1000]",
        "METHOD[\"Polar Stereographic (variant B)\",\n            ID[\"EPSG\",9829]]",
        "PARAMETER[\"Latitude of standard parallel\",71,", "ID[\"EPSG\",8832]",
        "PARAMETER[\"Longitude of origin\",30,", "ID[\"EPSG\",8833]",
        "PARAMETER[\"False easting\",0,", "PARAMETER[\"False northing\",0,", "CS[Cartesian,2]",
        // North polar: x runs south along the meridian 90 east of the center, y along 180.
        "AXIS[\"easting (X)\",south,\n            MERIDIAN[120,",
        "AXIS[\"northing (Y)\",south,\n            MERIDIAN[-150,"}) {
    EXPECT_NE(b.find(piece), std::string::npos) << piece << "\n" << b;
  }
  // The inverse flattening a / (a - b) of the label's radii.
  const std::string ellipsoid = "ELLIPSOID[\"Mars (2015)\",3396.19,";
  const size_t at = b.find(ellipsoid);
  ASSERT_NE(at, std::string::npos) << b;
  EXPECT_NEAR(std::stod(b.substr(at + ellipsoid.size())), 3396.19 / (3396.19 - 3376.2), 1e-9);
  EXPECT_EQ(b.find("REMARK"), std::string::npos);

  const std::string a =
      Wkt("CenterLatitude = -90\nEquatorialRadius = 1737400 <meters>\n"
          "PolarRadius = 1737400 <meters>\nTargetName = Moon\n"
          "LongitudeDirection = PositiveWest\nCenterLongitude = 90\n");
  for (const char *piece :
       // IAU's Moon (2015) sphere, 1737.4 km: its datum with its ID (its one base CRS runs
       // east, the label west).
       {"ELLIPSOID[\"Moon (2015) - Sphere\",1737400,0,", "ID[\"IAU\",30100,2015]",
        "METHOD[\"Polar Stereographic (variant A)\",", "ID[\"EPSG\",9810]",
        "PARAMETER[\"Latitude of natural origin\",-90,",
        "PARAMETER[\"Longitude of natural origin\",-90,",
        "PARAMETER[\"Scale factor at natural origin\",1,\n            SCALEUNIT[\"unity\",1],",
        "ID[\"EPSG\",8805]", "AXIS[\"easting (X)\",north,\n            MERIDIAN[0,",
        "AXIS[\"northing (Y)\",north,\n            MERIDIAN[-90,",
        "REMARK[\"The label's longitudes are positive west; the base CRS's are positive "
        "east.\"]"}) {
    EXPECT_NE(a.find(piece), std::string::npos) << piece << "\n" << a;
  }
  EXPECT_EQ(a.find("standard parallel"), std::string::npos);
}

TEST(CrsText, BodyNamesCannotBreakOutOfTheirQuotes) {
  const std::string w = Wkt("Target = 'Io \"the\" moon'\n");
  EXPECT_NE(w.find("BASEGEOGCRS[\"Io \"\"the\"\" moon\","), std::string::npos) << w;
  // A label of no body that is no database CRS (71.5 is no EPSG parallel of true scale).
  EXPECT_NE(Wkt("CenterLatitude = 71.5\n").find("BASEGEOGCRS[\"Unnamed body\","),
            std::string::npos);
}

TEST(CrsText, LabelTextIsShownByTheOneRuleInWktAndNotes) {
  // Label text that is not UTF-8 (a Latin-1 name) and a control are shown as
  // \xHH, as in messages, so the WKT, the notes and the PROJJSON made from
  // the WKT stay UTF-8; a quote is doubled in WKT
  // only, where the syntax asks for it, not in the PROJ string's comments.
  const struct {
    std::string target, wktName, noteName;
  } cases[] = {
      {"'M\xE9rida'", "M\\xE9rida", "M\\xE9rida"},
      {"'a\"b'", "a\"\"b", "a\"b"},
      {"'tab\there'", "tab\\x09here", "tab\\x09here"},
  };
  for (const auto &c : cases) {
    Built b = Build("Target = " + c.target + "\n");
    const std::string wkt = Varn::Crs::Wkt(b.Mapping());
    const std::string notes = Varn::Crs::ProjStringWithNotes(b.Mapping());
    const std::string json = Varn::Crs::ProjJson(b.Mapping());
    EXPECT_NE(wkt.find("DATUM[\"" + c.wktName + "\","), std::string::npos) << wkt;
    EXPECT_EQ(notes.rfind("# " + c.noteName + ", north polar", 0), 0U) << notes;
    for (const std::string &text : {wkt, notes, json}) {
      EXPECT_EQ(text.find('\xE9'), std::string::npos);
      EXPECT_EQ(text.find('\t'), std::string::npos);
    }
  }
}

TEST(CrsText, WhatCannotBeWrittenIsRefusedByName) {
  Pvl label = Varn::PvlReader::FromString(Group("ProjectionName = Mercator\n"));
  const PvlContainer &mapping = label.FindGroup("Mapping", Pvl::Traverse);
  for (const std::string &message :
       {Refusal([&] { Varn::Crs::ProjString(mapping); }), Refusal([&] { Varn::Crs::Wkt(mapping); }),
        Refusal([&] { Varn::Crs::ProjJson(mapping); })}) {
    EXPECT_NE(message.find("[Mercator]"), std::string::npos) << message;
  }

  Built furlongs = Build("EquatorialRadius = 31705 <furlongs>\nPolarRadius = 31600 <furlongs>\n");
  const std::string unit = Refusal([&] { Varn::Crs::ProjString(furlongs.Mapping()); });
  EXPECT_NE(unit.find("[furlongs]"), std::string::npos) << unit;
  EXPECT_NE(unit.find("[EquatorialRadius]"), std::string::npos) << unit;

  // The group handed over must hold the center meridian.
  std::string text = Group("");
  text.erase(text.find("CenterLongitude = 0\n"), 20);
  const Pvl bare = Varn::PvlReader::FromString(text);
  const std::string center =
      Refusal([&] { Varn::Crs::Wkt(bare.FindGroup("Mapping", Pvl::Traverse)); });
  EXPECT_NE(center.find("[CenterLongitude]"), std::string::npos) << center;
}
