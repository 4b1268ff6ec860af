// The plug-in loader against a file put in the plug-in's place after the
// loader has checked it and before it loads it. This program defines dlopen,
// which the host library's calls reach first: armed, it renames another
// library over the plug-in's name, then calls the system's dlopen.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "ProjectionFactory.h"
#include "PvlReader.h"
#include "TestLabels.h"
#include "vException.h"

namespace {

struct Swap {
  std::string from, to;             // renamed from `from` over `to` at the next dlopen
  std::vector<std::string> loaded;  // the names dlopen was called with
};

Swap &Armed() {
  static Swap swap;
  return swap;
}

}  // namespace

extern "C" void *dlopen(const char *file, int mode) {
  using Open = void *(*)(const char *, int);
  static const Open system = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "dlopen"));
  Swap &swap = Armed();
  if (!swap.from.empty()) {
    std::rename(swap.from.c_str(), swap.to.c_str());
    swap.from.clear();
  }
  if (file != nullptr)
    swap.loaded.emplace_back(file);
  return system(file, mode);
}

namespace {

namespace fs = std::filesystem;

struct Inode {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const Inode &o) const { return device == o.device && inode == o.inode; }
};

Inode InodeOf(const std::string &path) {
  struct stat st {};
  EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
  return {st.st_dev, st.st_ino};
}

class LoaderSwapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/varn_swap_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root = pattern;
  }
  void TearDown() override {
    Armed() = Swap();
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  static std::string Create(const fs::path &dir) {
    Varn::Pvl label = Varn::PvlReader::FromString(
        VarnTest::LabelText(VarnTest::SettingsOf(VarnTest::ExampleFile("mars-north.map"))));
    try {
      auto made = Varn::ProjectionFactory::Create(label, false, {dir.string()});
      return made->Name();
    } catch (const Varn::vException &e) {
      return e.what();
    }
  }
  fs::path root;
};

const std::string kPlugin = "libPolarStereographic.so";

fs::path Installed(const std::string &file) {
  return fs::path(Varn::ProjectionFactory::InstalledPluginDirectory()) / file;
}

// Each library put over the checked plug-in: loaded by its name, the first
// would fail for want of the entry point, the second would run though the
// loader refuses a file any user may write, the third is not a library.
TEST_F(LoaderSwapTest, TheFileLoadedIsTheFileChecked) {
  struct Case {
    const char *what;
    fs::path source;
    fs::perms mode;
  };
  const Case cases[] = {
      {"a library without the entry point", fs::path(VARN_FIXTURE_DIR) / "libNoEntry.so",
       fs::perms(0644)},
      {"a plug-in any user may write", Installed(kPlugin), fs::perms(0666)},
      {"a text file", fs::path(), fs::perms(0644)},
  };
  int n = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // A directory of its own each time: a file loaded stays loaded under its name.
    const fs::path dir = root / ("plugins" + std::to_string(++n));
    fs::create_directory(dir);
    const std::string plugin = (dir / kPlugin).string();
    fs::copy_file(Installed(kPlugin), plugin);
    const fs::path other = root / ("other" + std::to_string(n));
    if (c.source.empty()) {
      FILE *f = std::fopen(other.c_str(), "w");
      ASSERT_NE(f, nullptr);
      std::fputs("not a library\n", f);
      std::fclose(f);
    } else {
      fs::copy_file(c.source, other);
    }
    fs::permissions(other, c.mode);
    const Inode checked = InodeOf(plugin);
    Armed() = Swap{other.string(), plugin, {}};
    const std::string made = Create(dir);
    EXPECT_TRUE(Armed().from.empty()) << "dlopen was not called";
    EXPECT_EQ(made, "PolarStereographic");
    // The swap took place, and what dlopen was given is the file checked.
    EXPECT_FALSE(InodeOf(plugin) == checked);
    ASSERT_EQ(Armed().loaded.size(), 1u);
    EXPECT_TRUE(InodeOf(Armed().loaded[0]) == checked) << Armed().loaded[0];
  }
}

}  // namespace
