// The per-point and batch operations allocate nothing: every operator new of
// this process is counted while an object made by the loader projects and inverts.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "ProjectionFactory.h"
#include "TestLabels.h"
#include "vException.h"

namespace {
std::atomic<long> allocations{0};
// When not negative: the number of allocations to let through before one fails.
std::atomic<long> failAfter{-1};
}  // namespace

void *operator new(std::size_t size) {
  ++allocations;
  if (failAfter.load() >= 0 && failAfter.fetch_sub(1) == 0)
    throw std::bad_alloc();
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

namespace {

// The projections both tests run over, made by the loader from changes to
// EarthNorth: a north and a south pole, and the other conventions. Built before
// any count starts.
std::vector<std::unique_ptr<Varn::Projection>> Projections() {
  const std::vector<VarnTest::Settings> changes = {
      VarnTest::Settings{}, VarnTest::Settings{{"CenterLatitude", "-90"}},
      VarnTest::Settings{{"LatitudeType", "Planetocentric"},
                         {"LongitudeDirection", "PositiveWest"},
                         {"LongitudeDomain", "180"}}};
  std::vector<std::unique_ptr<Varn::Projection>> projections;
  for (const VarnTest::Settings &change : changes) {
    Varn::Pvl label = VarnTest::MakeLabel(VarnTest::With(VarnTest::EarthNorth(), change));
    projections.push_back(Varn::ProjectionFactory::Create(label, false));
  }
  return projections;
}

}  // namespace

TEST(AllocationTest, SetGroundAndSetCoordinateAllocateNothing) {
  for (const auto &p : Projections()) {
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

TEST(AllocationTest, BatchCallsAllocateNothing) {
  for (const auto &p : Projections()) {
    const double sign = p->TrueScaleLatitude() < 0 ? -1 : 1;
    // Refused points among them (non-finite, beyond a pole, the origin), which
    // take the scalar loop on the vectorised path too.
    static double a[3001], b[3001];
    for (int i = 0; i < 3001; ++i) {
      a[i] = i % 97 == 0 ? 1e9 : sign * (60.0 + i * 0.01);
      b[i] = i % 89 == 0 ? NAN : i * 0.12;
    }
    const long before = allocations.load();
    EXPECT_GT(p->Forward(3001, a, b, a, b), 2900u);
    a[5] = b[5] = 0.0;
    EXPECT_GT(p->Inverse(3001, a, b, a, b), 2900u);
    EXPECT_EQ(allocations.load() - before, 0);
  }
}

TEST(AllocationTest, ExhaustedStorageDuringConstructionPassesThroughUnchanged) {
  // Defaults to add, so that the constructor's guarded region allocates.
  Varn::Pvl label = VarnTest::MakeLabel(VarnTest::With(
      VarnTest::EarthNorth(), {{"CenterLongitude", "<absent>"}, {"CenterLatitude", "<absent>"}}));
  Varn::ProjectionFactory::Create(label, true);  // the plug-in loaded once, beforehand
  int failures = 0;
  for (long n = 0;; ++n) {
    Varn::Pvl copy = VarnTest::MakeLabel(VarnTest::With(
        VarnTest::EarthNorth(), {{"CenterLongitude", "<absent>"}, {"CenterLatitude", "<absent>"}}));
    std::string caught;
    failAfter = n;
    try {
      Varn::ProjectionFactory::Create(copy, true);
    } catch (const std::bad_alloc &) {
      caught = "bad_alloc";
    } catch (const Varn::vException &e) {
      caught = std::string("vException: ") + e.what();
    }
    failAfter = -1;
    if (caught.empty())
      break;  // n allocations are all that construction takes
    ++failures;
    ASSERT_EQ(caught, "bad_alloc") << "allocation " << n << " failed";
  }
  // Every allocation of the construction was made to fail once, those of the
  // plug-in's guarded region (the defaults, the keyword lookups) among them.
  EXPECT_GT(failures, 10);
}
