// Batch calls over threads: the host's pool (ParallelForward, ParallelInverse)
// on N threads against the machine's own ceiling for N, that is N copies of
// the single-thread batch call run side by side on the same inputs, each
// into outputs of its own (each copy then runs as fast as the shared memory
// system and the other copies let it). Items are points; the ceiling's
// items/s is the sum of the copies' own rates (points over the time each
// copy takes), so that a copy slowed by other work on its core counts for
// what it did, not for the pace of all.
//   args: points, N, direction (0 Earth forward, 1 Mars planetocentric
//   positive-west inverse)
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "BatchPool.h"
#include "ProjectionFactory.h"
#include "PvlReader.h"

namespace {

std::unique_ptr<Varn::Projection> Make(bool mars) {
  std::string text = mars ? "Group = Mapping\n"
                            "  ProjectionName = PolarStereographic\n"
                            "  EquatorialRadius = 3396190.0\n"
                            "  PolarRadius = 3376200.0\n"
                            "  LatitudeType = Planetocentric\n"
                            "  LongitudeDirection = PositiveWest\n"
                          : "Group = Mapping\n"
                            "  ProjectionName = PolarStereographic\n"
                            "  EquatorialRadius = 6378137.0\n"
                            "  PolarRadius = 6356752.314245179\n"
                            "  LatitudeType = Planetographic\n"
                            "  LongitudeDirection = PositiveEast\n";
  text +=
      "  LongitudeDomain = 180\n  MinimumLatitude = 60\n  MaximumLatitude = 90\n"
      "  MinimumLongitude = -180\n  MaximumLongitude = 180\n  CenterLongitude = 0\n"
      "  CenterLatitude = 71\nEnd_Group\nEnd\n";
  Varn::Pvl label = Varn::PvlReader::FromString(text);
  return Varn::ProjectionFactory::Create(label, false);
}

// The inputs of one direction: ground points, or their x and y.
struct Inputs {
  std::unique_ptr<Varn::Projection> projection;
  bool inverse;
  std::vector<double> a, b;
  Inputs(std::size_t n, bool inverseOnMars)
      : projection(Make(inverseOnMars)), inverse(inverseOnMars), a(n), b(n) {
    std::mt19937_64 random(42);
    std::uniform_real_distribution<double> la(60.0, 89.999), lo(-180.0, 180.0);
    for (std::size_t i = 0; i < n; ++i) {
      a[i] = la(random);
      b[i] = lo(random);
    }
    if (inverse)
      projection->Forward(n, a.data(), b.data(), a.data(), b.data());
  }
  std::size_t Call(std::size_t n, double *c, double *d, int threads) const {
    return inverse ? Varn::ParallelInverse(*projection, n, a.data(), b.data(), c, d, threads)
                   : Varn::ParallelForward(*projection, n, a.data(), b.data(), c, d, threads);
  }
};

void Pool(benchmark::State &state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const int threads = static_cast<int>(state.range(1));
  const Inputs in(n, state.range(2) != 0);
  std::vector<double> c(n), d(n);
  for (auto _ : state) {
    benchmark::DoNotOptimize(in.Call(n, c.data(), d.data(), threads));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * n));
}

void Ceiling(benchmark::State &state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const auto copies = static_cast<std::size_t>(state.range(1));
  const Inputs in(n, state.range(2) != 0);
  std::vector<std::vector<double>> c(copies, std::vector<double>(n)), d = c;
  using Clock = std::chrono::steady_clock;
  for (auto _ : state) {
    std::atomic<bool> go{false};
    std::vector<Clock::time_point> ends(copies);
    std::vector<std::thread> threads;
    for (std::size_t k = 0; k < copies; ++k) {
      threads.emplace_back([&, k] {
        while (!go.load(std::memory_order_acquire))
          std::this_thread::yield();
        benchmark::DoNotOptimize(in.Call(n, c[k].data(), d[k].data(), 1));
        ends[k] = Clock::now();
      });
    }
    const Clock::time_point start = Clock::now();
    go.store(true, std::memory_order_release);
    for (auto &t : threads)
      t.join();
    // The copies' rates added up: N n over the harmonic mean of their times.
    double rates = 0.0;
    for (const auto &e : ends)
      rates += 1.0 / std::chrono::duration<double>(e - start).count();
    state.SetIterationTime(static_cast<double>(copies) / rates);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * n * copies));
}

void Cases(benchmark::internal::Benchmark *b) {
  for (int64_t direction : {0, 1})
    for (int64_t n : {1000000, 10000000})
      for (int64_t threads = 1; threads <= 7; ++threads)
        b->Args({n, threads, direction});
  b->Unit(benchmark::kMillisecond);
}

BENCHMARK(Pool)->Apply(Cases)->UseRealTime();
BENCHMARK(Ceiling)->Apply(Cases)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
