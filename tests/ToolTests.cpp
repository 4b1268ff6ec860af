// varnproj end to end: the built tool run on labels and input, its output,
// messages and exit status.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

struct Outcome {
  int status;
  std::string out, err;
};

std::string Slurp(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class ToolTest : public testing::Test {
 protected:
  void SetUp() override {
    dir =
        fs::temp_directory_path() / ("varnproj_test_" + std::to_string(::getpid()) + "_" +
                                     testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  // Runs the tool with `args` (shell words, paths relative to the examples) and `input`.
  Outcome Run(const std::string &args, const std::string &input = "") {
    std::ofstream(dir / "in", std::ios::binary) << input;
    // VARN_TOOL_WRAPPER runs the tool under another program (valgrind, say).
    const char *wrapper = std::getenv("VARN_TOOL_WRAPPER");
    const std::string command = "cd '" + std::string(VARN_EXAMPLES_DIR) + "' && " +
                                (wrapper ? std::string(wrapper) + " " : std::string()) + "'" +
                                VARN_TOOL + "' " + args + " < '" + (dir / "in").string() + "' > '" +
                                (dir / "out").string() + "' 2> '" + (dir / "err").string() + "'";
    const int raw = std::system(command.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, Slurp(dir / "out"), Slurp(dir / "err")};
  }

  std::string Write(const std::string &name, const std::string &text) {
    std::ofstream(dir / name, std::ios::binary) << text;
    return "'" + (dir / name).string() + "'";
  }

  fs::path dir;
};

}  // namespace

TEST_F(ToolTest, FiltersLinesKeepingThemAligned) {
  const struct {
    const char *args;
    const char *input;
    const char *out;
    int status;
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
  };
  for (const auto &c : cases) {
    const Outcome o = Run(c.args, c.input);
    EXPECT_EQ(o.out, c.out) << c.args << " <<< " << c.input;
    EXPECT_EQ(o.status, c.status) << c.args << " <<< " << c.input;
    if (*c.err) {
      EXPECT_NE(o.err.find(c.err), std::string::npos) << o.err;
    } else {
      EXPECT_EQ(o.err, "") << c.args;
    }
  }
}

TEST_F(ToolTest, BadLinesAreNumberedByPhysicalLine) {
  const Outcome o = Run("earth-south.map", "# 1\n\n-90 0\nx y\n");
  EXPECT_EQ(o.err, "varnproj: line 4: [x] is not a number\n");
}

TEST_F(ToolTest, AnOverlongLineIsOneBadLine) {
  const std::string longLine = "-90 0 " + std::string(70000, 'z');
  const Outcome o = Run("earth-south.map", "-90 0\n" + longLine + "\n-90 0\n");
  EXPECT_EQ(o.out, "0\t0\n*\t*\n0\t0\n");
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.err.find("line 2: line longer than 65536 bytes"), std::string::npos) << o.err;
}

TEST_F(ToolTest, ForwardThenInverseGivesThePointsBack) {
  const Outcome forward = Run("mars-north.map", "75 30 a\n62.5 -10 b\n");
  ASSERT_EQ(forward.status, 0);
  std::ofstream(dir / "xy") << forward.out;
  const Outcome inverse = Run("-I --precision 12 mars-north.map", forward.out);
  EXPECT_EQ(inverse.out, "75\t30\ta\n62.5\t350\tb\n");
}

TEST_F(ToolTest, RangeMappingAndDefaults) {
  const Outcome range = Run("--range --precision 8 mars-north.map");
  EXPECT_EQ(range.status, 0);
  EXPECT_EQ(range.out, "-1761117.3\t1761117.3\t-1761117.3\t1761117.3\n");

  const Outcome mapping = Run("--mapping mars-north.map");
  EXPECT_EQ(mapping.status, 0);
  EXPECT_EQ(mapping.out.rfind("Group = Mapping\n  ProjectionName = PolarStereographic\n", 0), 0u)
      << mapping.out;
  EXPECT_NE(mapping.out.find("  CenterLatitude = 71.0\n  CenterLongitude = 0.0\nEnd_Group\n"),
            std::string::npos)
      << mapping.out;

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
  EXPECT_EQ(refused.err,
            "varnproj: Invalid label group [Mapping]\n"
            "varnproj: Unable to find keyword [CenterLongitude] in group [Mapping]\n");
  const Outcome defaulted = Run("--mapping --defaults " + noCenter);
  EXPECT_EQ(defaulted.status, 0) << defaulted.err;
  EXPECT_NE(defaulted.out.find("  CenterLatitude = -90\n  CenterLongitude = 0\nEnd_Group\n"),
            std::string::npos)
      << defaulted.out;
  const Outcome points = Run("--defaults " + noCenter, "-90 0\n");
  EXPECT_EQ(points.out, "0\t0\n");
}

TEST_F(ToolTest, BadLabelsAndUsageErrorsExitTwoWithNothingOnOutput) {
  const struct {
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
      {"", "varnproj: a LABEL is needed"},
      {"--precision 18 mars-north.map", "--precision takes a whole number from 1 to 17"},
      {"--bogus mars-north.map", "unknown option --bogus"},
      {"mars-north.map earth-south.map", "only one LABEL"},
      {"--range --mapping mars-north.map", "conflicts"},
  };
  for (const auto &c : cases) {
    const Outcome o = Run(c.args, "0 0\n");
    EXPECT_EQ(o.status, 2) << c.args;
    EXPECT_EQ(o.out, "") << c.args;
    EXPECT_NE(o.err.find(c.err), std::string::npos) << c.args << ": " << o.err;
  }
}

TEST_F(ToolTest, OutputThatCannotBeWrittenIsAnError) {
  const std::string command = "cd '" + std::string(VARN_EXAMPLES_DIR) + "' && echo '-90 0' | '" +
                              VARN_TOOL + "' earth-south.map > /dev/full 2> '" +
                              (dir / "err").string() + "'";
  const int raw = std::system(command.c_str());
  EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 2);
  EXPECT_NE(Slurp(dir / "err").find("unable to write the output"), std::string::npos);
}

TEST_F(ToolTest, HelpAndVersionNeedNoLabel) {
  const Outcome help = Run("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("usage: varnproj", 0), 0u);
  const Outcome version = Run("--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("varnproj ", 0), 0u);
  const Outcome named = Run("--version mars-north.map");
  EXPECT_NE(named.out.find("\nPolarStereographic 1.0\n"), std::string::npos) << named.out;
}
