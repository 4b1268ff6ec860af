// The plug-in loader end to end: labels from text, the built plug-in loaded by name.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "ProjectionFactory.h"
#include "PvlReader.h"
#include "vException.h"

using Varn::Projection;
using Varn::ProjectionFactory;
using Varn::Pvl;
using Varn::PvlReader;
using Varn::vException;

namespace {

std::string Label(const std::string &name, const std::string &center = "71") {
  return "Object = DataCube\n"
         "  Group = Mapping\n"
         "    ProjectionName = " +
         name +
         "\n"
         "    EquatorialRadius = 3396190.0 <meters>\n"
         "    PolarRadius = 3376200.0 <meters>\n"
         "    LatitudeType = Planetocentric\n"
         "    LongitudeDirection = PositiveEast\n"
         "    LongitudeDomain = 360\n"
         "    MinimumLatitude = 60\n"
         "    MaximumLatitude = 90\n"
         "    MinimumLongitude = 0\n"
         "    MaximumLongitude = 360\n"
         "    CenterLongitude = 0\n"
         "    CenterLatitude = " +
         center +
         "\n"
         "  End_Group\n"
         "End_Object\n"
         "End\n";
}

std::string CreateError(const std::string &text, const std::vector<std::string> &dirs = {}) {
  Pvl label = PvlReader::FromString(text);
  try {
    ProjectionFactory::Create(label, false, dirs);
  } catch (const vException &e) {
    return e.what();
  }
  return "(no error)";
}

class ScopedEnv {
 public:
  ScopedEnv(const char *name, const std::string &value) : name(name) {
    if (const char *old = std::getenv(name))
      saved = old, had = true;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (had) {
      setenv(name, saved.c_str(), 1);
    } else {
      unsetenv(name);
    }
  }

 private:
  const char *name;
  std::string saved;
  bool had = false;
};

}  // namespace

TEST(LoaderTest, MakesTheProjectionFromALabelText) {
  Pvl label = PvlReader::FromString(Label("PolarStereographic"));
  std::unique_ptr<Projection> p = ProjectionFactory::Create(label, false);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->Name(), "PolarStereographic");
  EXPECT_TRUE(p->SetGround(90.0, 0.0));
  EXPECT_NEAR(p->XCoord(), 0.0, 1e-9);
  EXPECT_NEAR(p->YCoord(), 0.0, 1e-9);
}

TEST(LoaderTest, RefusesNamesThatAreNotPlainIdentifiers) {
  for (const char *name :
       {"../PolarStereographic", "/tmp/libX", "Polar.Stereographic", "\"Polar Stereographic\"",
        "1Polar", "_Polar", "Polar-Stereographic", "\"\""}) {
    const std::string error = CreateError(Label(name));
    EXPECT_NE(error.find("for keyword [ProjectionName]: a projection name is a letter"),
              std::string::npos)
        << name << ": " << error;
  }
}

TEST(LoaderTest, AnUnknownNameListsTheDirectoriesAndWhatIsThere) {
  const std::string error = CreateError(Label("Mercatorish"));
  EXPECT_NE(error.find("Projection [Mercatorish] not found in ["), std::string::npos) << error;
  EXPECT_NE(error.find(ProjectionFactory::InstalledPluginDirectory()), std::string::npos) << error;
  EXPECT_NE(error.find("available: "), std::string::npos) << error;
  EXPECT_NE(error.find("PolarStereographic"), std::string::npos) << error;
}

TEST(LoaderTest, ALibraryWithoutTheEntryPointOrNotALibraryIsTheError) {
  const std::string noEntry = CreateError(Label("NoEntry"), {VARN_FIXTURE_DIR});
  EXPECT_NE(noEntry.find("has no entry point [NoEntryPlugin]"), std::string::npos) << noEntry;
  EXPECT_NE(noEntry.find(std::string(VARN_FIXTURE_DIR) + "/libNoEntry.so"), std::string::npos);

  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "varn_loader_test";
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "libPolarStereographic.so") << "not a shared library\n";
  // The first file found is used: no falling through to the real plug-in.
  const std::string broken = CreateError(Label("PolarStereographic"), {dir.string()});
  EXPECT_NE(broken.find("Unable to load the plug-in of projection [PolarStereographic] from [" +
                        (dir / "libPolarStereographic.so").string() + "]"),
            std::string::npos)
      << broken;
  std::filesystem::remove_all(dir);
}

TEST(LoaderTest, OnlyARegularFileOrASymlinkToOneIsLoaded) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("varn_fifo_test_" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string plugin = (dir / "libPolarStereographic.so").string();
  // A FIFO without a writer: dlopen would wait on it for ever (the ctest
  // TIMEOUT ends the test if it does).
  ASSERT_EQ(mkfifo(plugin.c_str(), 0600), 0);
  const std::string fifo = CreateError(Label("PolarStereographic"), {dir.string()});
  EXPECT_EQ(fifo.rfind("Unable to load the plug-in of projection [PolarStereographic] from [" +
                           plugin + "]: not a regular file",
                       0),
            0u)
      << fifo;
  // A symlink to a FIFO is refused in the same way; one to the real plug-in is loaded.
  fs::remove(plugin);
  ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
  fs::create_symlink(dir / "pipe", plugin);
  EXPECT_NE(CreateError(Label("PolarStereographic"), {dir.string()}).find("not a regular file"),
            std::string::npos);
  // /dev/null is a character device.
  fs::remove(plugin);
  fs::create_symlink("/dev/null", plugin);
  EXPECT_NE(CreateError(Label("PolarStereographic"), {dir.string()}).find("not a regular file"),
            std::string::npos);
  // Last, since a loaded file stays loaded under its name.
  fs::remove(plugin);
  fs::create_symlink(
      fs::path(ProjectionFactory::InstalledPluginDirectory()) / "libPolarStereographic.so", plugin);
  EXPECT_EQ(CreateError(Label("PolarStereographic"), {dir.string()}), "(no error)");
  fs::remove_all(dir);
}

TEST(LoaderTest, PluginPathFromTheEnvironmentIsSearchedAfterTheCallersDirectories) {
  {
    ScopedEnv env("VARN_PLUGIN_PATH", std::string("relative/dir::") + VARN_FIXTURE_DIR);
    const std::vector<std::string> path = ProjectionFactory::SearchPath({"/first"});
    ASSERT_EQ(path.size(), 3u);
    EXPECT_EQ(path[0], "/first");
    EXPECT_EQ(path[1], VARN_FIXTURE_DIR);
    EXPECT_EQ(path[2], ProjectionFactory::InstalledPluginDirectory());
    const std::string error = CreateError(Label("NoEntry"));
    EXPECT_NE(error.find("has no entry point [NoEntryPlugin]"), std::string::npos) << error;
  }
  const std::string without = CreateError(Label("NoEntry"));
  EXPECT_NE(without.find("Projection [NoEntry] not found"), std::string::npos) << without;
}

TEST(LoaderTest, ConstructionErrorsPassThroughWithTheirChain) {
  const std::string error = CreateError(Label("PolarStereographic", "0"));
  EXPECT_EQ(error,
            "Invalid label group [Mapping]\n"
            "Invalid value for keyword [CenterLatitude] in map file.  CenterLatitude cannot "
            "equal 0.0");
  EXPECT_NE(CreateError("Group = Other\nA = 1\nEnd_Group\n").find("Unable to find group [Mapping]"),
            std::string::npos);
}

TEST(LoaderTest, SeveralThreadsLoadAtOnce) {
  std::vector<std::thread> threads;
  std::vector<int> ok(8, 0);
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([i, &ok] {
      for (int n = 0; n < 20; ++n) {
        Pvl label = PvlReader::FromString(Label("PolarStereographic", n % 2 ? "71" : "0"));
        try {
          auto p = ProjectionFactory::Create(label, false);
          ok[i] += p->Name() == "PolarStereographic";
        } catch (const vException &e) {
          ok[i] += std::string(e.what()).rfind("Invalid label group [Mapping]\n", 0) == 0;
        }
      }
    });
  }
  for (std::thread &t : threads)
    t.join();
  for (int count : ok)
    EXPECT_EQ(count, 20);
}
