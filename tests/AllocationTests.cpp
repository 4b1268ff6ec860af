// The per-point operations allocate nothing: every operator new of this
// process is counted while an object made by the loader projects and inverts.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "ProjectionFactory.h"
#include "TestLabels.h"

namespace {
std::atomic<long> allocations{0};
}

void *operator new(std::size_t size) {
  ++allocations;
  if (void *p = std::malloc(size ? size : 1))
    return p;
  throw std::bad_alloc();
}
void *operator new[](std::size_t size) {
  return operator new(size);
}
void operator delete(void *p) noexcept {
  std::free(p);
}
void operator delete[](void *p) noexcept {
  std::free(p);
}
void operator delete(void *p, std::size_t) noexcept {
  std::free(p);
}
void operator delete[](void *p, std::size_t) noexcept {
  std::free(p);
}

TEST(AllocationTest, SetGroundAndSetCoordinateAllocateNothing) {
  using VarnTest::With;
  for (const VarnTest::Settings &changes :
       {VarnTest::Settings{}, VarnTest::Settings{{"CenterLatitude", "-90"}},
        VarnTest::Settings{{"LatitudeType", "Planetocentric"},
                           {"LongitudeDirection", "PositiveWest"},
                           {"LongitudeDomain", "180"}}}) {
    Varn::Pvl label = VarnTest::MakeLabel(With(VarnTest::EarthNorth(), changes));
    auto p = Varn::ProjectionFactory::Create(label, false);
    const double sign = p->TrueScaleLatitude() < 0 ? -1 : 1;
    double sum = 0;
    const long before = allocations.load();
    for (int i = 0; i < 100000; ++i) {
      const double lat = sign * (60.0 + (i % 3000) * 0.01);
      const double lon = (i % 7200) * 0.05;
      p->SetGround(lat, lon);
      p->SetCoordinate(p->XCoord(), p->YCoord());
      sum += p->Latitude();
    }
    EXPECT_EQ(allocations.load() - before, 0);
    EXPECT_NE(sum, 0.0);
  }
}
