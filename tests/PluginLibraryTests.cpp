// The built plug-in as a host loads it: dlopen, the one exported factory.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <memory>

#include "Projection.h"
#include "TestLabels.h"

namespace {
using Factory = Varn::Projection *(*)(Varn::Pvl &, bool);
}

TEST(PluginLibraryTest, LoadsAndMakesAnObjectThroughTheFactory) {
  void *handle = dlopen(VARN_PLUGIN_FILE, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << dlerror();
  auto factory = reinterpret_cast<Factory>(dlsym(handle, "PolarStereographicPlugin"));
  ASSERT_NE(factory, nullptr) << dlerror();

  Varn::Pvl label = VarnTest::MakeLabel(VarnTest::EarthNorth());
  std::unique_ptr<Varn::Projection> p(factory(label, false));
  ASSERT_TRUE(p);
  EXPECT_EQ(p->Name(), "PolarStereographic");
  EXPECT_EQ(p->Version(), "1.0");
  EXPECT_NEAR(p->TrueScaleLatitude(), 71.0, 1e-12);

  // Nothing else is reachable by name: not the class's members, not its typeinfo.
  for (const char *hidden :
       {"_ZN4Varn18PolarStereographicC1ERNS_3PvlEb", "_ZN4Varn18PolarStereographic9SetGroundEdd",
        "_ZTIN4Varn18PolarStereographicE"}) {
    EXPECT_EQ(dlsym(handle, hidden), nullptr) << hidden;
  }
}
