// The plug-in loader end to end: labels from text, the built plug-in loaded by name.
#include <gtest/gtest.h>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "ProjectionFactory.h"
#include "PvlReader.h"
#include "TestLabels.h"
#include "vException.h"

using Varn::Projection;
using Varn::ProjectionFactory;
using Varn::Pvl;
using Varn::PvlReader;
using Varn::vException;

namespace {

// The Mars example label naming another projection (or center latitude).
std::string Label(const std::string &name, const std::string &center = "71") {
  return VarnTest::LabelText(
      VarnTest::With(VarnTest::SettingsOf(VarnTest::ExampleFile("mars-north.map")),
                     {{"ProjectionName", name}, {"CenterLatitude", center}}));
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

TEST(LoaderTest, AConstOrTemporaryLabelIsUsedThroughACopy) {
  // Without its center keywords: the plug-in's defaults go into the copy, and the object built
  // from the completed copy holds them in its Mapping group; the caller's label is untouched.
  const std::string text = VarnTest::LabelText(
      VarnTest::With(VarnTest::SettingsOf(VarnTest::ExampleFile("mars-north.map")),
                     {{"CenterLatitude", "<absent>"}, {"CenterLongitude", "<absent>"}}));
  const Pvl label = PvlReader::FromString(text);
  std::unique_ptr<Projection> p = ProjectionFactory::Create(label, true);
  EXPECT_FALSE(label.FindGroup("Mapping", Pvl::Traverse).HasKeyword("CenterLatitude"));
  EXPECT_TRUE(p->Mapping().HasKeyword("CenterLatitude"));
  EXPECT_THROW(ProjectionFactory::Create(label, false), Varn::vException);
  std::unique_ptr<Projection> q = ProjectionFactory::Create(PvlReader::FromString(text), true);
  ASSERT_TRUE(q->SetGround(80.0, 10.0));
  ASSERT_TRUE(p->SetGround(80.0, 10.0));
  EXPECT_EQ(q->XCoord(), p->XCoord());
}

TEST(LoaderTest, RefusesNamesThatAreNotALetterThenLettersAndDigits) {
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
  // The loader's own messages name the file by the user's path, not the descriptor's.
  EXPECT_EQ(noEntry.find("/proc/"), std::string::npos) << noEntry;

  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "varn_loader_test";
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "libPolarStereographic.so") << "not a shared library\n";
  // The first file found is used: no falling through to the real plug-in.
  const std::string broken = CreateError(Label("PolarStereographic"), {dir.string()});
  EXPECT_NE(broken.find("Unable to load the plug-in of projection [PolarStereographic] from [" +
                        (dir / "libPolarStereographic.so").string() + "]"),
            std::string::npos)
      << broken;
  EXPECT_EQ(broken.find("/proc/"), std::string::npos) << broken;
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

TEST(LoaderTest, AFactoryThatReturnsNullIsAPluginError) {
  const std::string file = std::string(VARN_FIXTURE_DIR) + "/libNullFactory.so";
  Pvl label = PvlReader::FromString(Label("NullFactory"));
  try {
    ProjectionFactory::Create(label, false, {VARN_FIXTURE_DIR});
    ADD_FAILURE() << "no error";
  } catch (const vException &e) {
    EXPECT_EQ(e.Type(), vException::Plugin);
    EXPECT_STREQ(e.what(), ("The plug-in [" + file +
                            "] of projection [NullFactory] made no projection: its entry point "
                            "[NullFactoryPlugin] returned null")
                               .c_str());
  }
}

// A plug-in in a directory or file that someone but its owner may write, or
// owned by a user other than root and the one running, is refused with the
// reason. Each case has a directory of its own holding a copy of the real
// plug-in (a loaded file stays loaded under its name).
class PluginTrustTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/varn_trust_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root = pattern;
  }
  void TearDown() override {
    std::error_code ec;
    for (auto &entry : std::filesystem::recursive_directory_iterator(root, ec))
      chmod(entry.path().c_str(), 0755);
    std::filesystem::remove_all(root, ec);
  }
  // A directory `name` with a copy of the plug-in, the directory given `mode`
  // and the owner and group (-1 leaves them), and the file `fileMode`.
  std::string Plant(const std::string &name, mode_t mode, mode_t fileMode = 0644,
                    uid_t dirOwner = -1, gid_t dirGroup = -1, uid_t fileOwner = -1) {
    const std::filesystem::path dir = root / name;
    std::filesystem::create_directory(dir);
    const std::filesystem::path file = dir / "libPolarStereographic.so";
    std::filesystem::copy_file(
        std::filesystem::path(ProjectionFactory::InstalledPluginDirectory()) /
            "libPolarStereographic.so",
        file);
    EXPECT_EQ(chmod(file.c_str(), fileMode), 0);
    EXPECT_EQ(chown(file.c_str(), fileOwner, -1), 0);
    EXPECT_EQ(chown(dir.c_str(), dirOwner, dirGroup), 0);
    EXPECT_EQ(chmod(dir.c_str(), mode), 0);
    return dir.string();
  }
  static std::string Refusal(const std::string &dir, const std::string &why) {
    return "Unable to load the plug-in of projection [PolarStereographic] from [" + dir +
           "/libPolarStereographic.so]: " + why;
  }
  std::filesystem::path root;
};

TEST_F(PluginTrustTest, ADirectoryOrFileOthersMayWriteIsRefused) {
  // Found through VARN_PLUGIN_PATH, ahead of the installed plug-in.
  const std::string open = Plant("open", 0777);
  {
    ScopedEnv env("VARN_PLUGIN_PATH", open);
    EXPECT_EQ(CreateError(Label("PolarStereographic")),
              Refusal(open, "the directory [" + open + "] may be written by any user (mode 0777)"));
  }
  const std::string sticky = Plant("sticky", 01777);
  EXPECT_EQ(
      CreateError(Label("PolarStereographic"), {sticky}),
      Refusal(sticky, "the directory [" + sticky + "] may be written by any user (mode 1777)"));
  const std::string file = Plant("file", 0755, 0666);
  EXPECT_EQ(CreateError(Label("PolarStereographic"), {file}),
            Refusal(file, "the file may be written by any user (mode 0666)"));

  // A symlink in a trusted directory to a plug-in in an open one.
  const std::string target = Plant("target", 0777);
  const std::filesystem::path link = root / "link";
  std::filesystem::create_directory(link);
  std::filesystem::create_symlink(target + "/libPolarStereographic.so",
                                  link / "libPolarStereographic.so");
  EXPECT_EQ(CreateError(Label("PolarStereographic"), {link.string()}),
            Refusal(link.string(),
                    "the directory [" + target + "] may be written by any user (mode 0777)"));

  // A symlink in a trusted directory to a link in an open one, which names a plug-in in a
  // trusted directory: whoever may write the open one may point that link elsewhere.
  const std::string trusted = Plant("trusted", 0755);
  const std::filesystem::path middle = root / "middle";
  std::filesystem::create_directory(middle);
  std::filesystem::create_symlink(trusted + "/libPolarStereographic.so", middle / "hop.so");
  ASSERT_EQ(chmod(middle.c_str(), 0777), 0);
  const std::filesystem::path chain = root / "chain";
  std::filesystem::create_directory(chain);
  std::filesystem::create_symlink(middle / "hop.so", chain / "libPolarStereographic.so");
  EXPECT_EQ(CreateError(Label("PolarStereographic"), {chain.string()}),
            Refusal(chain.string(), "the directory [" + middle.string() +
                                        "] may be written by any user (mode 0777)"));
}

TEST_F(PluginTrustTest, GroupWritableOnlyForTheOwnersPrivateGroup) {
  // The Debian convention for a user private group: the account's group,
  // named after the user, with no listed members. Under umask 002 a build
  // tree's directories are group-writable by it.
  const struct passwd *me = getpwuid(geteuid());
  const struct group *mine = me ? getgrgid(me->pw_gid) : nullptr;
  if (mine == nullptr || std::string(mine->gr_name) != me->pw_name || mine->gr_mem[0] != nullptr)
    GTEST_SKIP() << "the user's group is not a private group";
  const std::string privateGroup = Plant("private", 0775, 0664, -1, me->pw_gid);
  EXPECT_EQ(CreateError(Label("PolarStereographic"), {privateGroup}), "(no error)");

  const struct group *shared = getgrnam("nogroup");
  if (geteuid() != 0 || shared == nullptr)
    GTEST_SKIP() << "giving a directory to another group needs root and the group nogroup";
  const std::string other = Plant("shared", 0775, 0644, -1, shared->gr_gid);
  EXPECT_EQ(CreateError(Label("PolarStereographic"), {other}),
            Refusal(other, "the directory [" + other +
                               "] may be written by the members of group [nogroup] (gid " +
                               std::to_string(shared->gr_gid) +
                               ") (mode 0775), which is not its owner's private group"));
}

TEST_F(PluginTrustTest, AFileOrDirectoryOfAnotherUserIsRefused) {
  const struct passwd *nobody = getpwnam("nobody");
  if (geteuid() != 0 || nobody == nullptr)
    GTEST_SKIP() << "giving a file to another user needs root and the user nobody";
  const std::string owned = "user [nobody] (uid " + std::to_string(nobody->pw_uid) +
                            "), neither root nor the user running this program (uid 0)";
  const std::string file = Plant("file", 0755, 0644, -1, -1, nobody->pw_uid);
  EXPECT_EQ(CreateError(Label("PolarStereographic"), {file}),
            Refusal(file, "the file is owned by " + owned));
  const std::string dir = Plant("dir", 0755, 0644, nobody->pw_uid);
  EXPECT_EQ(CreateError(Label("PolarStereographic"), {dir}),
            Refusal(dir, "the directory [" + dir + "] is owned by " + owned));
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
