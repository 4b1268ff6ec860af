// varnproj end to end: the built tool run on labels and input, its output,
// messages and exit status.
#include <gtest/gtest.h>

#include <poll.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Arguments.h"
#include "BatchPool.h"
#include "OptionValues.h"
#include "Options.h"
#include "PointFilter.h"
#include "ProjectionFactory.h"
#include "PvlReader.h"
#include "Reference.h"
#include "ScaleFactors.h"
#include "TestLabels.h"
#include "ThreadCount.h"
#include "WarpOptions.h"

namespace {

namespace fs = std::filesystem;

// What one run of the tool leaves behind. Run fills it by position, so the order status, out, err
// must stay as it is; status is -1 when the command did not exit normally, a value outside the 0
// to 255 of real exit codes, so it matches no expected status.
struct Outcome {
  int status;
  std::string out, err;
};

// Reads in binary, so NUL bytes and line ends arrive unchanged. A file that cannot be opened gives
// an empty string, the same as an empty file, and raises nothing.
std::string Slurp(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Gives a test its own scratch directory and the means to run the built tool from a shell. A test
// builds its labels and inputs with Write or Label, puts the returned quoted paths into the
// arguments of Run, and compares the Outcome; output files a test names itself also go under dir.
class ToolTest : public testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test's name together keep tests that run at the same time in separate
    // processes from sharing files, as in varnproj_test_1234_HelpAndVersionNeedNoLabel.
    dir =
        fs::temp_directory_path() / ("varnproj_test_" + std::to_string(::getpid()) + "_" +
                                     testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir);
  }
  // GoogleTest calls this after a failed ASSERT has left the test body early too, so the scratch
  // files of a failed test are gone afterwards.
  void TearDown() override { fs::remove_all(dir); }

  // Runs the tool with `args` (shell words, paths relative to the examples) and `input`.
  Outcome Run(const std::string &args, const std::string &input = "") {
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the shell opens it. With no input given the file is empty, so the tool meets the
    // end of its input at once instead of waiting on the caller's terminal.
    std::ofstream(dir / "in", std::ios::binary) << input;
    // VARN_TOOL_WRAPPER runs the tool under another program (valgrind, say).
    const char *wrapper = std::getenv("VARN_TOOL_WRAPPER");
    // The cd makes bare names such as earth-south.map resolve among the examples. args goes in
    // unquoted so that the shell splits it into words, which is why rows with blanks or % signs
    // quote them; the tool's path and the three redirections are in single quotes, so those paths
    // must not contain one.
    const std::string command = "cd '" + std::string(VARN_EXAMPLES_DIR) + "' && " +
                                (wrapper ? std::string(wrapper) + " " : std::string()) + "'" +
                                VARN_TOOL + "' " + args + " < '" + (dir / "in").string() + "' > '" +
                                (dir / "out").string() + "' 2> '" + (dir / "err").string() + "'";
    const int raw = std::system(command.c_str());
    // The value from system is a wait status, not an exit code: on Linux an exit with 1 arrives as
    // 256, and the macros take the 1 back out. Both files are read after the command has ended, so
    // they are complete.
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, Slurp(dir / "out"), Slurp(dir / "err")};
  }

  // Returns the path in single quotes, ready to be a word in the arguments of Run but not to be
  // handed to a filesystem function. The names in, out and err belong to Run, which overwrites
  // them.
  std::string Write(const std::string &name, const std::string &text) {
    std::ofstream(dir / name, std::ios::binary) << text;
    return "'" + (dir / name).string() + "'";
  }

  // The Earth south polar example label with some keywords replaced, written
  // to a file; returns its quoted path.
  std::string Label(const std::map<std::string, std::string> &changes,
                    const std::string &name = "label.map") {
    // The map hands its changes over sorted by keyword name and holds a name once. A second call
    // with the same file name overwrites the first label, so labels needed together must be given
    // different names.
    const VarnTest::Settings settings =
        VarnTest::With(VarnTest::SettingsOf(VarnTest::ExampleFile("earth-south.map")),
                       VarnTest::Settings(changes.begin(), changes.end()));
    return Write(name, VarnTest::LabelText(settings));
  }

  // Set by SetUp and removed with its contents by TearDown; Run keeps its in, out and err files
  // here.
  fs::path dir;
};

}  // namespace

TEST_F(ToolTest, FiltersLinesKeepingThemAligned) {
  // Output is compared whole: the row of seven lines starting with abc must give seven lines back,
  // five of them stars, and its last line gains the newline it lacked. The odd 1.27532e-10 for -71
  // 90 is rounding, not an offset: the cosine of 90 degrees is about 6.12e-17 in double, and
  // 2082760.1 times that is 1.275e-10.
  const struct {
    const char *args;
    const char *input;
    const char *out;
    int status;
    // Status and message are separate expectations: 1 means that the run went through to its end
    // but some lines failed, so such a row still has full output.
    const char *err;  // a piece of standard error, or "" for none at all
  } cases[] = {
      // Blank lines and comments are copied; further fields follow the results.
      {"earth-south.map", "# head\n\n  # indented\n-90 0\n-90,0, pole  here \n",
       "# head\n\n  # indented\n0\t0\n0\t0\tpole  here\n", 0, ""},
      {"--precision 6 earth-south.map", "-71 0\n-71\t90\tx\n",
       "0\t2.08276e+06\n2.08276e+06\t1.27532e-10\tx\n", 0, ""},
      // Bad lines become * * with their further fields; the tool goes on.
      {"earth-south.map", "abc 0 name\n-90 0\n1e400 0\n-90\n0x10 5\nnan 1\n-90 0",
       "*\t*\tname\n0\t0\n*\t*\n*\t*\n*\t*\n*\t*\n0\t0\n", 1,
       "varnproj: line 1: [abc] is not a number\n"},
      {"earth-south.map", "-90\n", "*\t*\n", 1, "varnproj: line 1: expected two numbers\n"},
      // The inverse: the origin is the pole, and points beyond it are errors.
      {"-I mars-north.map", "0 0 pole\n", "90\t0\tpole\n", 0, ""},
      {"--inverse --precision 12 moon-south.map", "0 151713.04441849753\n", "-85\t180\n", 0, ""},
      // Each option, end to end. -0 is written 0 in the shortest form.
      {"moon-south.map", "-90 0\n", "0\t0\n", 0, ""},
      {"-r --precision 6 earth-south.map", "90 -71 x\n", "2.08276e+06\t1.27532e-10\tx\n", 0, ""},
      {"-Ir mars-north.map", "0 0\n", "90\t0\n", 0, ""},
      {"-s --precision=6 earth-south.map", "-71 0\n", "2.08276e+06\t0\n", 0, ""},
      {"-E earth-south.map", "-90 0 p\n-90,x\n", "-90\t0\t0\t0\tp\n-90\tx\t*\t*\n", 1,
       "line 2: [x] is not a number"},
      {"-t % earth-south.map", "% note\n-90 0\n# x\n", "% note\n0\t0\n*\t*\n", 1,
       "line 3: [#] is not a number"},
      {"-e nan earth-south.map", "x 0\n-91 0\n", "nan\tnan\nnan\tnan\n", 1, "line 2: latitude"},
      {"-f '%.3f m' earth-south.map", "-71 0\n", "0.000 m\t2082760.109 m\n", 0, ""},
      {"-f '%+10.2e%%' earth-south.map", "-71 0\n", " +0.00e+00%\t +2.08e+06%\n", 0, ""},
      {"-d 2 earth-south.map", "-71 0\n", "0.00\t2082760.11\n", 0, ""},
      {"-d0 earth-south.map", "-71 0\n", "0\t2082760\n", 0, ""},
      {"--set CenterLongitude=90 earth-south.map", "-71 90\n", "0\t2082760.108542913\n", 0, ""},
      {"--set 'EquatorialRadius = 6378.137 <km>' --set 'PolarRadius=6356.752314245179 <km>' -d 6 "
       "earth-south.map",
       "-71 0\n", "0.000000\t2082.760109\n", 0, ""},
      {"-j 3 earth-south.map", "-90 0\n-71 0\nx\n-71 90\n",
       "0\t0\n0\t2082760.108542913\n*\t*\n2082760.108542913\t1.2753227501594362e-10\n", 1,
       "line 3: expected two numbers"},
      {"-- earth-south.map", "-90 0\n", "0\t0\n", 0, ""},
      {"earth-south.map -", "-90 0\nx y\n", "0\t0\n*\t*\n", 1,
       "varnproj: standard input:2: [x] is not a number\n"},
      // -S: h k s omega gamma after x and y. On the Moon (a sphere, scale 1 at
      // the pole) at 60 S, 30 degrees east of the center meridian: rho = 2 R
      // tan 15, k = h = 2 / (1 + sin 60), s = k^2, omega 0, gamma -30.
      {"-S -d 6 moon-south.map", "-60 150 a\n",
       "465534.926930\t806330.146140\t1.071797\t1.071797\t1.148748\t0.000000\t-30.000000\ta\n", 0,
       ""},
      {"-I --factors -d 6 moon-south.map", "465534.926930 806330.146140\n",
       "-60.000000\t150.000000\t1.071797\t1.071797\t1.148748\t0.000000\t-30.000000\n", 0, ""},
      // A bad line gets the error text for every field.
      {"-S -E moon-south.map", "x 0 a\n", "x\t0\t*\t*\t*\t*\t*\t*\t*\ta\n", 1,
       "line 1: [x] is not a number"},
  };
  for (const auto &c : cases) {
    const Outcome o = Run(c.args, c.input);
    EXPECT_EQ(o.out, c.out) << c.args << " <<< " << c.input;
    EXPECT_EQ(o.status, c.status) << c.args << " <<< " << c.input;
    // A row with a message names one piece of it, since several bad lines give several messages; a
    // row with an empty string demands that standard error stays empty, which also catches stray
    // warnings.
    if (*c.err) {
      EXPECT_NE(o.err.find(c.err), std::string::npos) << o.err;
    } else {
      EXPECT_EQ(o.err, "") << c.args;
    }
  }
}

// The comment and the blank line count: the bad line is the second one holding fields, but the
// fourth in the input, and 4 is the number a user needs to find it in an editor.
TEST_F(ToolTest, BadLinesAreNumberedByPhysicalLine) {
  const Outcome o = Run("earth-south.map", "# 1\n\n-90 0\nx y\n");
  EXPECT_EQ(o.err, "varnproj: line 4: [x] is not a number\n");
}

TEST_F(ToolTest, AnOverlongLineIsOneBadLine) {
  // The line is 6 + 70000 = 70006 bytes, above the limit of 65536, and starts with a valid point.
  // It must still give one pair of stars without further fields, and the good line after it must
  // be converted, which shows that the rest of the long line was not taken for lines of its own.
  const std::string longLine = "-90 0 " + std::string(70000, 'z');
  const Outcome o = Run("earth-south.map", "-90 0\n" + longLine + "\n-90 0\n");
  EXPECT_EQ(o.out, "0\t0\n*\t*\n0\t0\n");
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.err.find("line 2: line longer than 65536 bytes"), std::string::npos) << o.err;
}

TEST_F(ToolTest, ForwardThenInverseGivesThePointsBack) {
  const Outcome forward = Run("mars-north.map", "75 30 a\n62.5 -10 b\n");
  // The forward output becomes the input of the next run, so the test stops here if it failed.
  ASSERT_EQ(forward.status, 0);
  const Outcome inverse = Run("-I --precision 12 mars-north.map", forward.out);
  // Twelve digits round away the residue of the two conversions. The longitude -10 comes back as
  // 350, the same meridian expressed between 0 and 360, and the further fields a and b pass
  // through both runs.
  EXPECT_EQ(inverse.out, "75\t30\ta\n62.5\t350\tb\n");
}

TEST_F(ToolTest, RangeMappingAndDefaults) {
  const Outcome range = Run("--range --precision 8 mars-north.map");
  EXPECT_EQ(range.status, 0);
  // Two pairs, each a minimum and then a maximum, in one line separated by tabs.
  EXPECT_EQ(range.out, "-1761117.3\t1761117.3\t-1761117.3\t1761117.3\n");

  const Outcome mapping = Run("--mapping mars-north.map");
  EXPECT_EQ(mapping.status, 0);
  // rfind with position 0 can match at the very start of the text and nowhere else, so comparing
  // its result with 0 is a starts-with test; the tests below use the same form.
  EXPECT_EQ(mapping.out.rfind("Group = Mapping\n  ProjectionName = PolarStereographic\n", 0), 0u)
      << mapping.out;
  EXPECT_NE(mapping.out.find("  CenterLatitude = 71.0\n  CenterLongitude = 0.0\nEnd_Group\n"),
            std::string::npos)
      << mapping.out;

  // The label has what a polar stereographic map needs except CenterLongitude and CenterLatitude,
  // so the refusal that follows can come from nothing but these two.
  const std::string noCenter = Write("nocenter.map",
                                     "Group = Mapping\n"
                                     "  ProjectionName = PolarStereographic\n"
                                     "  EquatorialRadius = 1737400 <meters>\n"
                                     "  PolarRadius = 1737400 <meters>\n"
                                     "  LatitudeType = Planetocentric\n"
                                     "  LongitudeDirection = PositiveEast\n"
                                     "  LongitudeDomain = 180\n"
                                     "  MinimumLatitude = -90\n"
                                     "  MaximumLatitude = -70\n"
                                     "  MinimumLongitude = -180\n"
                                     "  MaximumLongitude = 180\n"
                                     "End_Group\n");
  const Outcome refused = Run("--mapping " + noCenter);
  EXPECT_EQ(refused.status, 2);
  EXPECT_EQ(refused.out, "");
  // Three lines in a fixed order: the general error, its cause, and then the hint about the option
  // that helps. The cause names one missing keyword, the hint both.
  EXPECT_EQ(refused.err,
            "varnproj: Invalid label group [Mapping]\n"
            "varnproj: Unable to find keyword [CenterLongitude] in group [Mapping]\n"
            "varnproj: the label has no CenterLongitude or CenterLatitude; --defaults fills in "
            "missing center keywords\n");
  // The same label passes once the option is given. The filled-in values, -90 and 0 for this label
  // of latitudes -90 to -70, appear in the printed group as if they had been written there.
  const Outcome defaulted = Run("--mapping --defaults " + noCenter);
  EXPECT_EQ(defaulted.status, 0) << defaulted.err;
  EXPECT_NE(defaulted.out.find("  CenterLatitude = -90\n  CenterLongitude = 0\nEnd_Group\n"),
            std::string::npos)
      << defaulted.out;
  // The option acts on point conversion as well as on --mapping. The pole is the map's origin,
  // hence 0 and 0.
  const Outcome points = Run("--defaults " + noCenter, "-90 0\n");
  EXPECT_EQ(points.out, "0\t0\n");
}

TEST_F(ToolTest, BadLabelsAndUsageErrorsExitTwoWithNothingOnOutput) {
  const struct {
    // A string rather than a pointer, because some rows hold the path that Write returns; a
    // pointer into that temporary would dangle once the table is built.
    std::string args;
    const char *err;
  } cases[] = {
      {"missing.map", "varnproj: Label file [missing.map] does not exist\n"},
      {".", "varnproj: Label file [.] is a directory\n"},
      {Write("bad.map", "Group = Mapping\n  A = (1, 2\n"), "line 2: unterminated list"},
      {Write("zero.map", "Group = Mapping\n ProjectionName = PolarStereographic\nEnd_Group\n"),
       "Keyword [EquatorialRadius] is missing"},
      {Write("path.map", "Group = Mapping\n ProjectionName = ../../bin/sh\nEnd_Group\n"),
       "a projection name is a letter"},
      {"", "varnproj: a LABEL (or --crs CRS) is needed"},
      {"--precision 18 mars-north.map", "--precision takes a whole number from 1 to 17"},
      {"--bogus mars-north.map", "unknown option --bogus"},
      {"--range --mapping mars-north.map", "options --range and --mapping exclude one another"},
      {"earth-south.map nope.txt",
       "varnproj: unable to open nope.txt: No such file or directory\n"},
  };
  for (const auto &c : cases) {
    // The input is a point that could be converted, so empty output shows that the tool stopped
    // before it converted anything, not that it had nothing to do.
    const Outcome o = Run(c.args, "0 0\n");
    EXPECT_EQ(o.status, 2) << c.args;
    EXPECT_EQ(o.out, "") << c.args;
    EXPECT_NE(o.err.find(c.err), std::string::npos) << c.args << ": " << o.err;
  }
}

TEST_F(ToolTest, FactorsNearTheOppositePoleAreGiven) {
  // Near the opposite pole y is very large but finite, and so is the scale: the map is
  // conformal there too (h = k, omega = 0); only the pole itself has no point (and no factors).
  const Outcome o = Run("-S mars-north.map", "-89.99 0 far\n");
  EXPECT_EQ(o.status, 0) << o.err;
  // With longitude 0 on a north polar map the point lies on the negative y axis: x is exactly 0
  // and y is about -7.6e10 metres, since the distance grows roughly as twice the radius over the
  // half angle of 0.005 degrees.
  EXPECT_EQ(o.out.rfind("0\t-7", 0), 0u) << o.out;
  std::istringstream fields(o.out);
  double x, y, h, k, s, omega, gamma;
  // Reading seven numbers is a check in itself: a star in place of a factor would stop the
  // extraction. The trailing field is left unread.
  ASSERT_TRUE(fields >> x >> y >> h >> k >> s >> omega >> gamma) << o.out;
  // Exact equality is meant: the two scales of a conformal map must come out as one and the same
  // double, not as two close ones.
  EXPECT_EQ(h, k);
  EXPECT_GT(k, 1e7);
  EXPECT_EQ(omega, 0.0);
  EXPECT_EQ(o.err, "");
}

TEST_F(ToolTest, FactorsKeepTheirPrecisionAtAndNearTheMapsPole) {
  // The closed form's limit at the pole, k = mc e4 / (2 tc) (Snyder, eq. 21-35), in long double.
  const VarnTest::Body earth{6378137.0L, 6356752.314245179L};
  // The angle is in radians and positive although the label's center latitude is -71: the southern
  // case mirrors the northern one, so the scale is the same. The arithmetic stays in long double
  // and is narrowed once at the end, which keeps the reference more precise than the value it
  // checks.
  const VarnTest::Real c = 71 * VarnTest::kPiL / 180;
  const double poleScale = static_cast<double>(earth.M(c) * earth.E4() / (2 * earth.T(c)));
  const struct {
    const char *args, *input;
    // Zero switches off the comparison with the reference, used for the Mars row because poleScale
    // holds for the Earth's ellipsoid; that row still has to meet the relations between the
    // factors.
    double k;  // expected k, or 0 for none
  } cases[] = {
      {"-S -d 15 earth-south.map", "-90 45\n", poleScale},
      {"-S -d 15 earth-south.map", "-89.9999999 45\n", poleScale},
      {"-S -d 15 earth-south.map", "-89.9999999999999 45\n", poleScale},
      {"-I -S -d 15 earth-south.map", "0 1e-9\n", poleScale},
      {"-I -S -d 15 mars-north.map", "0 1e-9\n", 0},
  };
  // Inside the loop c is the table row and hides the latitude c above.
  for (const auto &c : cases) {
    const Outcome o = Run(c.args, c.input);
    ASSERT_EQ(o.status, 0) << c.args << " " << c.input << o.err;
    std::istringstream fields(o.out);
    double first, second, h, k, s, omega, gamma;
    ASSERT_TRUE(fields >> first >> second >> h >> k >> s >> omega >> gamma) << o.out;
    EXPECT_EQ(h, k) << o.out;
    EXPECT_EQ(omega, 0.0) << o.out;
    // On a conformal map the areal scale is the product of two equal linear scales, so s over k
    // squared must be 1 up to rounding.
    EXPECT_NEAR(s / (k * k), 1.0, 1e-14) << o.out;
    // The limit at the pole may stand for points beside it because the scale departs from it with
    // the square of the distance: 1e-7 degrees is 1.7e-9 radians, whose square is about 3e-18, far
    // below the tolerance of 1e-12.
    if (c.k != 0) {
      EXPECT_NEAR(k / c.k, 1.0, 1e-12) << o.out;  // the pole's limit, at 1e-7 degrees from it
    }
  }
}

TEST_F(ToolTest, ACrsStandsInForTheLabel) {
  // EPSG:3031 is the Earth south example's map: the same label keywords and the same points.
  const Outcome mapping = Run("--crs EPSG:3031 --mapping");
  EXPECT_EQ(mapping.status, 0) << mapping.err;
  for (const char *line :
       {"ProjectionName = PolarStereographic\n", "CenterLatitude = -71\n",
        "EquatorialRadius = 6378137 <meters>\n", "PolarRadius = 6356752.314245179 <meters>\n"})
    EXPECT_NE(mapping.out.find(line), std::string::npos) << line << mapping.out;
  const std::string points = "-77.846 166.676 McMurdo\n-90 0\n-60 -45\n";
  // Both runs write nine decimals and are compared as text, so the CRS and the label must agree to
  // that digit at a named station, at the pole and at a point well away from it.
  const Outcome fromCrs = Run("-d 9 --crs EPSG:3031", points);
  const Outcome fromLabel = Run("-d 9 earth-south.map", points);
  EXPECT_EQ(fromCrs.status, 0) << fromCrs.err;
  EXPECT_EQ(fromCrs.out, fromLabel.out);
  // The closing identifier with its indentation and final brackets shows that the text is written
  // to its end for a northern CRS as well.
  EXPECT_NE(Run("--wkt --crs EPSG:3413").out.find("    ID[\"EPSG\",3413]]\n"), std::string::npos);
  // What cannot be a label is refused with the reason, exit 2.
  const struct {
    const char *args, *err;
  } refused[] = {
      {"--crs EPSG:32661 --mapping", "has a false easting of [2000000 metre]"},
      {"--crs EPSG:4326 --mapping", "is a geographic (or geocentric) CRS"},
      {"--crs nonsense --mapping", "PROJ cannot read it"},
      {"--mapping", "a LABEL (or --crs CRS) is needed"},
  };
  // The last row gives neither a label nor a CRS, so it is a usage error, while the others are a
  // CRS that was looked at and turned down; exit status 2 covers both.
  for (const auto &c : refused) {
    const Outcome o = Run(c.args);
    EXPECT_EQ(o.status, 2) << c.args;
    EXPECT_NE(o.err.find(c.err), std::string::npos) << c.args << ": " << o.err;
  }
}

TEST_F(ToolTest, ProjStringAndWktDescribeTheLabel) {
  const struct {
    const char *args;
    std::vector<const char *> pieces;  // in the output, in this order
  } cases[] = {
      // Notes first, then the string itself as the last line.
      {"--proj-string earth-south.map",
       {"# ",
        "\n+proj=stere +lat_0=-90 +lat_ts=-71 +lon_0=0 +a=6378137 +b=6356752.314245179 "
        "+units=m\n"}},
      {"--proj-string moon-south.map",
       {"positive-west",
        "\n+proj=pipeline +step +proj=axisswap +order=-1,2 +step +proj=stere "
        "+lat_0=-90 +k_0=1 +lon_0=-180 +a=1737400 +b=1737400 +geoc +units=m\n"}},
      // --set reaches both: a body's name, another center.
      {"--wkt --set Target=Moon moon-south.map",
       {"PROJCRS[\"Moon / South Polar Stereographic\",", "BASEGEOGCRS[\"Moon\",",
        "ELLIPSOID[\"Moon (2015) - Sphere\",1737400,0,", "ID[\"IAU\",30100,2015]",
        "METHOD[\"Polar Stereographic (variant A)\",", "ID[\"EPSG\",9810]",
        "REMARK[\"The label's latitudes are planetocentric"}},
      // The label of examples/earth-south.map is EPSG's Antarctic Polar Stereographic.
      {"--wkt earth-south.map",
       {"PROJCRS[\"WGS 84 / Antarctic Polar Stereographic\",",
        "ELLIPSOID[\"WGS 84\",6378137,298.257223563,", "ID[\"EPSG\",4326]",
        "ID[\"EPSG\",3031]]\n"}},
      {"--wkt --set CenterLatitude=-80 earth-south.map",
       {"METHOD[\"Polar Stereographic (variant B)\",", "ID[\"EPSG\",9829]",
        "PARAMETER[\"Latitude of standard parallel\",-80,", "]]\n"}},
  };
  for (const auto &c : cases) {
    const Outcome o = Run(c.args);
    EXPECT_EQ(o.status, 0) << c.args << ": " << o.err;
    EXPECT_EQ(o.err, "") << c.args;
    // The search for a piece starts where the previous one was found, so pieces that are present
    // but in another order fail. The position stays on the start of the match, so a piece listed
    // twice in a row would match the same place.
    size_t at = 0;
    for (const char *piece : c.pieces) {
      at = o.out.find(piece, at);
      ASSERT_NE(at, std::string::npos) << c.args << ": no [" << piece << "] in\n" << o.out;
    }
  }
  // What has no PROJ or WKT form is refused, naming the fault.
  for (const char *mode : {"--proj-string", "--wkt"}) {
    // Both radii get the same unit, so that the unit itself, and not a mixture of two, is what
    // gets refused; the message names the first of the two keywords.
    const Outcome o = Run(std::string(mode) +
                          " --set 'EquatorialRadius=31705 <furlongs>'"
                          " --set 'PolarRadius=31600 <furlongs>' earth-south.map");
    EXPECT_EQ(o.status, 2) << mode;
    EXPECT_EQ(o.out, "") << mode;
    EXPECT_NE(o.err.find("varnproj: The unit [furlongs] of keyword [EquatorialRadius]"),
              std::string::npos)
        << o.err;
  }
}

TEST_F(ToolTest, HelpAndVersionNeedNoLabel) {
  const Outcome help = Run("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("usage: varnproj", 0), 0u);
  const Outcome version = Run("--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("varnproj ", 0), 0u);
  // With a label the version output goes on to the projection the label names and that
  // projection's own version, on a line by itself.
  const Outcome named = Run("--version mars-north.map");
  EXPECT_NE(named.out.find("\nPolarStereographic 1.0\n"), std::string::npos) << named.out;
}

TEST_F(ToolTest, OutsideTextInMessagesIsEscapedAndWhole) {
  // A terminal's control sequence in a label value, a NUL inside a value and
  // inside an input field, invalid UTF-8, a backslash; valid UTF-8 stays.
  const struct {
    std::string args;
    // A string rather than a pointer, since one row has a NUL inside that a C string would end at.
    // Such literals state their length: the 7 bytes of the point line take in the NUL and the
    // newline, and the 21 of the projection name take in both quotes.
    std::string input;
    const char *err;
  } cases[] = {
      {Label({{"ProjectionName", "\"\x1b]0;title\x07\""}}, "esc.map"), "",
       "Invalid value [\\x1B]0;title\\x07] for keyword [ProjectionName]"},
      {Label({{"ProjectionName", std::string("\"Polar\0Stereographic\"", 21)}}, "nul.map"), "",
       "Invalid value [Polar\\x00Stereographic] for keyword [ProjectionName]"},
      {"earth-south.map", std::string("-7\0 10\n", 7),
       "varnproj: line 1: [-7\\x00] is not a number\n"},
      {"earth-south.map", "\xff\xfe 10\n", "varnproj: line 1: [\\xFF\\xFE] is not a number\n"},
      {"earth-south.map", "a\\b 10\n", "varnproj: line 1: [a\\\\b] is not a number\n"},
      {"earth-south.map", "\xc3\xa9t\xc3\xa9 10\n",
       "varnproj: line 1: [\xc3\xa9t\xc3\xa9] is not a number\n"},
      {"'--bo\x1bgus' earth-south.map", "", "unknown option --bo\\x1Bgus"},
  };
  for (const auto &c : cases) {
    const Outcome o = Run(c.args, c.input);
    EXPECT_NE(o.err.find(c.err), std::string::npos) << c.args << ": " << c.err << " in " << o.err;
    // The cast matters: bytes of valid UTF-8 such as 0xC3 are negative where char is signed and
    // would otherwise count as control characters. Newlines are allowed because they end the
    // messages.
    for (char ch : o.err) {
      EXPECT_TRUE(ch == '\n' || static_cast<unsigned char>(ch) >= 0x20) << c.args << ": " << o.err;
    }
  }
}

TEST_F(ToolTest, GroundPointsOutsideTheLatitudesAreBadLines) {
  // The latitude in the label's type: the Moon's label is planetocentric.
  const struct {
    // Options may stand before the label here, as the rows with -r and -I show; the whole string
    // goes to Run as its arguments.
    const char *label;
    const char *input;
    const char *out;
    int status;
  } cases[] = {
      {"earth-south.map", "-91 0 a\n", "*\t*\ta\n", 1},
      {"earth-south.map", "200 0\n", "*\t*\n", 1},
      {"earth-south.map", "90.00000000000001 0\n", "*\t*\n", 1},
      // The opposite pole itself has no finite map coordinates; points near it stay.
      {"earth-south.map", "-90 0\n90 0\n-90.0 1e300\n", "0\t0\n*\t*\n0\t0\n", 1},
      {"earth-south.map", "89.9999999 0\n", "0\t14077224462099842\n", 0},
      {"-r earth-south.map", "0 90\n", "*\t*\n", 1},
      {"mars-north.map", "-90 0\n90 0\n", "*\t*\n0\t0\n", 1},
      {"moon-south.map", "-90.5 0\n-90 0\n90 0\n", "*\t*\n0\t0\n*\t*\n", 1},
      {"-I earth-south.map", "0 0\n", "-90\t0\n", 0},
  };
  // The limits have no tolerance: doubles near 90 are 1.4e-14 apart, so 90.00000000000001 is read
  // as the next one above 90 and is refused. At the map's own pole the longitude plays no part,
  // and even 1e300 gives 0 and 0.
  for (const auto &c : cases) {
    const Outcome o = Run(c.label, c.input);
    EXPECT_EQ(o.out, c.out) << c.input;
    EXPECT_EQ(o.status, c.status) << c.input;
  }
  // Two different reasons for two bad lines, each quoting the latitude as it was typed: 90.0 keeps
  // its decimal.
  const Outcome o = Run("earth-south.map", "-91 0\n90.0 0\n");
  EXPECT_EQ(o.err,
            "varnproj: line 1: latitude [-91] is outside [-90, 90]\n"
            "varnproj: line 2: latitude [90.0] is the opposite pole, which has no finite map "
            "coordinates\n");
}

TEST_F(ToolTest, ACenterLongitudeTooFarOutForPointsIsRefusedAsTheRangeRefusesIt) {
  // A center the range walk refuses keeps too few digits of a longitude
  // beside it (10 and 10.000001 would give the same x and y).
  const std::string set = "--set CenterLongitude=999999999999.9 ";
  // The text shared by the point modes and by --range, so that a change of wording in one shows up
  // against the other. The count comes from (999999999999.9 + 180) / 90 = 11111111113.1, cut to
  // whole steps.
  const std::string why =
      "CenterLongitude [999999999999.9] lies 11111111113 steps of 90 degrees from "
      "MinimumLongitude [-180]";
  // Forward, inverse and factor modes are refused alike: before the first point, with status 2 and
  // no output, not as bad lines.
  for (const char *mode : {"", "-I ", "-S "}) {
    const Outcome o = Run(mode + set + "earth-south.map", "-70 10\n-70 10.000001\n");
    EXPECT_EQ(o.status, 2) << mode;
    EXPECT_EQ(o.out, "") << mode;
    EXPECT_EQ(o.err, "varnproj: no point can be converted: " + why +
                         "; a point's longitude beside it would keep too few digits\n")
        << mode;
  }
  const Outcome range = Run("--range " + set + "earth-south.map");
  EXPECT_NE(range.err.find(why + "; the range is computed in at most 10000 steps"),
            std::string::npos)
      << range.err;
  // Within the bound (steps of 90 degrees from MinimumLongitude [-180]) and just past it.
  EXPECT_EQ(Run("--set CenterLongitude=899000 earth-south.map", "-70 10\n").status, 0);
  // The limit is 10000 steps: 899000 lies (899000 + 180) / 90 = 9990.9 steps away and passes,
  // while 899911 lies 10001.01 steps away and does not.
  EXPECT_EQ(Run("--set CenterLongitude=899911 earth-south.map", "-70 10\n").status, 2);
}

TEST_F(ToolTest, KeywordsThatWouldChangeTheMapButAreNotReadAreNamedInAWarning) {
  // The plain run is the baseline: it must be quiet itself, and its output is what the run with
  // the extra keywords is compared with.
  const Outcome plain = Run("earth-south.map", "-70 10\n");
  ASSERT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(plain.err, "");
  const Outcome offset =
      Run("--set FalseEasting=2000000 --set ScaleFactor=0.994 earth-south.map", "-70 10\n");
  EXPECT_EQ(offset.status, 0);
  EXPECT_EQ(offset.out, plain.out);  // the map is the one the label's read keywords make
  // One warning lists both keywords, and the status stays 0 because a warning is not a failure.
  EXPECT_EQ(offset.err,
            "varnproj: warning: keywords [FalseEasting], [ScaleFactor] of group [Mapping] are not "
            "read by PolarStereographic and change nothing\n");
  // Their neutral values, and a map label's other keywords, stay quiet.
  EXPECT_EQ(Run("--set FalseNorthing=0 --set ScaleFactor=1 --set PixelResolution=100 "
                "earth-south.map",
                "-70 10\n")
                .err,
            "");
}

TEST_F(ToolTest, ResultsThatAreNotFiniteAreBadLines) {
  // The Earth's equator beyond the map, and a projection whose every result is
  // infinite or NaN.
  const Outcome huge = Run("earth-south.map", "-75 1e308\n");
  // Unlike 1e400, which is not accepted as a number, 1e308 fits a double and the latitude is in
  // range. The line therefore passes the checks on its input and fails on its result, as the
  // message says.
  EXPECT_EQ(huge.out, "*\t*\n");
  EXPECT_EQ(huge.status, 1);
  EXPECT_EQ(huge.err, "varnproj: line 1: the projection gives no finite x and y\n");

  // The extra plug-in directory makes a projection available that is built for these tests; the
  // label asks for it by name and otherwise keeps the Earth example's keywords.
  const std::string args = "--plugin-dir '" + std::string(VARN_FIXTURE_DIR) + "' " +
                           Label({{"ProjectionName", "Degenerate"}});
  const Outcome forward = Run(args, "-75 10 a\n-75 0 b\n");
  EXPECT_EQ(forward.out, "*\t*\ta\n*\t*\tb\n");
  EXPECT_EQ(forward.status, 1);
  EXPECT_NE(forward.err.find("line 2: the projection gives no finite x and y"), std::string::npos)
      << forward.err;
  const Outcome inverse = Run("-I " + args, "1 2\n");
  EXPECT_EQ(inverse.out, "*\t*\n");
  EXPECT_EQ(inverse.status, 1);
  EXPECT_EQ(inverse.err,
            "varnproj: line 1: the projection gives no finite latitude and longitude\n");
  const Outcome range = Run("--range " + args);
  EXPECT_EQ(range.out, "");
  // Status 1, not 2: the label was accepted and the projection made, and it is the result that
  // cannot be used. The four values go into the message while standard output stays empty.
  EXPECT_EQ(range.status, 1);
  EXPECT_EQ(range.err, "varnproj: the projection's range is not finite: -inf\tinf\t-inf\tinf\n");
}

TEST_F(ToolTest, APluginWhoseFactoryReturnsNullIsAPluginError) {
  // The projection name determines the other two names in the expected message: NullFactory is
  // looked for in libNullFactory.so, and its entry point is NullFactoryPlugin.
  const std::string args = "--plugin-dir '" + std::string(VARN_FIXTURE_DIR) + "' " +
                           Label({{"ProjectionName", "NullFactory"}});
  // Whatever the mode, the null must be caught where the projection is made, since each of them
  // would go on to use it.
  for (const std::string &mode : {std::string(), std::string("-I "), std::string("--range ")}) {
    const Outcome o = Run(mode + args, "0 0\n");
    EXPECT_EQ(o.status, 2) << mode;
    EXPECT_EQ(o.out, "") << mode;
    EXPECT_EQ(o.err, "varnproj: The plug-in [" + std::string(VARN_FIXTURE_DIR) +
                         "/libNullFactory.so] of projection [NullFactory] made no projection: its "
                         "entry point [NullFactoryPlugin] returned null\n")
        << mode;
  }
}

TEST_F(ToolTest, RangeAndGraticuleRefuseSwappedLongitudes) {
  const std::string swapped = Label({{"MinimumLongitude", "90"}, {"MaximumLongitude", "-90"}});
  for (const std::string &mode :
       {std::string("--range"), "--graticule '" + (dir / "g.svg").string() + "'"}) {
    const Outcome o = Run(mode + " " + swapped);
    EXPECT_EQ(o.status, 2) << mode;
    EXPECT_EQ(o.out, "") << mode;
    EXPECT_EQ(o.err, "varnproj: MinimumLongitude [90] is greater than MaximumLongitude [-90]\n")
        << mode;
  }
  // A refused graticule must not leave a file behind, not even an empty one.
  EXPECT_FALSE(fs::exists(dir / "g.svg"));
  // Points are still projected: the base accepts such a label.
  EXPECT_EQ(Run(swapped, "-90 0\n").out, "0\t0\n");
}

TEST_F(ToolTest, ARefusedRangeSaysWhichBoundAndWhy) {
  const Outcome far = Run("--range " + Label({{"CenterLongitude", "1000000"}}));
  EXPECT_EQ(far.status, 1);
  EXPECT_EQ(far.out, "");
  // The count in the message is (1000000 + 180) / 90 = 11113.1, cut to 11113 whole steps.
  EXPECT_EQ(far.err,
            "varnproj: the projection reports no range for the label's ground range: "
            "CenterLongitude [1000000] lies 11113 steps of 90 degrees from MinimumLongitude "
            "[-180]; the range is computed in at most 10000 steps\n");
  // Here the center is the label's own and the bounds themselves are too far apart: 1000000 / 90 =
  // 11111.1 steps. The message must name the two bounds and not the center.
  const Outcome wide =
      Run("--range " + Label({{"MinimumLongitude", "-500000"}, {"MaximumLongitude", "500000"}}));
  EXPECT_NE(wide.err.find("MinimumLongitude [-500000] and MaximumLongitude [500000] lie 11111 "
                          "steps of 90 degrees apart"),
            std::string::npos)
      << wide.err;
  // Past 1e12 degrees the message gives the limit instead of a number of steps, and writes the
  // value out in full although the label has 1e13.
  const Outcome beyond = Run("--range " + Label({{"CenterLongitude", "1e13"}}));
  EXPECT_NE(beyond.err.find("CenterLongitude [10000000000000] lies beyond 1e12 degrees"),
            std::string::npos)
      << beyond.err;
  // Equal minimum and maximum in both directions leave a single point, whose x and y ranges are
  // empty.
  const Outcome point = Run("--range " + Label({{"MinimumLatitude", "-70"},
                                                {"MaximumLatitude", "-70"},
                                                {"MinimumLongitude", "10"},
                                                {"MaximumLongitude", "10"}}));
  EXPECT_NE(point.err.find("has no width or no height"), std::string::npos) << point.err;
  // The graticule explains a refused range in the same words.
  const Outcome drawn = Run("--graticule '" + (dir / "g.svg").string() + "' " +
                            Label({{"CenterLongitude", "1000000"}}, "far.map"));
  // The same cause that ends --range with status 1 ends --graticule with 2.
  EXPECT_EQ(drawn.status, 2);
  EXPECT_NE(drawn.err.find("CenterLongitude [1000000] lies 11113 steps of 90 degrees"),
            std::string::npos)
      << drawn.err;
  EXPECT_FALSE(fs::exists(dir / "g.svg"));
}

TEST_F(ToolTest, AnAmbiguousLabelIsReportedOnce) {
  // Two Mapping groups and no center keywords: the refusal, once, and no
  // hint about --defaults (which would not help).
  const std::string twice = Write("twice.map",
                                  "Group = Mapping\n  ProjectionName = PolarStereographic\n"
                                  "End_Group\nGroup = Mapping\n  ProjectionName = Other\n"
                                  "End_Group\nEnd\n");
  for (const std::string &mode : {std::string(""), std::string("-I "), std::string("--range ")}) {
    const Outcome o = Run(mode + twice, "0 0\n");
    EXPECT_EQ(o.status, 2) << mode;
    const size_t first = o.err.find("ambiguous");
    ASSERT_NE(first, std::string::npos) << o.err;
    // Searching again from just after the first match finds a repetition anywhere later in the
    // messages, for instance when the same error is reported by two layers.
    EXPECT_EQ(o.err.find("ambiguous", first + 1), std::string::npos) << mode << o.err;
    EXPECT_EQ(o.err.find("--defaults"), std::string::npos) << mode << o.err;
  }
}

TEST_F(ToolTest, EveryOutputReportsAWriteFailureOnceNamingIt) {
  for (const char *args :
       {"earth-south.map", "--range earth-south.map", "--mapping earth-south.map", "--help",
        "--version", "--version earth-south.map"}) {
    // /dev/full is a Linux device on which a write fails as if the disk were full. Run cannot be
    // used because it sends standard output to a file of its own. The status of the pipeline is
    // that of its last command, the tool.
    const std::string command = "cd '" + std::string(VARN_EXAMPLES_DIR) + "' && echo '-90 0' | '" +
                                VARN_TOOL + "' " + args + " > /dev/full 2> '" +
                                (dir / "err").string() + "'";
    const int raw = std::system(command.c_str());
    EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 2) << args;
    // The whole text is compared, so a second report of the same failure, say from a later flush,
    // would fail the test.
    EXPECT_EQ(Slurp(dir / "err"),
              "varnproj: unable to write standard output: No space left on device\n")
        << args;
  }
  // A file named by the user is reported by its path instead of as standard output.
  const Outcome svg = Run("--graticule /dev/full earth-south.map");
  EXPECT_EQ(svg.status, 2);
  EXPECT_EQ(svg.err, "varnproj: unable to write /dev/full: No space left on device\n");
}

TEST_F(ToolTest, TheGraticuleFileIsReplacedWholeOrNotAtAll) {
  const fs::path svg = dir / "g.svg";
  // Counts the temporary files in the scratch directory by the piece .partial- in their names;
  // nothing else the test makes has that piece.
  auto leftovers = [&] {
    int n = 0;
    for (const auto &entry : fs::directory_iterator(dir))
      n += entry.path().filename().string().find(".partial-") != std::string::npos;
    return n;
  };
  // A write that fails midway (a file size limit stands in for a full disk):
  // the file there was stays as it was, and no temporary file is left. The
  // limit's signal, SIGXFSZ, ignored by the caller or at its default (which
  // would end the process before it could remove its temporary file).
  for (const std::string signal : {"trap '' XFSZ; ", ""}) {
    std::ofstream(svg) << "keep me";
    // The limit counts blocks of 512 or 1024 bytes, depending on the shell, so the picture fails
    // after 4 or 8 KB. exec puts the tool in the shell's place: it keeps the limit and an ignored
    // signal, and the status seen is its own.
    const std::string limited = signal + "ulimit -f 8; exec '" + std::string(VARN_TOOL) +
                                "' --graticule '" + svg.string() + "' earth-south.map";
    // Three levels of quoting meet here: the outer shell takes the double-quoted text as the
    // script of the inner one, which then sees the single-quoted paths. The script must therefore
    // hold no double quote or dollar sign.
    const int raw = std::system(("cd '" + std::string(VARN_EXAMPLES_DIR) + "' && sh -c \"" +
                                 limited + "\" 2> '" + (dir / "err").string() + "'")
                                    .c_str());
    // An exit with 2 and the text File too large mean that the tool got the error from its write
    // and handled it; death by the signal would show another status and no message.
    EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 2) << signal;
    EXPECT_EQ(Slurp(dir / "err"),
              "varnproj: unable to write " + svg.string() + ": File too large\n")
        << signal;
    EXPECT_EQ(Slurp(svg), "keep me") << signal;
    EXPECT_EQ(leftovers(), 0) << signal;
  }
  // A written one replaces the file whole, keeping its permissions; through a
  // link, the link stays and its target is replaced.
  fs::permissions(svg, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  // The owner and group bits set above make 0640. A file newly made under the common mask 022
  // would be 0644, so finding 0640 at the end shows that the permissions were carried over.
  fs::create_symlink(svg, dir / "link.svg");
  const Outcome drawn = Run("--graticule '" + (dir / "link.svg").string() + "' earth-south.map");
  EXPECT_EQ(drawn.status, 0) << drawn.err;
  EXPECT_TRUE(fs::is_symlink(dir / "link.svg"));
  // The old text was not XML, so this start shows that the link's target got the new picture.
  EXPECT_EQ(Slurp(svg).rfind("<?xml", 0), 0u);
  EXPECT_EQ(fs::status(svg).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(leftovers(), 0);
}

// "-" is the standard output, as it is the standard input among the inputs: the same
// picture as a file gets, and no file named "-".
TEST_F(ToolTest, AGraticuleToDashGoesToTheStandardOutput) {
  // The tool runs in the examples directory, so a file wrongly named after the dash would appear
  // there and not in the scratch directory.
  const fs::path dash = fs::path(VARN_EXAMPLES_DIR) / "-";
  const Outcome drawn = Run("--graticule - earth-south.map");
  // Looked up before the removal, which would hide the answer. Removing a file that is not there
  // is no error, so the cleanup runs in either case and keeps the examples as they were.
  const bool written = fs::exists(dash);
  fs::remove(dash);
  EXPECT_FALSE(written);
  EXPECT_EQ(drawn.status, 0) << drawn.err;
  EXPECT_EQ(drawn.err, "");
  const Outcome file = Run("--graticule '" + (dir / "g.svg").string() + "' earth-south.map");
  EXPECT_EQ(file.status, 0) << file.err;
  // Byte for byte the same, so the picture must not depend on where it is written.
  EXPECT_EQ(drawn.out, Slurp(dir / "g.svg"));
  EXPECT_EQ(drawn.out.rfind("<?xml", 0), 0u);
}

TEST_F(ToolTest, AReadErrorIsReportedAloneAfterTheOutput) {
  // Redirecting input from a directory works in the shell, but the first read then fails, which
  // gives a read error without special equipment. Run always redirects from its own file, so the
  // command is built by hand.
  const std::string command = "cd '" + std::string(VARN_EXAMPLES_DIR) + "' && '" + VARN_TOOL +
                              "' earth-south.map < . > '" + (dir / "out").string() + "' 2> '" +
                              (dir / "err").string() + "'";
  const int raw = std::system(command.c_str());
  EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 2);
  EXPECT_EQ(Slurp(dir / "out"), "");
  EXPECT_EQ(Slurp(dir / "err"), "varnproj: error reading standard input: Is a directory\n");
}

namespace {

// An input stream that gives its text, then fails with EIO.
struct FailingInput {
  // The bytes to hand out, and in at the number already handed out; at never passes the text's
  // size, because ReadThenFail copies no more than what is left.
  std::string text;
  size_t at = 0;
};

// The read callback for fopencookie. A return of 0 would mean the end of the file, so the failure
// has to be -1 with errno set. It comes on the call after the last byte was delivered: the 18
// bytes used below arrive first, and the next call fails.
ssize_t ReadThenFail(void *cookie, char *buffer, size_t size) {
  auto *input = static_cast<FailingInput *>(cookie);
  if (input->at == input->text.size()) {
    errno = EIO;
    return -1;
  }
  const size_t n = std::min(size, input->text.size() - input->at);
  std::memcpy(buffer, input->text.data() + input->at, n);
  input->at += n;
  return static_cast<ssize_t>(n);
}

}  // namespace

TEST(PointFilterTest, AReadErrorKeepsWhatWasConverted) {
  Varn::Pvl label = Varn::PvlReader::FromFile(std::string(VARN_EXAMPLES_DIR) + "/earth-south.map");
  auto projection = Varn::ProjectionFactory::Create(label, false);
  // Two whole lines, then a line that the error cuts off.
  FailingInput input{"-90 0 a\n-90 0 b\n-9"};
  // Only the read callback is given. The stream keeps the address of input, a local object that
  // has to stay alive until the stream is closed below.
  std::FILE *in = fopencookie(&input, "r", {ReadThenFail, nullptr, nullptr, nullptr});
  ASSERT_NE(in, nullptr);
  char *text = nullptr;
  size_t size = 0;
  // The buffer and its size are valid after a flush or close of the stream, so out is closed
  // before text is looked at. The buffer then belongs to the caller, who frees it.
  std::FILE *out = open_memstream(&text, &size);
  std::FILE *err = std::tmpfile();
  // The filter is given a plain pointer; the projection stays owned here and must outlive the run.
  varnproj::PointFilter filter({projection.get()}, varnproj::LineStyle());
  EXPECT_EQ(filter.Run(in, out, err), varnproj::PointFilter::ReadFailed);
  EXPECT_EQ(filter.IoError(), EIO);
  std::fclose(out);
  // The two whole lines are answered. The fragment -9 that the error cut off is neither converted
  // nor reported as a bad line, since it may be the start of a good one.
  EXPECT_EQ(std::string(text, size), "0\t0\ta\n0\t0\tb\n");
  // The position of the temporary file is still at its start, so nothing was written to it.
  EXPECT_EQ(std::ftell(err), 0) << "nothing said about the points";
  std::free(text);
  std::fclose(in);
  std::fclose(err);
}

TEST_F(ToolTest, FilesAreReadInTurnAndNamedInMessages) {
  const std::string a = Write("a.txt", "-90 0\nbad 1\n");
  const std::string b = Write("b.txt", "# b\n-91 0");
  const Outcome o = Run("earth-south.map " + a + " - " + b, "-71 0\n");
  EXPECT_EQ(o.out, "0\t0\n*\t*\n0\t2082760.108542913\n# b\n*\t*\n");
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "varnproj: " + (dir / "a.txt").string() + ":2: [bad] is not a number\n" +
                       "varnproj: " + (dir / "b.txt").string() +
                       ":2: latitude [-91] is outside [-90, 90]\n");
}

TEST_F(ToolTest, AUsageErrorIsOneLineNamingTheFault) {
  const struct {
    const char *args;
    const char *fault;
  } cases[] = {
      {"-f %d earth-south.map",
       "-f [%d]: the conversion must be %[flags][width][.precision] then "
       "f, e or g"},
      {"-f %s earth-south.map", "-f [%s]: the conversion must be"},
      {"-f %n earth-south.map", "-f [%n]: the conversion must be"},
      {"-f '%*f' earth-south.map", "-f [%*f]: the conversion must be"},
      {"-f '%lf' earth-south.map", "-f [%lf]: the conversion must be"},
      {"-f 'x' earth-south.map", "-f [x] has no %f, %e or %g conversion"},
      {"-f '%f %g' earth-south.map", "-f [%f %g] has more than one conversion"},
      {"-f '%f %' earth-south.map", "-f [%f %] has more than one conversion"},
      {"-f '%500f' earth-south.map", "width and precision are at most 100"},
      {"-f %f -d 2 earth-south.map", "options -f and -d exclude one another"},
      {"--precision 3 -f %g earth-south.map", "options --precision and -f exclude one another"},
      {"-d 2 --precision=3 earth-south.map", "options -d and --precision exclude one another"},
      {"-d 101 earth-south.map", "-d takes a whole number from 0 to 100, not [101]"},
      {"-d -1 earth-south.map", "-d takes a whole number from 0 to 100, not [-1]"},
      {"-j 0 earth-south.map", "-j takes a whole number from 1 to 1024, not [0]"},
      {"-j 4.0 earth-south.map", "-j takes a whole number from 1 to 1024, not [4.0]"},
      {"-j 1025 earth-south.map", "-j takes a whole number from 1 to 1024, not [1025]"},
      {"-t ab earth-south.map", "-t takes one character"},
      {"-t 5 earth-south.map", "-t takes one character"},
      {"--set CenterLatitude earth-south.map", "--set [CenterLatitude] needs KEY=VALUE"},
      {"--set 'A=(1' earth-south.map", "--set [A=(1]: Label [--set] line 1: unterminated list"},
      {"--set 'A=1 B=2' earth-south.map", "--set [A=1 B=2]: Label [--set] line 1"},
      {"--set 'Group=Mapping' earth-south.map", "--set [Group=Mapping]"},
      {"--precision", "option --precision needs a value"},
      {"earth-south.map -e", "option -e needs a value"},
      {"-Z earth-south.map", "unknown option -Z"},
      {"-IZ earth-south.map", "unknown option -Z"},
      {"--range=3 earth-south.map", "option --range takes no value"},
      {"--nothing=3 earth-south.map", "unknown option --nothing=3"},
      {"--range -S earth-south.map", "options --range and --factors exclude one another"},
      {"--wkt --proj-string earth-south.map",
       "options --wkt and --proj-string exclude one another"},
  };
  for (const auto &c : cases) {
    // The point given is a good one, so empty output means that the fault was found before
    // anything was converted.
    const Outcome o = Run(c.args, "-90 0\n");
    EXPECT_EQ(o.status, 2) << c.args;
    EXPECT_EQ(o.out, "") << c.args;
    EXPECT_EQ(o.err.rfind("varnproj: ", 0), 0u) << c.args << ": " << o.err;
    EXPECT_NE(o.err.find(c.fault), std::string::npos) << c.args << ": " << o.err;
    const std::string tail = " (see varnproj --help)\n";
    // The comparison of sizes comes first because the subtraction is unsigned: for a message
    // shorter than the tail it would wrap to a huge position, and compare would throw. Exactly one
    // newline makes it one line.
    EXPECT_TRUE(o.err.size() > tail.size() &&
                o.err.compare(o.err.size() - tail.size(), tail.size(), tail) == 0 &&
                std::count(o.err.begin(), o.err.end(), '\n') == 1)
        << c.args << ": " << o.err;
  }
}

// The parameter is the thread option passed to the tool. There is no scratch directory here, since
// the test talks to the tool through pipes instead of files.
class ToolStreamTest : public testing::TestWithParam<const char *> {};

TEST_P(ToolStreamTest, APipeIsAnsweredLineByLine) {
  // Interactive use: each line's result comes before the next line is sent,
  // on one thread (the default for a pipe) or several.
  int toTool[2], fromTool[2];
  // Element 0 of a pipe is its reading end and element 1 its writing end, so the tool gets
  // toTool[0] as input and fromTool[1] as output.
  ASSERT_EQ(pipe(toTool), 0);
  ASSERT_EQ(pipe(fromTool), 0);
  const std::string label = std::string(VARN_EXAMPLES_DIR) + "/earth-south.map";
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    dup2(toTool[0], 0);
    dup2(fromTool[1], 1);
    // The child must give up its copy of the writing end: as long as it held one open itself, its
    // input would not end when the parent closes its own.
    close(toTool[1]);
    close(fromTool[0]);
    // The list of a variadic call needs a null of pointer type at its end, hence the cast.
    execl(VARN_TOOL, VARN_TOOL, GetParam(), label.c_str(), static_cast<char *>(nullptr));
    // Reached when the program could not be started. _exit skips the exit handlers and stream
    // buffers copied from the test process, and the 127 makes the check of the status at the end
    // fail.
    _exit(127);
  }
  // The parent drops the ends it does not use. If it kept fromTool[1] open, the death of the tool
  // would not show as the end of its output.
  close(toTool[0]);
  close(fromTool[1]);
  for (const char *line : {"-90 0 a\n", "-71 0 b\n"}) {
    ASSERT_EQ(write(toTool[1], line, std::strlen(line)), static_cast<ssize_t>(std::strlen(line)));
    std::string answer;
    while (answer.find('\n') == std::string::npos) {
      pollfd ready{fromTool[0], POLLIN, 0};
      // The limit of 20 seconds turns a tool that waits for more input before it answers into a
      // failure instead of a hang. If the tool has ended, poll reports that as well, and the read
      // that follows returns 0.
      ASSERT_EQ(poll(&ready, 1, 20000), 1) << "no answer to " << line;
      char buffer[256];
      const ssize_t n = read(fromTool[0], buffer, sizeof buffer);
      ASSERT_GT(n, 0);
      answer.append(buffer, static_cast<size_t>(n));
    }
    // The last two characters are the line's own letter and its newline, so the answer belongs to
    // the line just sent and not to an earlier one.
    EXPECT_EQ(answer.substr(answer.size() - 2), std::string(line).substr(std::strlen(line) - 2));
  }
  // Closing the pipe ends the tool's input and has to come before waitpid, or the two processes
  // would wait for each other.
  close(toTool[1]);
  int status = 0;
  waitpid(pid, &status, 0);
  close(fromTool[0]);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}
INSTANTIATE_TEST_SUITE_P(Threads, ToolStreamTest, testing::Values("-j1", "-j4"));

TEST(PointFilterTest, ThreadsGiveOneThreadsOutputInOrder) {
  // Enough lines for many blocks, with bad and overlong lines among them:
  // the output and the numbered messages are the same on four threads.
  std::string input;
  // Latitudes run from -60 to -89.99 in steps of 0.01 and the field p with its number is unique,
  // so blocks written in the wrong order cannot look right by chance.
  for (int i = 0; i < 200000; ++i) {
    input += std::to_string(-60 - (i % 3000) / 100.0) + " " + std::to_string((i * 7) % 360) + " p" +
             std::to_string(i) + "\n";
    // True for i = 7, 50007, 100007 and 150007. Each adds three bad lines of different kinds,
    // which makes the 12 messages counted below.
    if (i % 50000 == 7)
      input += "bad line\n-91 0\n" + std::string(70000, 'z') + "\n";
  }
  Varn::Pvl label = Varn::PvlReader::FromFile(std::string(VARN_EXAMPLES_DIR) + "/earth-south.map");
  // One projection per thread: converting a point stores the result in the object, so two threads
  // cannot share one.
  std::vector<std::unique_ptr<Varn::Projection>> owned;
  for (int i = 0; i < 4; ++i)
    owned.push_back(Varn::ProjectionFactory::Create(label, false));
  // Runs the filter over the same input with as many threads as projections are given, returning
  // the output and storing the messages in errors. The strings are built after the streams are
  // closed, when their buffers are complete, and before those are freed.
  auto run = [&](std::vector<Varn::Projection *> projections, std::string &errors) {
    std::FILE *in = fmemopen(input.data(), input.size(), "r");
    char *outText = nullptr, *errText = nullptr;
    size_t outSize = 0, errSize = 0;
    std::FILE *out = open_memstream(&outText, &outSize);
    std::FILE *err = open_memstream(&errText, &errSize);
    varnproj::PointFilter filter(std::move(projections), varnproj::LineStyle());
    EXPECT_EQ(filter.Run(in, out, err, "pts"), varnproj::PointFilter::SomeFailed);
    std::fclose(in);
    std::fclose(out);
    std::fclose(err);
    std::string result(outText, outSize);
    errors.assign(errText, errSize);
    std::free(outText);
    std::free(errText);
    return result;
  };
  std::string oneErrors, fourErrors;
  const std::string one = run({owned[0].get()}, oneErrors);
  const std::string four =
      run({owned[0].get(), owned[1].get(), owned[2].get(), owned[3].get()}, fourErrors);
  EXPECT_EQ(std::count(one.begin(), one.end(), '\n'), std::count(input.begin(), input.end(), '\n'));
  // Compared inside EXPECT_TRUE, so a difference does not print both texts of several megabytes.
  EXPECT_TRUE(one == four);
  EXPECT_EQ(oneErrors, fourErrors);
  // The line for i = 7 is the 8th, the two short bad lines after it are the 9th and 10th, so the
  // first overlong one is the 11th.
  EXPECT_NE(oneErrors.find("varnproj: pts:11: line longer than 65536 bytes\n"), std::string::npos)
      << oneErrors.substr(0, 300);
  EXPECT_EQ(std::count(oneErrors.begin(), oneErrors.end(), '\n'), 12);
  // The four threads were the host's pool's (three of its threads beside the calling one).
  EXPECT_GE(Varn::BatchPool::StartedThreads(), 3);
}

TEST(PointFilterTest, TheWidestLinesAreWrittenWhole) {
  // Each line as wide as its output can be, many to a block: echoed fields of
  // a thousand digits, a -f conversion of width and precision 100 between a
  // long prefix and suffix, the five factors, a long error text for lines
  // that fail, and further fields. Each line is checked against its pieces
  // formatted on their own.
  const std::string prefix(150, 'p'), suffix(150, 's'), errorText(600, 'E');
  varnproj::LineStyle style;
  style.echo = true;
  style.factors = true;
  style.errorText = errorText;
  std::string why;
  // Parse fills style.format on success and why on failure, so the reason is shown if the format
  // is refused.
  ASSERT_TRUE(varnproj::NumberFormat::Parse(prefix + "%-+#100.100e" + suffix, style.format, why))
      << why;
  Varn::Pvl label = Varn::PvlReader::FromFile(std::string(VARN_EXAMPLES_DIR) + "/earth-south.map");
  auto projection = Varn::ProjectionFactory::Create(label, false);
  // The reference for one number, made with snprintf alone. The conversion gives about 107
  // characters (sign, digit, point, 100 decimals and the exponent), well within the 512, and the
  // prefix and suffix bring it to 407.
  auto number = [&](double v) {
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, "%-+#100.100e", v);
    return prefix + buffer + suffix;
  };
  const std::string rest = std::string(2000, 'r') + " tail";
  const std::string longZeros(1000, '0');
  std::string input, expected;
  for (int i = 0; i < 3000; ++i) {
    const double lat = -60.0 - (i % 29);
    const double lon = (i * 13) % 360 - 180;
    // The thousand zeros leave the value as it is but not its text, so the echo has to repeat the
    // field as it was written and not format the number again.
    const std::string latText = std::to_string(static_cast<int>(lat)) + "." + longZeros;
    const std::string lonText = std::to_string(static_cast<int>(lon)) + "." + longZeros;
    if (i % 7 == 3) {
      input += latText + " x" + longZeros + " " + rest + "\n";
      expected += latText + "\tx" + longZeros + "\t";
      // Seven error texts, for x, y and the five factors, after the two echoed fields. The first
      // needs no tab because one was already put after the echo.
      for (int k = 0; k < 7; ++k)
        expected += (k == 0 ? "" : "\t") + errorText;
      expected += "\t" + rest + "\n";
      continue;
    }
    input += latText + " " + lonText + " " + rest + "\n";
    // The expected values come from a projection of their own; the filter below gets another
    // object, made from the same label, so neither run can lean on state the other left.
    ASSERT_TRUE(projection->SetGround(lat, lon));
    const double x = projection->XCoord(), y = projection->YCoord();
    Varn::Crs::ScaleFactors f;
    ASSERT_TRUE(Varn::Crs::MapScaleFactors(projection->Mapping()).At(lat, lon, f));
    expected += latText + "\t" + lonText + "\t" + number(x) + "\t" + number(y);
    for (double v : {f.meridianScale, f.parallelScale, f.arealScale, f.angularDistortion,
                     f.meridianConvergence})
      expected += "\t" + number(v);
    expected += "\t" + rest + "\n";
  }
  std::FILE *in = fmemopen(input.data(), input.size(), "r");
  char *text = nullptr;
  size_t size = 0;
  std::FILE *out = open_memstream(&text, &size);
  std::FILE *err = std::tmpfile();
  auto filtered = Varn::ProjectionFactory::Create(label, false);
  varnproj::PointFilter filter({filtered.get()}, style);
  EXPECT_EQ(filter.Run(in, out, err), varnproj::PointFilter::SomeFailed);
  std::fclose(out);
  EXPECT_TRUE(std::string(text, size) == expected)
      << "got " << size << " bytes, expected " << expected.size();
  std::free(text);
  std::fclose(in);
  std::fclose(err);
}

TEST_F(ToolTest, OutputFarLongerThanTheInputStaysWithinBoundedMemory) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer's shadow memory does not fit under a memory limit";
#endif
  // The command below starts the tool directly and does not look at the wrapper.
  if (std::getenv("VARN_TOOL_WRAPPER") != nullptr)
    GTEST_SKIP() << "the wrapper does not fit under the memory limit";
  // 400 bad lines of two bytes, each written as 7 error texts of 60000 bytes
  // (168 MB of output from 800 bytes): under a 200 MB address-space limit the
  // whole output of a block cannot be held, one piece of it can.
  std::string input;
  for (int i = 0; i < 400; ++i)
    input += "x\n";
  const std::string errorText(60000, 'e');
  Write("in", input);
  for (const char *threads : {"-j 1", "-j 2"}) {
    // ulimit -v counts in units of 1024 bytes and holds for the shell and the tool it starts. The
    // command is built by hand because the limit has to be set before the tool begins.
    const std::string command = "ulimit -v 200000; cd '" + std::string(VARN_EXAMPLES_DIR) +
                                "' && '" + VARN_TOOL + "' " + threads + " -S -e " + errorText +
                                " earth-south.map < '" + (dir / "in").string() + "' 2> '" +
                                (dir / "err").string() + "' > '" + (dir / "out").string() + "'";
    const int raw = std::system(command.c_str());
    // Status 1 is the ordinary result for bad lines; running out of memory would not end that way.
    EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 1)
        << threads << ": " << Slurp(dir / "err").substr(0, 200);
    // A line is seven texts of 60000 bytes, six tabs and a newline: 420007 bytes, or 168002800 for
    // the 400 lines.
    EXPECT_EQ(fs::file_size(dir / "out"), 400u * (7 * 60000 + 7)) << threads;
  }
}

// A projection that runs out of memory at latitude -77 (as an allocation inside it would).
class StarvedProjection : public Varn::Projection {
 public:
  explicit StarvedProjection(Varn::Pvl &label) : Varn::Projection(label) {}
  // The exact comparison works because -77 is a whole number that a double holds exactly. The
  // other points succeed with finite values, so the exception is the one thing that can end the
  // run.
  bool SetGround(double latitude, double longitude) override {
    if (latitude == -77.0)
      throw std::bad_alloc();
    SetComputedXY(longitude, latitude);
    return true;
  }
  // The test converts forward, so the inverse and the range need do no more than report failure.
  bool SetCoordinate(double, double) override { return false; }
  bool XYRange(double &, double &, double &, double &) override { return false; }
  std::string Name() const override { return "Starved"; }
  std::string Version() const override { return "1"; }
};

TEST(PointFilterTest, AnAllocationFailureOnAnyThreadIsRaisedToTheCaller) {
  Varn::Pvl label = Varn::PvlReader::FromFile(std::string(VARN_EXAMPLES_DIR) + "/earth-south.map");
  std::vector<std::unique_ptr<StarvedProjection>> owned;
  for (int i = 0; i < 4; ++i)
    owned.push_back(std::make_unique<StarvedProjection>(label));
  std::string input;
  // The failing line lies three quarters into the input, so that many lines are already converted,
  // and with several threads perhaps still in work, when the exception is raised.
  for (int i = 0; i < 200000; ++i)
    input += i == 150000 ? "-77 0\n" : "-70 10\n";
  for (size_t threads : {1, 2, 4}) {
    std::vector<Varn::Projection *> projections;
    for (size_t i = 0; i < threads; ++i)
      projections.push_back(owned[i].get());
    std::FILE *in = fmemopen(input.data(), input.size(), "r");
    std::FILE *out = std::tmpfile();
    std::FILE *err = std::tmpfile();
    varnproj::PointFilter filter(projections, varnproj::LineStyle());
    // The exception has to reach the thread that called Run; leaving a worker thread uncaught, it
    // would end the process. The streams belong to the test and are closed afterwards, and the
    // next pass opens the input anew.
    EXPECT_THROW(filter.Run(in, out, err), std::bad_alloc) << threads << " threads";
    std::fclose(in);
    std::fclose(out);
    std::fclose(err);
  }
}

TEST(ThreadCountTest, TheDefaultIsTheCoresTheProcessMayRunOn) {
  cpu_set_t saved;
  ASSERT_EQ(sched_getaffinity(0, sizeof saved, &saved), 0);
  EXPECT_EQ(Varn::AvailableCores(), std::min(CPU_COUNT(&saved), Varn::kMaxDefaultThreads));
  // Narrowed to one core (as taskset or a container's cpuset does): one thread by default.
  cpu_set_t one;
  CPU_ZERO(&one);
  // Takes the first core the process may use instead of simply core 0, which a restricted process
  // might not be allowed and sched_setaffinity would then refuse.
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &saved)) {
      CPU_SET(cpu, &one);
      break;
    }
  }
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  // Both values are taken while the narrow mask holds and checked after it is lifted, so that a
  // failed check cannot leave the tests that follow on one core.
  const int narrowed = Varn::AvailableCores(), resolved = Varn::ResolveThreads(0);
  ASSERT_EQ(sched_setaffinity(0, sizeof saved, &saved), 0);
  EXPECT_EQ(narrowed, 1);
  EXPECT_EQ(resolved, 1);
  // What a caller asks for is kept, up to the cap.
  EXPECT_EQ(Varn::ResolveThreads(7), 7);
  EXPECT_EQ(Varn::ResolveThreads(Varn::kMaxThreads + 1LL), Varn::kMaxThreads);
  // A negative request counts as none given, like 0, and yields the default.
  EXPECT_EQ(Varn::ResolveThreads(-3), Varn::AvailableCores());
}

// Number options read by the grammar of labels and point lines, with the nodata words;
// strtod's hexadecimal forms and blanks are not numbers.
TEST(OptionValuesTest, NumbersTakeTheProgramsOneGrammar) {
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    const char *text;
    double value;
  } read[] = {
      {"16", 16.0},
      {"-2.5e3", -2500.0},
      {"+.5", 0.5},
      {"1.", 1.0},
      {"-0", -0.0},
      {"1E-2", 0.01},
      {"5e-324", std::numeric_limits<double>::denorm_min()},
      {"inf", inf},
      {"-Infinity", -inf},
      {"+INF", inf},
  };
  for (const auto &c : read) {
    // The 7 is a value no row expects, so a call that reports success without storing a result is
    // noticed.
    double value = 7.0;
    EXPECT_TRUE(VarnTools::ReadNumber(c.text, value)) << c.text;
    EXPECT_EQ(value, c.value) << c.text;
    // Zero and minus zero compare equal, so the sign needs a check of its own for the row -0.
    EXPECT_EQ(std::signbit(value), std::signbit(c.value)) << c.text;
  }
  for (const char *text : {"nan", "NaN", "-nan"}) {
    double value = 7.0;
    // A NaN is unequal even to itself, so these words cannot stand in the table above.
    EXPECT_TRUE(VarnTools::ReadNumber(text, value) && std::isnan(value)) << text;
  }
  // Overflow is refused and does not turn into infinity: 1e999 fails although the word inf is
  // accepted. The smallest double, 5e-324, is still read.
  for (const char *text : {"0x10", "0X1p4", "0x", "1e999", "-1e999", " 5", "5 ", "", "+", ".", "1e",
                           "1e+", "--1", "nan(1)", "infin", "1,5", "1_000"}) {
    double value = 7.0;
    EXPECT_FALSE(VarnTools::ReadNumber(text, value)) << text;
    // A refused text leaves the caller's value untouched, so a default set beforehand survives.
    EXPECT_EQ(value, 7.0) << text;
  }
  double value = 7.0;
  // The length of 2 takes the NUL into the view. A reader that stopped there, as C functions do,
  // would accept the 5.
  EXPECT_FALSE(VarnTools::ReadNumber(std::string_view("5\0", 2), value));
}

// The one command line grammar of both programs, on a table with every kind of spelling.
TEST(ArgumentsTest, EverySpellingOfEveryKindOfOption) {
  // The numbers 0 to 7 given to these names are what the expected strings below show as option
  // ids.
  enum { kFlag, kOther, kValue, kLong, kList, kPair, kGdal, kGdalFlag };
  // A row holds an id, the spellings separated by blanks, and how many values the option takes.
  // Between them the rows cover short and long names, joined and separate values, and single-dash
  // names of several letters.
  const std::vector<VarnTools::OptionRow> table = {
      {kFlag, "-I --inverse", 0}, {kOther, "-r", 0},
      {kValue, "-d", 1},          {kLong, "--precision", 1},
      {kList, "--extent", 4},     {kPair, "--plugin-dir", 1},
      {kGdal, "-te", 4},          {kGdalFlag, "-overwrite", 0},
  };
  const struct {
    std::vector<std::string> args;
    const char *read;  // each option as id=values, then the operands
  } accepted[] = {
      {{"-Ir", "L"}, "0 1 | L"},
      {{"-d3", "-d", "4", "L", "F"}, "2=3 2=4 | L F"},
      {{"-Id5"}, "0 2=5 |"},
      {{"--precision=7", "--precision", "8", "--prec", "9", "--inv"}, "3=7 3=8 3=9 0 |"},
      {{"--extent", "-1", "2", "-3", "4"}, "4=-1,2,-3,4 |"},
      {{"-te", "-1e6", "-2", "3", "4", "-overwrite", "-"}, "6=-1e6,-2,3,4 7 | -"},
      {{"L", "-d", "-x", "--", "-I", "--inverse"}, "2=-x | L -I --inverse"},
      {{"-d", "--precision"}, "2=--precision |"},
  };
  // For example, -Id5 reads as the flag -I followed by -d with the rest of the word, giving 0 2=5.
  // An option that needs a value takes the next word even if it looks like an option, so -d
  // --precision gives 2=--precision, and after -- the words are operands.
  for (const auto &c : accepted) {
    VarnTools::Arguments read;
    std::string error;
    ASSERT_TRUE(VarnTools::ReadArguments(c.args, table, read, error)) << c.read << ": " << error;
    std::string text;
    for (const VarnTools::GivenOption &given : read.options) {
      text += std::to_string(given.id);
      for (size_t k = 0; k < given.values.size(); ++k)
        text += (k == 0 ? "=" : ",") + given.values[k];
      text += ' ';
    }
    text += '|';
    for (const std::string &operand : read.operands)
      text += ' ' + operand;
    EXPECT_EQ(text, c.read);
  }
  const struct {
    std::vector<std::string> args;
    const char *error;
  } refused[] = {
      {{"-e"}, "unknown option -e"},
      {{"-Ie"}, "unknown option -e"},
      {{"-tex"}, "unknown option -tex"},
      {{"--nothing=3"}, "unknown option --nothing=3"},
      {{"--=3"}, "unknown option --=3"},
      {{"--p", "x"}, "option --p is ambiguous: --precision, --plugin-dir"},
      {{"--inverse=1"}, "option --inverse takes no value"},
      {{"--inv=1"}, "option --inverse takes no value"},
      {{"--extent=1"}, "option --extent takes 4 values, not one with '='"},
      {{"--extent", "1", "2", "3"}, "option --extent needs 4 values"},
      {{"-te", "1"}, "option -te needs 4 values"},
      {{"L", "-d"}, "option -d needs a value"},
      {{"--prec"}, "option --prec needs a value"},
      {{"-I\x1b"}, "unknown option -\\x1B"},
      {{"--bad\x1b"}, "unknown option --bad\\x1B"},
  };
  // The whole message is compared. An abbreviation is accepted if it fits one name: --prec does,
  // while --p fits both --precision and --plugin-dir and is refused with the two listed.
  for (const auto &c : refused) {
    VarnTools::Arguments read;
    std::string error;
    EXPECT_FALSE(VarnTools::ReadArguments(c.args, table, read, error)) << c.error;
    EXPECT_EQ(error, c.error);
  }
}

// The help text comes from the manual page; every spelling of every option the
// command line takes is one of its entries (a line "  -x, --name VALUE ...").
TEST(HelpTextTest, EveryOptionTakenIsDocumented) {
  const struct {
    const char *program;
    const std::vector<VarnTools::OptionRow> &table;
    std::string help;
  } programs[] = {{"varnproj", varnproj::OptionTable(), varnproj::UsageText()},
                  {"varnwarp", varnwarp::OptionTable(), varnwarp::WarpUsage()}};
  for (const auto &p : programs) {
    EXPECT_EQ(p.help.rfind(std::string("usage: ") + p.program + " ", 0), 0u) << p.program;
    std::vector<std::string> tags;  // the entries' first words, and those after ", "
    std::istringstream lines(p.help);
    for (std::string line; std::getline(lines, line);) {
      // An entry starts with exactly two blanks and a dash; headings and deeper-indented
      // explanations are passed over.
      if (line.rfind("  -", 0) != 0)
        continue;
      std::istringstream words(line.substr(2));
      for (std::string word; words >> word;) {
        // A comma or semicolon says that another spelling follows. From "-I, --inverse" the first
        // word gives -I and goes on, the second gives --inverse and stops, so value names and the
        // description are not collected.
        const bool more = !word.empty() && (word.back() == ',' || word.back() == ';');
        if (more)
          word.pop_back();
        tags.push_back(word);
        if (!more)
          break;
      }
    }
    // The check goes from the table to the help text: a spelling the program takes must be
    // documented, while an entry without a matching option is not noticed here.
    for (const VarnTools::OptionRow &row : p.table) {
      std::istringstream names(row.names);
      for (std::string name; names >> name;)
        EXPECT_NE(std::find(tags.begin(), tags.end(), name), tags.end())
            << p.program << " takes " << name << " but its manual page does not describe it";
    }
  }
}
