// Which database CRS a label's map is: EPSG's WGS 84 polar stereographic CRSs
// by their published definitions (radii, parallel of true scale, center
// meridian), IAU_2015's polar maps, and near misses that must stay unnamed.
#include <gtest/gtest.h>

#include <string>

#include "CrsText.h"
#include "PvlReader.h"
#include "TestLabels.h"

namespace {

// A Mapping group from keyword lines: a south polar WGS 84 map (the ellipsoid
// in metres, b = a (1 - 1/298.257223563)) unless a line replaces a keyword.
std::string Group(const std::string &lines) {
  return VarnTest::LabelText(VarnTest::With(VarnTest::EarthNorth(), {{"LongitudeDomain", "180"},
                                                                     {"MinimumLatitude", "-90"},
                                                                     {"MinimumLongitude", "-180"},
                                                                     {"MaximumLongitude", "180"},
                                                                     {"CenterLatitude", "-71"}}),
                             lines);
}

std::string IdentifierOf(const std::string &lines) {
  const Varn::Pvl label = Varn::PvlReader::FromString(Group(lines));
  return Varn::Crs::Identifier(label.FindGroup("Mapping", Varn::Pvl::Traverse));
}

const char *const kHughes =
    "EquatorialRadius = 6378273 <meters>\nPolarRadius = 6356889.449 <meters>\n";
const char *const kMars =
    "Target = Mars\nEquatorialRadius = 3396190 <meters>\nPolarRadius = 3376200 <meters>\n";

}  // namespace

TEST(CrsIdentity, ExactDefinitionsAreTheDatabaseCrsAndNearMissesAreNot) {
  const struct {
    std::string lines;
    const char *identifier;  // "" for none
  } cases[] = {
      // EPSG's definitions (lat_ts, lon_0), with or without the body named.
      {"", "EPSG:3031"},
      {"Target = Earth\n", "EPSG:3031"},
      {"Target = EARTH\nCenterLongitude = 360\n", "EPSG:3031"},  // longitudes modulo 360
      {"CenterLatitude = 70\nCenterLongitude = -45\n", "EPSG:3413"},
      {"CenterLatitude = 70\nCenterLongitude = 315\n", "EPSG:3413"},
      {"CenterLatitude = -70\n", "EPSG:3976"},
      {"CenterLatitude = 71\n", "EPSG:3995"},
      {"CenterLatitude = 75\n", "EPSG:3996"},
      {"CenterLatitude = -65\n", "EPSG:9354"},
      {"CenterLatitude = -80.23861111111111\nCenterLongitude = -165\n", "EPSG:3275"},
      {"CenterLatitude = -80.23861111111111\n", "EPSG:3293"},
      // EPSG's deprecated NSIDC and JAXA maps on the Hughes 1980 ellipsoid (a 6378273 m,
      // 1/f 298.279411123064: b = 6356889.449 m), which no current code is: named.
      {std::string(kHughes) + "CenterLatitude = 70\nCenterLongitude = -45\n", "EPSG:3411"},
      {std::string(kHughes) + "CenterLatitude = -70\n", "EPSG:3412"},
      {std::string(kHughes) + "CenterLatitude = 70\nCenterLongitude = 90\n", "EPSG:5890"},
      {std::string(kHughes) + "CenterLatitude = 71\nCenterLongitude = -45\n", ""},
      // A positive-west label of the same map is not EPSG's (its base runs east).
      {"LongitudeDirection = PositiveWest\n", ""},
      // Near misses: one unit in the last place, another unit, convention or body.
      {"PolarRadius = 6356752.314245178 <meters>\n", ""},
      {"CenterLatitude = -71.00000000000001\n", ""},
      {"CenterLongitude = 1e-300\n", ""},
      {"EquatorialRadius = 6378.137 <km>\nPolarRadius = 6356.752314245179 <km>\n", ""},
      {"LatitudeType = Planetocentric\n", ""},
      {"Target = Mars\n", ""},
      {"CenterLatitude = -90\n", ""},  // UPS is variant A with k0 0.994 and a false origin
      // IAU_2015's polar maps: scale 1 at the pole, longitude 0, on the sphere or on a
      // planetocentric base; its planetographic ones run their first axis west.
      {std::string(kMars) + "LatitudeType = Planetocentric\nCenterLatitude = 90\n",
       "IAU_2015:49932"},
      {std::string(kMars) + "LatitudeType = Planetocentric\nCenterLatitude = -90\n",
       "IAU_2015:49937"},
      {"Target = mars\nEquatorialRadius = 3396190 <meters>\nPolarRadius = 3396190 <meters>\n"
       "CenterLatitude = 90\n",
       "IAU_2015:49930"},
      {std::string(kMars) + "LongitudeDirection = PositiveWest\nCenterLatitude = 90\n", ""},
      {std::string(kMars) + "LatitudeType = Planetocentric\nCenterLatitude = 90\n"
                            "CenterLongitude = 10\n",
       ""},
      // A body's radii alone identify nothing: only the Earth's do, without a Target.
      {"EquatorialRadius = 3396190 <meters>\nPolarRadius = 3376200 <meters>\n"
       "LatitudeType = Planetocentric\nCenterLatitude = 90\n",
       ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.lines);
    EXPECT_EQ(IdentifierOf(c.lines), c.identifier);
  }
}

TEST(CrsIdentity, AnotherBodyGetsItsIauBaseOrDatum) {
  const auto wkt = [](const std::string &lines) {
    const Varn::Pvl label = Varn::PvlReader::FromString(Group(lines));
    return Varn::Crs::Wkt(label.FindGroup("Mapping", Varn::Pvl::Traverse));
  };
  // Planetocentric, east: IAU's "Mars (2015) / Ocentric" base; planetographic, east: no base
  // (IAU's planetographic one runs west), its datum; west: the planetographic base.
  const std::string centric = wkt(std::string(kMars) + "LatitudeType = Planetocentric\n");
  EXPECT_NE(centric.find("BASEGEODCRS[\"Mars (2015) / Ocentric\","), std::string::npos) << centric;
  EXPECT_NE(centric.find("ID[\"IAU\",49902,2015]],"), std::string::npos) << centric;
  const std::string graphic = wkt(kMars);
  EXPECT_NE(graphic.find("ID[\"IAU\",49901,2015]],"), std::string::npos) << graphic;
  EXPECT_NE(graphic.find("BASEGEOGCRS[\"Mars\","), std::string::npos) << graphic;
  const std::string west = wkt(std::string(kMars) + "LongitudeDirection = PositiveWest\n");
  EXPECT_NE(west.find("BASEGEOGCRS[\"Mars (2015) / Ographic\","), std::string::npos) << west;
  EXPECT_NE(west.find("ID[\"IAU\",49901,2015]],\n    CONVERSION"), std::string::npos) << west;
  // Radii one unit in the last place off: the body's name only.
  const std::string off =
      wkt("Target = Mars\nEquatorialRadius = 3396190 <meters>\n"
          "PolarRadius = 3376200.0000000005 <meters>\n");
  EXPECT_EQ(off.find("IAU"), std::string::npos) << off;
}
