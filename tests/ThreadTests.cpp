// Several threads at once, each with its own objects made through the loader:
// the loader's lock and the per-thread error objects are exercised, and every
// thread must see exactly the results a single thread sees.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "ProjectionFactory.h"
#include "PvlReader.h"
#include "TestLabels.h"
#include "vException.h"

namespace {

struct Results {
  double sum = 0.0;
  int constructionErrors = 0;
  int conversionErrors = 0;
  double range[4] = {0, 0, 0, 0};
  int mappingKeywords = 0;

  bool operator==(const Results &o) const {
    return sum == o.sum && constructionErrors == o.constructionErrors &&
           conversionErrors == o.conversionErrors && range[0] == o.range[0] &&
           range[1] == o.range[1] && range[2] == o.range[2] && range[3] == o.range[3] &&
           mappingKeywords == o.mappingKeywords;
  }
};

Results Work() {
  using VarnTest::With;
  Results r;
  const char *centers[] = {"71", "-71", "90", "-90", "0", "nonsense"};
  for (int round = 0; round < 12; ++round) {
    const char *center = centers[round % 6];
    Varn::Pvl label = VarnTest::MakeLabel(
        With(VarnTest::EarthNorth(),
             {{"CenterLatitude", center},
              {"LatitudeType", round % 2 ? "Planetocentric" : "Planetographic"}}));
    std::unique_ptr<Varn::Projection> p;
    try {
      p = Varn::ProjectionFactory::Create(label, false);
    } catch (const Varn::vException &e) {
      // The error carries its own cause, not another thread's.
      EXPECT_EQ(e.Chain().size(), 2u);
      EXPECT_EQ(e.Text(), "Invalid label group [Mapping]");
      ++r.constructionErrors;
      continue;
    }
    const double sign = p->TrueScaleLatitude() < 0 ? -1 : 1;
    for (int i = 0; i < 2000; ++i) {
      p->SetGround(sign * (60.0 + i * 0.015), i * 0.18);
      r.sum += p->XCoord() + p->YCoord();
      p->SetCoordinate(p->XCoord(), p->YCoord());
      r.sum += p->Latitude() + p->Longitude();
    }
    EXPECT_TRUE(p->XYRange(r.range[0], r.range[1], r.range[2], r.range[3]));
    r.mappingKeywords += p->Mapping().Keywords();
  }
  return r;
}

}  // namespace

TEST(ThreadTest, ThreadsWithTheirOwnObjectsSeeWhatOneThreadSees) {
  const unsigned count = std::max(4u, std::min(8u, std::thread::hardware_concurrency()));
  std::vector<Results> results(count);
  std::vector<std::thread> threads;
  // All threads start together, so that their first load of the plug-in and
  // their first errors overlap.
  std::atomic<unsigned> ready{0};
  for (unsigned i = 0; i < count; ++i) {
    threads.emplace_back([&results, &ready, count, i] {
      ++ready;
      while (ready.load() < count)
        std::this_thread::yield();
      results[i] = Work();
    });
  }
  for (std::thread &t : threads)
    t.join();
  // Then one thread alone.
  const Results expected = Work();
  EXPECT_EQ(expected.constructionErrors, 4);
  for (const Results &r : results)
    EXPECT_TRUE(r == expected);
}
