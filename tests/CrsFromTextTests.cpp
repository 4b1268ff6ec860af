// Labels from CRSs: what can be expressed becomes a Mapping group that
// projects as the CRS does, what cannot is refused with its reason, and a
// label's own texts read back to the same projection, to the bit.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "CrsText.h"
#include "MapParameters.h"
#include "MappingFromCrs.h"
#include "ProjectionFactory.h"
#include "PvlReader.h"
#include "PvlWriter.h"
#include "Reference.h"
#include "ScaleFactors.h"
#include "vException.h"

using Varn::Pvl;
using Varn::PvlContainer;

namespace {

// Gives the text of the exception MappingFromCrs throws, or an empty string when the CRS is
// accepted. A caller that searches the result for a reason therefore fails on an unexpected
// acceptance too. Exceptions of other types pass through.
std::string Refusal(const std::string &crs) {
  try {
    Varn::Crs::MappingFromCrs(crs);
  } catch (const Varn::vException &e) {
    return e.what();
  }
  return "";
}

// Wraps a bare Mapping group in a label, since Build, like the factory behind it, takes a whole
// label.
Pvl LabelOf(const PvlContainer &group) {
  Pvl label;
  label.AddGroup(group);
  return label;
}

// The label is taken by value, so callers can pass a const one and the factory works on a copy of
// its own.
std::unique_ptr<Varn::Projection> Build(Pvl label) {
  return Varn::ProjectionFactory::Create(label, false);
}

// Reads the first value of a keyword as a double and ignores its unit; tests that care about the
// unit ask for it separately.
double Value(const PvlContainer &group, const char *keyword) {
  return group.FindKeyword(keyword)[0].ToDouble();
}

/** Whether two projections give the same bits at a spread of points of their hemisphere. */
void ExpectSameProjection(Varn::Projection &a, Varn::Projection &b, double sign) {
  // Latitudes are multiplied by sign, so 90 is the map's own pole in either hemisphere and -45
  // lies across the equator. The opposite pole is left out. SetGround stores the point whose
  // coordinates XCoord and YCoord return, so both projections are set before either is read, and
  // the comparison allows no tolerance. A failed ASSERT leaves only this helper; the calling test
  // goes on.
  for (double latitude : {90.0, 89.5, 80.0, 71.0, 60.0, 30.0, 0.0, -45.0}) {
    for (double longitude : {0.0, 33.3, -120.0, 180.0, 271.5}) {
      ASSERT_TRUE(a.SetGround(sign * latitude, longitude));
      ASSERT_TRUE(b.SetGround(sign * latitude, longitude));
      EXPECT_EQ(a.XCoord(), b.XCoord()) << latitude << " " << longitude;
      EXPECT_EQ(a.YCoord(), b.YCoord()) << latitude << " " << longitude;
    }
  }
}

}  // namespace

// Every text must fail with both the general sentence and its own reason. The inputs fail at
// different stages: some cannot be read at all, some are read but are no polar map, and some are
// polar maps with a property a label has no keyword for, such as a false origin. The case with a
// polar radius of about 6 metres gets as far as a label and is refused by the label's own rules.
TEST(CrsFromText, WhatCannotBeExpressedIsRefusedWithTheReason) {
  const struct {
    const char *crs;
    const char *reason;
  } cases[] = {
      {"EPSG:32661", "false easting of [2000000 metre]"},  // UPS North
      {"EPSG:3032", "false easting of [6000000 metre]"},
      {"+proj=stere +lat_0=-90 +lat_ts=-71 +y_0=10 +ellps=WGS84", "false northing of [10 metre]"},
      {"EPSG:4326", "is a geographic (or geocentric) CRS"},
      {"IAU_2015:49900", "is a geographic (or geocentric) CRS"},
      {"EPSG:32633", "uses the method [Transverse Mercator]"},
      {"+proj=stere +lat_0=45 +ellps=WGS84", "uses the method"},
      {"IAU_2015:49931", "first axis [Westing] is no easting"},  // Mars, planetographic, west
      {"EPSG:5482", "false easting"},
      {"+proj=stere +lat_0=90 +k_0=1.5 +ellps=WGS84", "scale factor [1.5] at the pole"},
      {"+proj=stere +lat_0=90 +lat_ts=70 +ellps=WGS84 +to_meter=201.168",
       "which a label cannot name"},
      {"+proj=stere +lat_0=90 +lat_ts=70 +ellps=WGS84 +pm=10", "prime meridian at [10]"},
      // What a label's own rules refuse, with their reason.
      {"+proj=stere +lat_0=-90 +lat_ts=-71 +a=6378137 +b=6.0174354245179",
       "makes no label: Invalid value [6.0174354245179] for keyword [PolarRadius]"},
      {"no CRS at all", "PROJ cannot read it"},
      {"", "PROJ cannot read it"},
      {"PROJCRS[\"broken\",", "PROJ cannot read it"},
  };
  for (const auto &c : cases) {
    const std::string message = Refusal(c.crs);
    EXPECT_NE(message.find(c.reason), std::string::npos) << c.crs << ": " << message;
    EXPECT_NE(message.find("The CRS cannot be a polar stereographic label"), std::string::npos)
        << message;
  }
}

// Each code is taken through the whole circle: CRS to label, label to identifier, label to
// projection, and label to text and back. Numbers are compared exactly throughout, because a value
// off by its last bit would give a slightly different map.
TEST(CrsFromText, EpsgCrsBecomeTheirLabelsAndAreIdentifiedAgain) {
  // EPSG's published definitions, as a label writes them by hand.
  const struct {
    // Degrees, as the label must hold them. The true scale of the last three, -80.23861111111111,
    // is 80 degrees 14' 19" south: 80 + 14/60 + 19/3600.
    int code;
    double trueScale, center;
  } cases[] = {{3031, -71, 0},
               {3413, 70, -45},
               {3976, -70, 0},
               {3995, 71, 0},
               {3996, 75, 0},
               {9354, -65, 0},
               {3275, -80.23861111111111, -165},
               {3286, -80.23861111111111, 165},
               {3293, -80.23861111111111, 0}};
  for (const auto &c : cases) {
    const std::string code = "EPSG:" + std::to_string(c.code);
    SCOPED_TRACE(code);
    const PvlContainer group = Varn::Crs::MappingFromCrs(code);
    EXPECT_EQ(group.FindKeyword("Target")[0], "Earth");
    EXPECT_EQ(group.FindKeyword("LatitudeType")[0], "Planetographic");
    EXPECT_EQ(group.FindKeyword("LongitudeDirection")[0], "PositiveEast");
    EXPECT_EQ(Value(group, "EquatorialRadius"), 6378137.0);
    EXPECT_EQ(Value(group, "PolarRadius"), 6356752.314245179);
    EXPECT_EQ(Value(group, "CenterLatitude"), c.trueScale);
    EXPECT_EQ(Value(group, "CenterLongitude"), c.center);
    EXPECT_EQ(Varn::Crs::Identifier(group), code);

    // The handwritten label names no Target and allows all latitudes, unlike the one made from the
    // CRS. Its two radii describe the body, and the comparison below concerns projected points
    // only. The center values are written with 17 digits, enough for any double to read back
    // unchanged.
    Pvl hand = Varn::PvlReader::FromString(
        "Group = Mapping\nProjectionName = PolarStereographic\n"
        "EquatorialRadius = 6378137 <meters>\nPolarRadius = 6356752.314245179 <meters>\n"
        "LatitudeType = Planetographic\nLongitudeDirection = PositiveEast\n"
        "LongitudeDomain = 180\nMinimumLatitude = -90\nMaximumLatitude = 90\n"
        "MinimumLongitude = -180\nMaximumLongitude = 180\nCenterLatitude = " +
        Varn::vString(c.trueScale, 17) + "\nCenterLongitude = " + Varn::vString(c.center, 17) +
        "\nEnd_Group\nEnd\n");
    std::unique_ptr<Varn::Projection> fromCrs = Build(LabelOf(group));
    std::unique_ptr<Varn::Projection> byHand = Build(hand);
    // The sign of the true scale latitude tells the hemisphere, so the points are spread around
    // the pole this map is centered on.
    ExpectSameProjection(*fromCrs, *byHand, c.trueScale < 0 ? -1.0 : 1.0);

    // Written as the database's CRS (PROJ's texts, 15 digits) and read back: the same
    // label, to the bit.
    for (const std::string &crs : {Varn::Crs::Wkt(group), Varn::Crs::ProjJson(group)}) {
      // At 15 digits, 80.23861111111111 loses its last one, yet the label read back must hold the
      // same double as the table.
      const PvlContainer back = Varn::Crs::MappingFromCrs(crs);
      EXPECT_EQ(Value(back, "CenterLatitude"), c.trueScale);
      EXPECT_EQ(Value(back, "CenterLongitude"), c.center);
      EXPECT_EQ(Varn::Crs::Identifier(back), code);
    }
  }
  // The area of use gives the ground range where it lies in the map's hemisphere.
  const PvlContainer antarctic = Varn::Crs::MappingFromCrs("EPSG:3031");
  // This CRS is meant for use south of 60 degrees south, and the label takes exactly that as its
  // latitude range.
  EXPECT_EQ(Value(antarctic, "MinimumLatitude"), -90.0);
  EXPECT_EQ(Value(antarctic, "MaximumLatitude"), -60.0);
}

TEST(CrsFromText, IauPolarMapsKeepTheirBodyAndLatitudeType) {
  // The neighbouring code 49931 is in the refusal table above, because its first axis runs west.
  // This one is accepted and must stay planetocentric: with radii of 3396190 and 3376200 metres
  // the two latitude types are different maps. A center latitude of 90 means true scale at the
  // pole itself.
  const PvlContainer ocentric = Varn::Crs::MappingFromCrs("IAU_2015:49932");
  EXPECT_EQ(ocentric.FindKeyword("Target")[0], "Mars");
  EXPECT_EQ(ocentric.FindKeyword("LatitudeType")[0], "Planetocentric");
  EXPECT_EQ(Value(ocentric, "EquatorialRadius"), 3396190.0);
  EXPECT_EQ(Value(ocentric, "PolarRadius"), 3376200.0);
  EXPECT_EQ(Value(ocentric, "CenterLatitude"), 90.0);
  EXPECT_EQ(Varn::Crs::Identifier(ocentric), "IAU_2015:49932");
}

TEST(CrsFromText, ScaleBelowOneAtThePoleBecomesItsParallelOfTrueScale) {
  // UPS's scale factor 0.994 at the pole (here without its false origin) is true scale along
  // a parallel near 81 deg 06' 52" (81.1145), as the UPS grid is usually described; exactly,
  // the one whose pole scale m e4 / (2 t) is 0.994, here in long double.
  const PvlContainer group =
      Varn::Crs::MappingFromCrs("+proj=stere +lat_0=90 +k_0=0.994 +ellps=WGS84");
  // A label has no keyword for a scale factor, so it is turned into the parallel that gives the
  // same map. On a sphere the scale at the pole is (1 + sin c) / 2, and at 81.1145 that is (1 +
  // 0.988) / 2 = 0.994; the ellipsoid shifts it only slightly. The factor cannot exceed 1 for a
  // parallel in the map's hemisphere, which is why 1.5 is refused above.
  const double latitude = Value(group, "CenterLatitude");
  EXPECT_NEAR(latitude, 81.1145, 1e-4);
  const VarnTest::Body wgs84{6378137.0L, 6356752.314245179L};
  // The label's latitude in radians, kept in long double so that the check's own rounding stays
  // well below the 1e-15 it allows.
  const VarnTest::Real c = latitude * VarnTest::kPiL / 180;
  EXPECT_NEAR(static_cast<double>(wgs84.M(c) * wgs84.E4() / (2 * wgs84.T(c)) / 0.994L), 1.0, 1e-15);
  Varn::Crs::ScaleFactors f;
  // The same factor is now asked of the library itself, at the pole. The result must be true
  // before f is read. Longitude 0 is as good as any other, since all meridians meet there.
  ASSERT_TRUE(Varn::Crs::MapScaleFactors(group).At(90, 0, f));
  EXPECT_NEAR(f.meridianScale / 0.994, 1.0, 4e-16);
  const PvlContainer south =
      Varn::Crs::MappingFromCrs("+proj=stere +lat_0=-90 +k_0=0.994 +ellps=WGS84");
  // Mirroring the map must change only the sign, so the southern latitude is compared exactly.
  EXPECT_EQ(Value(south, "CenterLatitude"), -latitude);
}

TEST(CrsFromText, ALabelsOwnTextsReadBackToTheSameProjection) {
  std::vector<std::string> labels;
  // The example files are read and written out again as text, so that they go through the same
  // loop as the labels composed below.
  for (const char *name : {"earth-south.map", "mars-north.map", "moon-south.map"})
    labels.push_back(Varn::PvlWriter::ToString(
        Varn::PvlReader::FromFile(std::string(VARN_EXAMPLES_DIR) + "/" + name)));
  // The part the four Mars labels share. The group is left open here: each set of lines adds its
  // latitude type, direction and center before the group is closed.
  const std::string mars =
      "Group = Mapping\nProjectionName = PolarStereographic\nTarget = Mars\n"
      "EquatorialRadius = 3396190 <meters>\nPolarRadius = 3376200 <meters>\n"
      "LongitudeDomain = 360\nMinimumLatitude = -90\nMaximumLatitude = -60\n"
      "MinimumLongitude = 0\nMaximumLongitude = 360\n";
  // The four sets cover each pairing of latitude type and longitude direction. Their centers are
  // chosen to be awkward: true scale at the pole and close to the equator, a longitude just below
  // 0, a tiny one, and values with nine decimals that a shortened text would lose.
  for (const char *lines : {"LatitudeType = Planetocentric\nLongitudeDirection = PositiveWest\n"
                            "CenterLatitude = -77.7\nCenterLongitude = 287.25\n",
                            "LatitudeType = Planetographic\nLongitudeDirection = PositiveWest\n"
                            "CenterLatitude = -90\nCenterLongitude = -0.1\n",
                            "LatitudeType = Planetocentric\nLongitudeDirection = PositiveEast\n"
                            "CenterLatitude = -0.3\nCenterLongitude = 1e-7\n",
                            "LatitudeType = Planetographic\nLongitudeDirection = PositiveEast\n"
                            "CenterLatitude = -60.000000001\nCenterLongitude = 45.000000001\n"})
    labels.push_back(mars + lines + "End_Group\nEnd\n");
  for (const std::string &text : labels) {
    SCOPED_TRACE(text);
    const Pvl label = Varn::PvlReader::FromString(text);
    // mapping refers into label, which therefore has to stay alive and unchanged for the rest of
    // the loop. Build takes a copy, so it does not disturb it.
    const PvlContainer &mapping = label.FindGroup("Mapping", Pvl::Traverse);
    std::unique_ptr<Varn::Projection> original = Build(label);
    const double sign = Value(mapping, "CenterLatitude") < 0 ? -1.0 : 1.0;
    // The PROJ string too, whose angles PROJ rounds as it reads them: the string's own.
    for (const std::string &crs :
         {Varn::Crs::Wkt(mapping), Varn::Crs::ProjJson(mapping), Varn::Crs::ProjString(mapping)}) {
      const PvlContainer group = Varn::Crs::MappingFromCrs(crs);
      // On a sphere (the Moon) both latitude types are one map, which a PROJ string's +geoc
      // does not change.
      if (Value(mapping, "PolarRadius") != Value(mapping, "EquatorialRadius") ||
          crs != Varn::Crs::ProjString(mapping))
        EXPECT_EQ(group.FindKeyword("LatitudeType")[0], mapping.FindKeyword("LatitudeType")[0]);
      // The direction is compared on its own because the points cannot show it: two labels with
      // opposite directions are different labels even where a map happens to agree.
      EXPECT_EQ(group.FindKeyword("LongitudeDirection")[0],
                mapping.FindKeyword("LongitudeDirection")[0]);
      EXPECT_EQ(Value(group, "PolarRadius"), Value(mapping, "PolarRadius"));
      std::unique_ptr<Varn::Projection> back = Build(LabelOf(group));
      ExpectSameProjection(*original, *back, sign);
      // The parallel of true scale is checked exactly as well, so that a difference too small to
      // show at the sampled points is still found.
      EXPECT_EQ(original->TrueScaleLatitude(), back->TrueScaleLatitude());
    }
  }
}

// varnproj's PROJ string of a positive-west label is a pipeline (an axisswap that negates the
// longitude, then the map): read back as that label; other pipelines are refused.
TEST(CrsFromText, ThePositiveWestPipelineReadsBackAsItsLabel) {
  // The latitude range is missing from this shared part because the cases below lie in different
  // hemispheres; each brings its own.
  const std::string mars =
      "Group = Mapping\nProjectionName = PolarStereographic\nTarget = Mars\n"
      "EquatorialRadius = 3396190 <meters>\nPolarRadius = 3376200 <meters>\n"
      "LongitudeDirection = PositiveWest\nLongitudeDomain = 360\n"
      "MinimumLongitude = 0\nMaximumLongitude = 360\n";
  for (const char *lines :
       {"LatitudeType = Planetographic\nCenterLatitude = -90\nCenterLongitude = -0.1\n"
        "MinimumLatitude = -90\nMaximumLatitude = -60\n",
        "LatitudeType = Planetographic\nCenterLatitude = 71\nCenterLongitude = 287.25\n"
        "MinimumLatitude = 60\nMaximumLatitude = 90\n",
        "LatitudeType = Planetocentric\nCenterLatitude = 90\nCenterLongitude = 45\n"
        "MinimumLatitude = 60\nMaximumLatitude = 90\n"}) {
    const std::string text = mars + lines + "End_Group\nEnd\n";
    SCOPED_TRACE(text);
    const Pvl label = Varn::PvlReader::FromString(text);
    const PvlContainer &mapping = label.FindGroup("Mapping", Pvl::Traverse);
    const std::string pipeline = Varn::Crs::ProjString(mapping);
    // The order -1,2 negates the first coordinate, the longitude, and leaves the latitude in
    // place. The prefix is asserted because the rest of the loop is about reading this very form.
    ASSERT_EQ(pipeline.rfind("+proj=pipeline +step +proj=axisswap +order=-1,2 +step ", 0), 0u);
    // The same text with blanks and a line end around it must give the same label.
    for (const std::string &crs : {pipeline, "  " + pipeline + " \n"}) {
      const PvlContainer group = Varn::Crs::MappingFromCrs(crs);
      for (const char *keyword : {"LatitudeType", "LongitudeDirection", "LongitudeDomain"})
        EXPECT_EQ(group.FindKeyword(keyword)[0], mapping.FindKeyword(keyword)[0]) << keyword;
      // The label's own number has to come back, not an equal direction under another name: 287.25
      // west is also 72.75 east, and only the first is right here.
      EXPECT_EQ(Value(group, "CenterLongitude"), Value(mapping, "CenterLongitude"));
      EXPECT_EQ(Value(group, "CenterLatitude"), Value(mapping, "CenterLatitude"));
      std::unique_ptr<Varn::Projection> original = Build(label);
      std::unique_ptr<Varn::Projection> back = Build(LabelOf(group));
      ExpectSameProjection(*original, *back, Value(mapping, "CenterLatitude") < 0 ? -1.0 : 1.0);
    }
  }
  const std::string stere = "+proj=stere +lat_0=90 +lat_ts=70 +lon_0=-45 +ellps=WGS84";
  // Each text departs from the accepted form in one way: the axes are swapped instead of the
  // longitude negated, the map runs inverted, a further step follows, the axisswap is missing, or
  // the map itself is missing.
  for (const std::string &other :
       {"+proj=pipeline +step +proj=axisswap +order=2,1 +step " + stere,
        "+proj=pipeline +step +proj=axisswap +order=-1,2 +step +inv " + stere,
        "+proj=pipeline +step +proj=axisswap +order=-1,2 +step " + stere + " +step +proj=noop",
        "+proj=pipeline +step " + stere,
        std::string("+proj=pipeline +step +proj=axisswap +order=-1,2")}) {
    EXPECT_NE(Refusal(other).find("a PROJ pipeline is read only in the form varnproj "
                                  "--proj-string writes for a positive-west label"),
              std::string::npos)
        << other << ": " << Refusal(other);
  }
}

TEST(CrsFromText, ALabelFromParametersIsTheHandWrittenOne) {
  // Only the radii and the true scale latitude are set. That the result is identified as EPSG:3031
  // shows that the values left alone give a center longitude of 0 and planetographic latitudes.
  Varn::Crs::MapParameters p;
  p.equatorialRadius = 6378137.0;
  p.polarRadius = 6356752.314245179;
  p.centerLatitude = -71;
  const PvlContainer group = Varn::Crs::MappingFromParameters(p);
  EXPECT_EQ(Varn::Crs::Identifier(group), "EPSG:3031");
  EXPECT_EQ(Value(group, "MinimumLatitude"), -90.0);
  EXPECT_EQ(Value(group, "MaximumLongitude"), 180.0);
  std::unique_ptr<Varn::Projection> made = Build(LabelOf(group));
  std::unique_ptr<Varn::Projection> example =
      Build(Varn::PvlReader::FromFile(std::string(VARN_EXAMPLES_DIR) + "/earth-south.map"));
  ExpectSameProjection(*made, *example, -1.0);

  // What a label cannot hold is refused by the keyword at fault.
  const auto refusal = [](const Varn::Crs::MapParameters &bad) -> std::string {
    try {
      Varn::Crs::MappingFromParameters(bad);
    } catch (const Varn::vException &e) {
      return e.what();
    }
    return "";
  };
  // Each bad set is a copy of the good one with a single field changed, so the keyword named in
  // the message can only come from that field. Here the polar radius, 7000000, is larger than the
  // equatorial one.
  Varn::Crs::MapParameters flat = p;
  flat.polarRadius = 7e6;
  EXPECT_NE(refusal(flat).find("PolarRadius"), std::string::npos) << refusal(flat);
  // True scale at the equator belongs to neither hemisphere, so it cannot say which pole the map
  // is centered on.
  Varn::Crs::MapParameters equator = p;
  equator.centerLatitude = 0;
  EXPECT_NE(refusal(equator).find("CenterLatitude"), std::string::npos) << refusal(equator);
}

TEST(CrsFromText, ALabelInFeetReadsBackFromItsOwnTexts) {
  // The Earth in US survey feet (1200/3937 m), international feet (0.3048 m) and kilometres:
  // the radii are 6378137 m and 6356752.314245179 m in those units, worked out by hand.
  const struct {
    const char *proj, *unit;
    // The equatorial radius in the case's own unit. The two feet are close but distinct: about
    // 20925604.47 US survey feet against 20925646.33 international feet. Taking one for the other
    // is an error of some 42 feet, far beyond the tolerance used below.
    double a;
  } cases[] = {
      {"+proj=stere +lat_0=90 +lat_ts=71 +ellps=WGS84 +units=us-ft", "us-ft",
       6378137.0 * 3937.0 / 1200.0},
      {"+proj=stere +lat_0=90 +lat_ts=71 +ellps=WGS84 +units=ft", "ft", 6378137.0 / 0.3048},
      {"+proj=stere +lat_0=90 +lat_ts=71 +ellps=WGS84 +units=km", "km", 6378.137},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.proj);
    const PvlContainer fromProj = Varn::Crs::MappingFromCrs(c.proj);
    EXPECT_EQ(fromProj.FindKeyword("EquatorialRadius").Unit(), c.unit);
    // The tolerance is relative, about 2e-8 feet here, which is only a few steps between
    // neighbouring doubles of this size. It leaves room for the rounding of one unit conversion
    // and little more.
    EXPECT_NEAR(Value(fromProj, "EquatorialRadius"), c.a, 1e-15 * c.a);
    std::unique_ptr<Varn::Projection> original = Build(LabelOf(fromProj));
    for (const std::string &crs : {Varn::Crs::Wkt(fromProj), Varn::Crs::ProjJson(fromProj)}) {
      const PvlContainer back = Varn::Crs::MappingFromCrs(crs);
      EXPECT_EQ(back.FindKeyword("EquatorialRadius").Unit(), c.unit);
      EXPECT_EQ(back.FindKeyword("PolarRadius").Unit(), c.unit);
      EXPECT_NEAR(Value(back, "EquatorialRadius"), c.a, 1e-15 * c.a);
      std::unique_ptr<Varn::Projection> projection = Build(LabelOf(back));
      // Coordinates are compared with a tolerance, unlike in the tests above, because the radii
      // read back may differ in their last digits. The bound scales with the radius, so it means
      // the same in feet and in kilometres.
      for (double latitude : {90.0, 80.0, 60.0, 0.0}) {
        ASSERT_TRUE(original->SetGround(latitude, 33.3));
        ASSERT_TRUE(projection->SetGround(latitude, 33.3));
        EXPECT_NEAR(projection->XCoord(), original->XCoord(), 1e-14 * c.a) << latitude;
        EXPECT_NEAR(projection->YCoord(), original->YCoord(), 1e-14 * c.a) << latitude;
      }
    }
  }
}

TEST(CrsFromText, APlainStringAfterBlanksIsOneAndANulByteIsRefused) {
  // Blanks before a PROJ string (a line read from a file) change nothing: the same label as
  // without them, north polar with true scale at 70 on WGS 84.
  const std::string plain = "+proj=stere +lat_0=90 +lat_ts=70 +lon_0=-45 +ellps=WGS84";
  // A single space, a line end, and a mix with a tab and a carriage return.
  for (const std::string &blanks : {" ", "\n", " \t\r\n"}) {
    SCOPED_TRACE("[" + blanks + "]");
    const PvlContainer group = Varn::Crs::MappingFromCrs(blanks + plain);
    EXPECT_EQ(Value(group, "CenterLatitude"), 70.0);
    EXPECT_EQ(Value(group, "CenterLongitude"), -45.0);
    EXPECT_EQ(Value(group, "EquatorialRadius"), 6378137.0);
  }
  // Text after a NUL byte would go unread: refused, not read as the part before it.
  const std::string message = Refusal(std::string("EPSG:3031\0junk", 14));
  EXPECT_NE(message.find("NUL byte at offset 9"), std::string::npos) << message;
}
