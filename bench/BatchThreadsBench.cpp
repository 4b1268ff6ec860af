// Batch calls over threads: the host's pool (ParallelForward, ParallelInverse)
// on N threads against the machine's own ceiling for N, that is N copies of
// the single-thread batch call run side by side on the same inputs, each
// into outputs of its own (each copy then runs as fast as the shared memory
// system and the other copies let it).
//
// Each iteration makes one pool call and then one round of the N copies, so
// that both sides meet the same state of the machine (on a virtual machine
// whose cores the host takes away now and then, that state changes by the
// second); the counters give each side's best over the iterations:
//   pool_rate     points/s of the pool's fastest call (n over its time);
//   ceiling_rate  points/s of the best round of copies, the copies' own
//                 rates added up (n over the time each copy took), so that
//                 a copy slowed by other work on its core counts for what it
//                 did, not for the pace of all.
//   pool_first_rate  the same over the first call of each turn, made after
//                 the pool's threads sat idle through the round of copies
//                 (and so paying for their waking up).
// A turn is kCallsInTurn rounds of copies and then kCallsInTurn pool calls,
// one after another as a program that makes batch calls in a loop makes
// them (so that each side's best call finds the caches as warm as the
// other's). The
// iteration time is the mean of a turn's pool calls.
//   args: points, N, direction (0 Earth forward, 1 Mars planetocentric
//   positive-west inverse)
#include <benchmark/benchmark.h>

#include <algorithm>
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

constexpr std::size_t kMostPoints = 10000000;
constexpr int kMostThreads = 7;
constexpr int kCallsInTurn = 3;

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

// The inputs of one direction (ground points, or their x and y), made once
// for the most points; a case takes the first n.
struct Inputs {
  std::unique_ptr<Varn::Projection> projection;
  bool inverse;
  std::vector<double> a, b;
  explicit Inputs(bool inverseOnMars)
      : projection(Make(inverseOnMars)), inverse(inverseOnMars), a(kMostPoints), b(kMostPoints) {
    std::mt19937_64 random(42);
    std::uniform_real_distribution<double> la(60.0, 89.999), lo(-180.0, 180.0);
    for (std::size_t i = 0; i < kMostPoints; ++i) {
      a[i] = la(random);
      b[i] = lo(random);
    }
    if (inverse)
      projection->Forward(kMostPoints, a.data(), b.data(), a.data(), b.data());
  }
  std::size_t Call(std::size_t n, double *c, double *d, int threads) const {
    return inverse ? Varn::ParallelInverse(*projection, n, a.data(), b.data(), c, d, threads)
                   : Varn::ParallelForward(*projection, n, a.data(), b.data(), c, d, threads);
  }
};

const Inputs &InputsOf(bool inverse) {
  static const Inputs forward(false), backward(true);
  return inverse ? backward : forward;
}

// Outputs for the pool and for each copy, written once before any timing
// (so that no side pays for the first touch of its pages).
std::vector<double> &Output(int copy, int which) {
  static std::vector<std::vector<double>> outputs = [] {
    std::vector<std::vector<double>> made(2 * (kMostThreads + 1));
    for (auto &o : made)
      o.assign(kMostPoints, 0.0);
    return made;
  }();
  return outputs[static_cast<std::size_t>(2 * copy + which)];
}

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

// One round of `copies` single-thread calls side by side: their rates added up, points/s.
double CeilingRound(const Inputs &in, std::size_t n, int copies) {
  std::atomic<bool> go{false};
  std::vector<Clock::time_point> ends(static_cast<std::size_t>(copies));
  std::vector<std::thread> threads;
  for (int k = 0; k < copies; ++k) {
    threads.emplace_back([&, k] {
      while (!go.load(std::memory_order_acquire))
        std::this_thread::yield();
      benchmark::DoNotOptimize(in.Call(n, Output(k + 1, 0).data(), Output(k + 1, 1).data(), 1));
      ends[static_cast<std::size_t>(k)] = Clock::now();
    });
  }
  const Clock::time_point start = Clock::now();
  go.store(true, std::memory_order_release);
  for (auto &t : threads)
    t.join();
  double rates = 0.0;
  for (const auto &e : ends)
    rates += static_cast<double>(n) / Seconds(start, e);
  return rates;
}

void SideBySide(benchmark::State &state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const int threads = static_cast<int>(state.range(1));
  const Inputs &in = InputsOf(state.range(2) != 0);
  double *c = Output(0, 0).data(), *d = Output(0, 1).data();
  double bestPool = 0.0, bestFirst = 0.0, bestCeiling = 0.0, seconds = 0.0;
  for (auto _ : state) {
    for (int round = 0; round < kCallsInTurn; ++round)
      bestCeiling = std::max(bestCeiling, CeilingRound(in, n, threads));
    for (int call = 0; call < kCallsInTurn; ++call) {
      const Clock::time_point start = Clock::now();
      benchmark::DoNotOptimize(in.Call(n, c, d, threads));
      benchmark::ClobberMemory();
      const double took = Seconds(start, Clock::now());
      const double rate = static_cast<double>(n) / took;
      seconds += took;
      bestPool = std::max(bestPool, rate);
      if (call == 0)
        bestFirst = std::max(bestFirst, rate);
    }
    state.SetIterationTime(seconds / kCallsInTurn);
    seconds = 0.0;
  }
  state.counters["pool_rate"] = bestPool;
  state.counters["pool_first_rate"] = bestFirst;
  state.counters["ceiling_rate"] = bestCeiling;
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * n));
}

template <int64_t Points>
void Cases(benchmark::internal::Benchmark *b) {
  for (int64_t direction : {0, 1})
    for (int64_t threads = 1; threads <= kMostThreads; ++threads)
      b->Args({Points, threads, direction});
  b->Unit(benchmark::kMillisecond)->UseManualTime();
}

// Turns fixed by the point count (some seconds a case), so that each side's best is
// over as many tries whatever the machine's state.
BENCHMARK(SideBySide)->Apply(Cases<1000000>)->Iterations(20);
BENCHMARK(SideBySide)->Apply(Cases<10000000>)->Iterations(4);

}  // namespace

BENCHMARK_MAIN();
