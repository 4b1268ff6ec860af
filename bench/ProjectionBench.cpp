// Per-point cost of the polar stereographic plug-in through the Projection
// interface of an object made by the loader, and (when built with PROJ) of
// PROJ's stere called per point with proj_trans on the same points.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "ProjectionFactory.h"
#include "PvlReader.h"

#ifdef VARN_BENCH_WITH_PROJ
#include <proj.h>
#endif

namespace {

// One body and pole to measure. The radii go into the label in metres and into PROJ's +a and +b.
// The sign of centerLatitude picks the hemisphere for the label's latitude range, the sample
// points and PROJ's lat_0.
struct Case {
  const char *name;
  double a, b;
  double centerLatitude;  // +-90: scale 1 at the pole
};

// Entry 0 is also what XYRange and Construction run on, and entry 4 what SetCoordinateThreads runs
// on, so reordering the table changes what those benchmarks measure without changing their names.
const Case kCases[] = {
    {"EarthNorth71", 6378137.0, 6356752.314245179, 71.0},
    {"EarthSouth71", 6378137.0, 6356752.314245179, -71.0},
    {"EarthNorthPole", 6378137.0, 6356752.314245179, 90.0},
    {"EarthSouthPole", 6378137.0, 6356752.314245179, -90.0},
    {"MarsNorth71", 3396190.0, 3376200.0, 71.0},
    {"MarsSouth71", 3396190.0, 3376200.0, -71.0},
    {"MarsNorthPole", 3396190.0, 3376200.0, 90.0},
    {"MarsSouthPole", 3396190.0, 3376200.0, -90.0},
};

std::string LabelText(const Case &c) {
  const bool south = c.centerLatitude < 0;
  char text[1024];
  // %.17g gives enough digits for each double to read back to the same bits, so the plug-in works
  // on the radii and latitude of the case itself. The latitude range, 60 to 90 or -90 to -60,
  // covers the points MakePoints draws.
  std::snprintf(text, sizeof text,
                "Group = Mapping\n"
                "  ProjectionName = PolarStereographic\n"
                "  EquatorialRadius = %.17g <meters>\n"
                "  PolarRadius = %.17g <meters>\n"
                "  LatitudeType = Planetographic\n"
                "  LongitudeDirection = PositiveEast\n"
                "  LongitudeDomain = 180\n"
                "  MinimumLatitude = %s\n"
                "  MaximumLatitude = %s\n"
                "  MinimumLongitude = -180\n"
                "  MaximumLongitude = 180\n"
                "  CenterLongitude = 0\n"
                "  CenterLatitude = %.17g\n"
                "End_Group\nEnd\n",
                c.a, c.b, south ? "-90" : "60", south ? "-60" : "90", c.centerLatitude);
  return text;
}

// Builds a new object on each call, so a benchmark never works on the projection that MakePoints
// used or that another thread drives.
std::unique_ptr<Varn::Projection> Make(const Case &c) {
  Varn::Pvl label = Varn::PvlReader::FromString(LabelText(c));
  return Varn::ProjectionFactory::Create(label, false);
}

// The same points for every benchmark of a case: latitudes 60 to 90 degrees
// into the projection's hemisphere, all longitudes; and their x, y.
struct Points {
  std::vector<double> lat, lon, x, y;
};

Points MakePoints(const Case &c) {
  // Must stay a power of two: EachPoint wraps its index with size - 1 as a bit mask. With 4096,
  // (4095 + 1) & 4095 is 0; another count would leave points out.
  constexpr size_t kCount = 4096;
  // The fixed seed gives the same sequence on each call, which makes the timings of the plug-in
  // and of PROJ comparable.
  std::mt19937_64 random(42);
  std::uniform_real_distribution<double> lat(60.0, 89.999), lon(-180.0, 180.0);
  const double sign = c.centerLatitude < 0 ? -1.0 : 1.0;
  Points p;
  auto projection = Make(c);
  for (size_t i = 0; i < kCount; ++i) {
    p.lat.push_back(sign * lat(random));
    p.lon.push_back(lon(random));
    // The plug-in's own forward result supplies x and y, so both inverse benchmarks start from
    // coordinates that belong to real ground points.
    projection->SetGround(p.lat.back(), p.lon.back());
    p.x.push_back(projection->XCoord());
    p.y.push_back(projection->YCoord());
  }
  return p;
}

// Runs `one` on the points in turn, one point an iteration.
template <typename OnePoint>
void EachPoint(benchmark::State &state, const Points &points, OnePoint one) {
  size_t i = 0;
  for (auto _ : state) {
    one(i);
    // Wraps with a mask rather than a division, to keep the loop's own cost small beside the call
    // being timed.
    i = (i + 1) & (points.lat.size() - 1);
  }
  state.SetItemsProcessed(state.iterations());
}

void SetGround(benchmark::State &state, const Case &c) {
  // The object and the points are made before the loop over state starts the timer, so neither is
  // counted.
  auto projection = Make(c);
  const Points points = MakePoints(c);
  EachPoint(state, points, [&](size_t i) {
    projection->SetGround(points.lat[i], points.lon[i]);
    // Keeps the result in use, so that the compiler cannot drop the work that produced it.
    benchmark::DoNotOptimize(projection->XCoord());
  });
}

void SetCoordinate(benchmark::State &state, const Case &c) {
  auto projection = Make(c);
  const Points points = MakePoints(c);
  EachPoint(state, points, [&](size_t i) {
    projection->SetCoordinate(points.x[i], points.y[i]);
    benchmark::DoNotOptimize(projection->Latitude());
  });
}

#ifdef VARN_BENCH_WITH_PROJ
// lat_0 names only the pole, while lat_ts carries the latitude of true scale: -71 becomes
// "+lat_0=-90 +lat_ts=-71". The caller owns the result and must release it with proj_destroy.
PJ *MakeProj(const Case &c) {
  char definition[256];
  std::snprintf(definition, sizeof definition,
                "+proj=stere +lat_0=%d +lat_ts=%.17g +lon_0=0 +a=%.17g +b=%.17g",
                c.centerLatitude < 0 ? -90 : 90, c.centerLatitude, c.a, c.b);
  return proj_create(PJ_DEFAULT_CTX, definition);
}

void ProjForward(benchmark::State &state, const Case &c) {
  PJ *pj = MakeProj(c);
  const Points points = MakePoints(c);
  EachPoint(state, points, [&](size_t i) {
    // PROJ takes longitude first and in radians. The conversion is inside the timed call because
    // the points are held in degrees, as SetGround takes them.
    const PJ_COORD in = proj_coord(proj_torad(points.lon[i]), proj_torad(points.lat[i]), 0, 0);
    benchmark::DoNotOptimize(proj_trans(pj, PJ_FWD, in).xy.x);
  });
  proj_destroy(pj);
}

void ProjInverse(benchmark::State &state, const Case &c) {
  PJ *pj = MakeProj(c);
  const Points points = MakePoints(c);
  EachPoint(state, points, [&](size_t i) {
    const PJ_COORD in = proj_coord(points.x[i], points.y[i], 0, 0);
    benchmark::DoNotOptimize(proj_trans(pj, PJ_INV, in).lp.phi);
  });
  proj_destroy(pj);
}
#endif

void XYRange(benchmark::State &state) {
  auto projection = Make(kCases[0]);
  for (auto _ : state) {
    double minX, maxX, minY, maxY;
    benchmark::DoNotOptimize(projection->XYRange(minX, maxX, minY, maxY));
  }
}
BENCHMARK(XYRange);

void Construction(benchmark::State &state) {
  const Varn::Pvl label = Varn::PvlReader::FromString(LabelText(kCases[0]));
  for (auto _ : state) {
    // Create gets a fresh copy each time, so nothing it does to its label can reach the next
    // iteration. The time therefore includes the copy and the destruction of the object, but not
    // the parsing.
    Varn::Pvl copy = label;
    benchmark::DoNotOptimize(Varn::ProjectionFactory::Create(copy, false));
  }
}
BENCHMARK(Construction);

// Each thread drives its own object; objects share nothing, so throughput
// should grow with the threads.
void SetCoordinateThreads(benchmark::State &state) {
  // The library runs this body once in each thread, so Make and MakePoints run there too.
  SetCoordinate(state, kCases[4]);
}

// The initialiser runs before main, so these benchmarks are registered by the time BENCHMARK_MAIN
// looks for them. The value itself is not used.
const int kRegistered = [] {
  for (const Case &c : kCases) {
    benchmark::RegisterBenchmark((std::string("SetGround/") + c.name).c_str(), SetGround, c);
#ifdef VARN_BENCH_WITH_PROJ
    benchmark::RegisterBenchmark((std::string("ProjForward/") + c.name).c_str(), ProjForward, c);
#endif
    benchmark::RegisterBenchmark((std::string("SetCoordinate/") + c.name).c_str(), SetCoordinate,
                                 c);
#ifdef VARN_BENCH_WITH_PROJ
    benchmark::RegisterBenchmark((std::string("ProjInverse/") + c.name).c_str(), ProjInverse, c);
#endif
  }
  // hardware_concurrency may return 0 when the count is unknown; the range then is 1 to 1.
  // Otherwise it doubles up to the core count: 12 cores give 1, 2, 4, 8 and 12 threads. Real time
  // is used because CPU time adds up over threads and would hide the gain.
  const int cores = static_cast<int>(std::thread::hardware_concurrency());
  benchmark::RegisterBenchmark("SetCoordinateThreads", SetCoordinateThreads)
      ->ThreadRange(1, cores > 1 ? cores : 1)
      ->UseRealTime();
  return 0;
}();

}  // namespace

BENCHMARK_MAIN();
