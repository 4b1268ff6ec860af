// Batch cost per point: the plug-in's Forward and Inverse over arrays,
// against its per-point virtual calls on the same arrays, against PROJ's
// proj_trans_generic (when built with PROJ), against the call floor (the
// fewest SLEEF calls a point needs, CallFloor.h) and against the memory
// floor, a loop that reads two doubles and writes two a point. Each
// benchmark reports items per second, an item being one point.
// state.range(1) chooses the label: 0 the Earth, 1 the Earth with
// planetocentric latitudes, 2 Mars with planetocentric latitudes and
// positive-west longitudes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "CallFloor.h"
#include "ProjectionFactory.h"
#include "PvlReader.h"

#ifdef VARN_BENCH_WITH_PROJ
#include <proj.h>
#endif

namespace {

// A north polar Earth map with true scale at 71 degrees.
const char *const kLabel =
    "Group = Mapping\n"
    "  ProjectionName = PolarStereographic\n"
    "  EquatorialRadius = 6378137.0 <meters>\n"
    "  PolarRadius = 6356752.314245179 <meters>\n"
    "  LatitudeType = Planetographic\n"
    "  LongitudeDirection = PositiveEast\n"
    "  LongitudeDomain = 180\n"
    "  MinimumLatitude = 60\n"
    "  MaximumLatitude = 90\n"
    "  MinimumLongitude = -180\n"
    "  MaximumLongitude = 180\n"
    "  CenterLongitude = 0\n"
    "  CenterLatitude = 71\n"
    "End_Group\nEnd\n";

enum Body { kEarth = 0, kEarthCentric = 1, kMarsCentricWest = 2 };

std::unique_ptr<Varn::Projection> Make(int64_t body = kEarth) {
  std::string text = kLabel;
  const auto replace = [&text](const std::string &from, const std::string &to) {
    text.replace(text.find(from), from.size(), to);
  };
  if (body != kEarth)
    replace("Planetographic", "Planetocentric");
  if (body == kMarsCentricWest) {
    replace("6378137.0", "3396190.0");
    replace("6356752.314245179", "3376200.0");
    replace("PositiveEast", "PositiveWest");
  }
  Varn::Pvl label = Varn::PvlReader::FromString(text);
  return Varn::ProjectionFactory::Create(label, false);
}

// n ground points (latitudes 60 to 90, all longitudes), their x and y, and
// room for the results.
struct Arrays {
  std::vector<double> lat, lon, x, y, out1, out2;
  explicit Arrays(std::size_t n, int64_t body = kEarth)
      : lat(n), lon(n), x(n), y(n), out1(n), out2(n) {
    std::mt19937_64 random(42);
    std::uniform_real_distribution<double> la(60.0, 89.999), lo(-180.0, 180.0);
    for (std::size_t i = 0; i < n; ++i) {
      lat[i] = la(random);
      lon[i] = lo(random);
    }
    Make(body)->Forward(n, lat.data(), lon.data(), x.data(), y.data());
  }
};

void Finish(benchmark::State &state, std::size_t n) {
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * n));
}

void PerPointForward(benchmark::State &state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  Arrays a(n, state.range(1));
  auto p = Make(state.range(1));
  for (auto _ : state) {
    for (std::size_t i = 0; i < n; ++i) {
      p->SetGround(a.lat[i], a.lon[i]);
      a.out1[i] = p->XCoord();
      a.out2[i] = p->YCoord();
    }
    benchmark::ClobberMemory();
  }
  Finish(state, n);
}

void BatchForward(benchmark::State &state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  Arrays a(n, state.range(1));
  auto p = Make(state.range(1));
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        p->Forward(n, a.lat.data(), a.lon.data(), a.out1.data(), a.out2.data()));
    benchmark::ClobberMemory();
  }
  Finish(state, n);
}

void PerPointInverse(benchmark::State &state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  Arrays a(n, state.range(1));
  auto p = Make(state.range(1));
  for (auto _ : state) {
    for (std::size_t i = 0; i < n; ++i) {
      p->SetCoordinate(a.x[i], a.y[i]);
      a.out1[i] = p->Latitude();
      a.out2[i] = p->Longitude();
    }
    benchmark::ClobberMemory();
  }
  Finish(state, n);
}

void BatchInverse(benchmark::State &state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  Arrays a(n, state.range(1));
  auto p = Make(state.range(1));
  for (auto _ : state) {
    benchmark::DoNotOptimize(p->Inverse(n, a.x.data(), a.y.data(), a.out1.data(), a.out2.data()));
    benchmark::ClobberMemory();
  }
  Finish(state, n);
}

// The call floor of the path the batch takes: state.range(1) as for the
// batch, the loop forward, planetocentric forward, inverse or planetocentric
// inverse (state.range(2): 0 to 3).
void CallFloor(benchmark::State &state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  Arrays a(n, state.range(1));
  const VarnBench::FloorLoops &floor = VarnBench::ActiveFloor();
  const VarnBench::FloorLoop loop = state.range(2) == 0   ? floor.forward
                                    : state.range(2) == 1 ? floor.centricForward
                                    : state.range(2) == 2 ? floor.inverse
                                                          : floor.centricInverse;
  const bool inverse = state.range(2) >= 2;
  for (auto _ : state) {
    loop(n, inverse ? a.x.data() : a.lat.data(), inverse ? a.y.data() : a.lon.data(), a.out1.data(),
         a.out2.data());
    benchmark::ClobberMemory();
  }
  state.SetLabel(floor.path);
  Finish(state, n);
}

// Read two doubles, write two: what no batch loop can beat.
void MemoryFloor(benchmark::State &state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  Arrays a(n);
  for (auto _ : state) {
    const double *lat = a.lat.data(), *lon = a.lon.data();
    double *x = a.out1.data(), *y = a.out2.data();
    for (std::size_t i = 0; i < n; ++i) {
      x[i] = lat[i] + lon[i];
      y[i] = lat[i] - lon[i];
    }
    benchmark::ClobberMemory();
  }
  Finish(state, n);
}

#ifdef VARN_BENCH_WITH_PROJ
// PROJ transforms in place, in radians: each iteration first copies the
// inputs into the result arrays (a cost at the memory floor, counted here).
void Proj(benchmark::State &state, PJ_DIRECTION direction) {
  const auto n = static_cast<std::size_t>(state.range(0));
  Arrays a(n);
  PJ *pj = proj_create(PJ_DEFAULT_CTX,
                       "+proj=stere +lat_0=90 +lat_ts=71 +lon_0=0 +a=6378137 +b=6356752.314245179");
  std::vector<double> in1(n), in2(n);
  for (std::size_t i = 0; i < n; ++i) {
    in1[i] = direction == PJ_FWD ? proj_torad(a.lon[i]) : a.x[i];
    in2[i] = direction == PJ_FWD ? proj_torad(a.lat[i]) : a.y[i];
  }
  for (auto _ : state) {
    std::memcpy(a.out1.data(), in1.data(), n * sizeof(double));
    std::memcpy(a.out2.data(), in2.data(), n * sizeof(double));
    benchmark::DoNotOptimize(proj_trans_generic(pj, direction, a.out1.data(), sizeof(double), n,
                                                a.out2.data(), sizeof(double), n, nullptr, 0, 0,
                                                nullptr, 0, 0));
    benchmark::ClobberMemory();
  }
  proj_destroy(pj);
  Finish(state, n);
}

void ProjForward(benchmark::State &state) {
  Proj(state, PJ_FWD);
}
void ProjInverse(benchmark::State &state) {
  Proj(state, PJ_INV);
}
#endif

// The fastest repetition beside the median: on a shared machine the others'
// work only ever adds time, so the least time is the steadiest estimate.
double Least(const std::vector<double> &v) {
  return *std::min_element(v.begin(), v.end());
}

void Sizes(benchmark::internal::Benchmark *b) {
  for (int64_t n : {1000, 100000, 1000000, 10000000})
    b->Args({n, 0});
  b->Unit(benchmark::kMicrosecond)->ComputeStatistics("least", Least);
}

BENCHMARK(MemoryFloor)->Apply(Sizes);
BENCHMARK(PerPointForward)->Apply(Sizes);
BENCHMARK(BatchForward)->Apply(Sizes);
// The call floors at each size: forward (third argument 0) and inverse (2).
void FloorSizes(benchmark::internal::Benchmark *b, int64_t loop) {
  for (int64_t n : {1000, 100000, 1000000, 10000000})
    b->Args({n, kEarth, loop});
  b->Unit(benchmark::kMicrosecond)->ComputeStatistics("least", Least);
}
BENCHMARK(CallFloor)->Name("CallFloorForward")->Apply([](benchmark::internal::Benchmark *b) {
  FloorSizes(b, 0);
});
BENCHMARK(PerPointInverse)->Apply(Sizes);
BENCHMARK(BatchInverse)->Apply(Sizes);
BENCHMARK(CallFloor)->Name("CallFloorInverse")->Apply([](benchmark::internal::Benchmark *b) {
  FloorSizes(b, 2);
});
// Planetocentric labels: the Earth's, and Mars positive west.
void CentricSizes(benchmark::internal::Benchmark *b) {
  for (int64_t body : {kEarthCentric, kMarsCentricWest})
    b->Args({1000000, body});
  b->Unit(benchmark::kMicrosecond)->ComputeStatistics("least", Least);
}
BENCHMARK(PerPointForward)->Name("PerPointForwardCentric")->Apply(CentricSizes);
BENCHMARK(BatchForward)->Name("BatchForwardCentric")->Apply(CentricSizes);
BENCHMARK(CallFloor)
    ->Name("CallFloorForwardCentric")
    ->Args({1000000, kMarsCentricWest, 1})
    ->Unit(benchmark::kMicrosecond)
    ->ComputeStatistics("least", Least);
BENCHMARK(PerPointInverse)->Name("PerPointInverseCentric")->Apply(CentricSizes);
BENCHMARK(BatchInverse)->Name("BatchInverseCentric")->Apply(CentricSizes);
BENCHMARK(CallFloor)
    ->Name("CallFloorInverseCentric")
    ->Args({1000000, kMarsCentricWest, 3})
    ->Unit(benchmark::kMicrosecond)
    ->ComputeStatistics("least", Least);
#ifdef VARN_BENCH_WITH_PROJ
BENCHMARK(ProjForward)->Apply(Sizes);
BENCHMARK(ProjInverse)->Apply(Sizes);
#endif

}  // namespace

BENCHMARK_MAIN();
