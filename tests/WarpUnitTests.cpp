// varnwarp's parts: the source grid's folding across the seam and the pole,
// the windows it reads, the kernels on functions they must reproduce, the
// output grid and the output values' rounding, clamping and nodata.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gdal.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "CreationOptions.h"
#include "GeoTiffOverviews.h"
#include "Grid.h"
#include "Kernels.h"
#include "LanczosWeights.h"
#include "ModeKernel.h"
#include "OutputCrs.h"
#include "PendingFiles.h"
#include "PixelMapping.h"
#include "PixelValues.h"
#include "SourceGrid.h"
#include "TestLabels.h"
#include "TileScheduler.h"
#include "WarpOptions.h"
#include "Window.h"

namespace {

using namespace varnwarp;

// A global 2-degree grid from -180 (columns) and 90 (rows): wraps and folds at both poles.
SourceGrid Global() {
  SourceGrid g;
  g.width = 180;
  g.height = 90;
  const double gt[6] = {-180.0, 2.0, 0.0, 90.0, 0.0, -2.0};
  std::copy(gt, gt + 6, g.gt);
  g.geographic = true;
  g.Classify();
  return g;
}

TEST(SourceGridTest, ClassifiesWrapAndPoles) {
  SourceGrid g = Global();
  EXPECT_TRUE(g.wraps && g.poleAtTop && g.poleAtBottom);
  g.height = 45;  // stops at the equator
  g.Classify();
  EXPECT_TRUE(g.wraps && g.poleAtTop && !g.poleAtBottom);
  g.width = 179;  // no longer round the globe
  g.Classify();
  EXPECT_FALSE(g.wraps || g.poleAtTop);
}

TEST(SourceGridTest, LocatesModulo360AndRefusesOutside) {
  const SourceGrid g = Global();
  double u = 0, v = 0;
  ASSERT_TRUE(g.Locate(181.0, 89.0, u, v));  // 181 E is -179: column 0's centre
  EXPECT_DOUBLE_EQ(u, 0.0);
  EXPECT_DOUBLE_EQ(v, 0.0);
  ASSERT_TRUE(g.Locate(-540.0 + 1.0, -89.0, u, v));
  EXPECT_DOUBLE_EQ(u, 0.0);
  EXPECT_DOUBLE_EQ(v, 89.0);
  EXPECT_FALSE(g.Locate(0.0, 90.5, u, v));
  EXPECT_FALSE(g.Locate(NAN, 0.0, u, v));
  SourceGrid part = g;  // 20 columns from 10 E
  part.width = 20;
  part.gt[0] = 10.0;
  part.Classify();
  EXPECT_TRUE(part.Locate(370.0 + 39.0, 0.0, u, v));
  EXPECT_DOUBLE_EQ(u, 19.0);
  EXPECT_FALSE(part.Locate(9.9, 0.0, u, v));
  EXPECT_FALSE(part.Locate(50.1, 0.0, u, v));
}

// A point PROJ's rounding puts just beyond an outer edge (up to kEdgeSlack of a pixel) is on
// the edge; one further out is off the raster: on a map's raster, on a latitude-longitude
// one short of the globe (a longitude a turn on too) and at the poles of a global one.
TEST(SourceGridTest, PutsAPointJustBeyondAnEdgeOnIt) {
  SourceGrid map;  // 80 x 80 pixels of 10 km about the origin
  map.width = map.height = 80;
  const double mapGt[6] = {-4.0e5, 1.0e4, 0.0, 4.0e5, 0.0, -1.0e4};
  std::copy(mapGt, mapGt + 6, map.gt);
  map.Classify();
  SourceGrid part = Global();  // 20 columns of 2 degrees from 10 E
  part.width = 20;
  part.gt[0] = 10.0;
  part.Classify();
  const SourceGrid global = Global();
  const double far = 5.0 * kEdgeSlack;
  struct Case {
    const char *name;
    const SourceGrid &grid;
    double x, y;
    bool on;
    double u, v;
  };
  const Case cases[] = {
      {"map, west", map, -4.0e5 - 1.0e-8, 0.0, true, -0.5, 39.5},
      {"map, east", map, 4.0e5 + 1.0e-8, 0.0, true, 79.5, 39.5},
      {"map, north", map, 0.0, 4.0e5 + 1.0e-8, true, 39.5, -0.5},
      {"map, south", map, 0.0, -4.0e5 - 1.0e-8, true, 39.5, 79.5},
      {"map, north-west corner", map, -4.0e5 - 1.0e-8, 4.0e5 + 1.0e-8, true, -0.5, -0.5},
      {"map, west beyond", map, -4.0e5 - far * 1.0e4, 0.0, false, NAN, NAN},
      {"map, south beyond", map, 0.0, -4.0e5 - far * 1.0e4, false, NAN, NAN},
      {"part, west", part, 10.0 - 2.0e-12, 0.0, true, -0.5, 44.5},
      {"part, west a turn on", part, 370.0 - 2.0e-12, 0.0, true, -0.5, 44.5},
      {"part, east", part, 50.0 + 2.0e-12, 0.0, true, 19.5, 44.5},
      {"part, west beyond", part, 10.0 - far * 2.0, 0.0, false, NAN, NAN},
      {"part, east beyond", part, 50.0 + far * 2.0, 0.0, false, NAN, NAN},
      {"global, north pole", global, 1.0, 90.0 + 2.0e-12, true, 90.0, -0.5},
      {"global, south pole", global, 1.0, -90.0 - 2.0e-12, true, 90.0, 89.5},
      {"global, beyond the north pole", global, 1.0, 90.0 + far * 2.0, false, NAN, NAN},
  };
  for (const Case &c : cases) {
    double u = 0.0, v = 0.0;
    EXPECT_EQ(c.grid.Locate(c.x, c.y, u, v), c.on) << c.name;
    if (c.on) {
      EXPECT_EQ(u, c.u) << c.name;
      EXPECT_EQ(v, c.v) << c.name;
    } else {
      EXPECT_TRUE(std::isnan(u) && std::isnan(v)) << c.name;
    }
  }
}

TEST(SourceGridTest, FoldsAcrossSeamAndPoles) {
  const SourceGrid g = Global();
  long long c = 0, r = 0;
  g.Fold(-1, 10, c, r);
  EXPECT_EQ(c, 179);
  EXPECT_EQ(r, 10);
  g.Fold(5, -1, c, r);  // beyond the north pole: row 0, half way round
  EXPECT_EQ(c, 95);
  EXPECT_EQ(r, 0);
  g.Fold(100, -2, c, r);
  EXPECT_EQ(c, 10);
  EXPECT_EQ(r, 1);
  g.Fold(0, 90, c, r);  // beyond the south pole
  EXPECT_EQ(c, 90);
  EXPECT_EQ(r, 89);
  SourceGrid part = g;
  part.width = 20;
  part.Classify();
  part.Fold(-3, -1, c, r);  // an edge of a partial grid takes the edge pixel
  EXPECT_EQ(c, 0);
  EXPECT_EQ(r, 0);
}

TEST(CoverageTest, WindowRunsTheShortWayRound) {
  const SourceGrid g = Global();
  Coverage coverage(g);
  coverage.Add(178, 181, 10, 11);  // across the seam
  Window w = coverage.Bounds();
  EXPECT_EQ(w.column0, 178);
  EXPECT_EQ(w.columns, 4);
  EXPECT_EQ(w.row0, 10);
  EXPECT_EQ(w.rows, 2);
  coverage.Add(20, 21, 12, 12);  // and a second patch: the smaller arc holds both
  w = coverage.Bounds();
  EXPECT_EQ(w.column0, 178);
  EXPECT_EQ(w.columns, 24);
  coverage.Clear();
  coverage.Add(3, 4, -2, 0);  // rows beyond the pole come back half way round
  w = coverage.Bounds();
  EXPECT_EQ(w.row0, 0);
  EXPECT_EQ(w.rows, 2);
  EXPECT_TRUE(w.column0 == 3 || w.column0 == 93);  // both arcs are 92 columns
  EXPECT_EQ(w.columns, 92);
}

// A window over the whole grid holding f(u, v) at the pixel centres, NaN where `hole`.
Window Filled(const SourceGrid &g, double (*f)(double, double)) {
  Window w;
  w.rows = g.height;
  w.columns = g.width;
  w.sourceWidth = g.width;
  w.bands = 1;
  for (long long r = 0; r < g.height; ++r)
    for (long long c = 0; c < g.width; ++c)
      w.data.push_back(f(static_cast<double>(c), static_cast<double>(r)));
  return w;
}

double Linear(double u, double v) {
  return 2.0 * u - 3.0 * v + 1.0;
}
double Quadratic(double u, double v) {
  return 0.01 * u * u - 0.02 * u * v + 0.03 * v * v + u;
}

TEST(KernelsTest, ReproduceWhatTheyMust) {
  const SourceGrid g = Global();
  const Window linear = Filled(g, Linear), quadratic = Filled(g, Quadratic);
  for (double u : {10.0, 10.25, 33.5, 77.9}) {
    for (double v : {10.0, 11.75, 40.5}) {
      double out = 0;
      SamplePoint(Method::Bilinear, g, linear, u, v, &out);
      EXPECT_NEAR(out, Linear(u, v), 1e-12);
      SamplePoint(Method::Cubic, g, quadratic, u, v, &out);
      EXPECT_NEAR(out, Quadratic(u, v), 1e-11);
      SamplePoint(Method::Nearest, g, linear, u, v, &out);
      EXPECT_EQ(out, Linear(std::floor(u + 0.5), std::floor(v + 0.5)));
    }
  }
}

// Many bands go band by band; each band's mean is the one it has alone, on a box narrower
// than a pixel whose widening rounds (widened twice, it would move by one ulp).
TEST(KernelsTest, AreaOfManyBandsIsEachBandAlone) {
  const SourceGrid g = Global();
  const Window one = Filled(g, Linear);
  Window many = one;
  many.bands = 65;
  many.data.clear();
  for (int b = 0; b < many.bands; ++b)
    many.data.insert(many.data.end(), one.data.begin(), one.data.end());
  const double u0 = 7.3230870199673, u1 = 7.970038945452911;
  double alone = 0.0;
  SampleArea(g, one, u0, u1, 20.2, 21.9, &alone);
  std::vector<double> out(65);
  SampleArea(g, many, u0, u1, 20.2, 21.9, out.data());
  for (double value : out)
    EXPECT_EQ(value, alone);
}

TEST(KernelsTest, NodataRenormalisesOrFallsBack) {
  const SourceGrid g = Global();
  Window w = Filled(g, [](double, double) { return 4.0; });
  w.data[static_cast<std::size_t>(20 * 180 + 30)] = NAN;  // pixel (30, 20)
  double out = 0;
  SamplePoint(Method::Bilinear, g, w, 30.4, 20.3, &out);
  EXPECT_DOUBLE_EQ(out, 4.0);
  SamplePoint(Method::Cubic, g, w, 31.5, 21.5, &out);  // touches it only in the outer ring
  EXPECT_DOUBLE_EQ(out, 4.0);
  SamplePoint(Method::Nearest, g, w, 30.4, 20.3, &out);
  EXPECT_TRUE(std::isnan(out));
  for (long long c : {30, 31})
    for (long long r : {20, 21})
      w.data[static_cast<std::size_t>(r * 180 + c)] = NAN;
  SamplePoint(Method::Bilinear, g, w, 30.4, 20.3, &out);
  EXPECT_TRUE(std::isnan(out));
  SampleArea(g, w, 29.0, 32.0, 19.0, 22.0, &out);  // the box's other pixels remain
  EXPECT_DOUBLE_EQ(out, 4.0);
}

// The output grid of the row tests: 180 x 180 pixels of 100 km about the north pole.
Grid PolarOutput() {
  Grid output;
  output.minX = -9.0e6;
  output.maxY = 9.0e6;
  output.pixelWidth = output.pixelHeight = 1.0e5;
  output.width = output.height = 180;
  return output;
}

// MapRow's ways of locating a row of points on a source that goes all the way round (four
// points a lane, two, one) give SourceGrid::Locate's values point by point, to the bit: on a
// source whose first edge is at 10 E (longitudes west of it a turn on) and whose rows stop
// at 40 N, for points on it, beyond its rows and off the map's valid region; rows of odd
// lengths, so that every way's tail is taken.
TEST(PixelMappingTest, RowsLocateAsPointByPoint) {
  const auto projection = VarnTest::MakeProjection(VarnTest::EarthNorth());
  const Grid output = PolarOutput();
  SourceGrid source;
  source.width = 720;
  source.height = 100;
  const double gt[6] = {10.0, 0.5, 0.0, 90.0, 0.0, -0.5};
  std::copy(gt, gt + 6, source.gt);
  source.geographic = true;
  source.Classify();
  ASSERT_TRUE(source.wraps);
  const PixelMapping mapping(*projection, PixelMapping::ToMap, output, source, InputConventions());
  int inside = 0, outside = 0;
  for (int j = 0; j < 180; j += 7) {
    for (std::size_t n : {1, 2, 3, 5, 37, 180}) {
      std::vector<double> u(n), v(n);
      mapping.MapRow(0.5, j + 0.5, n, u.data(), v.data());
      for (std::size_t k = 0; k < n; ++k) {
        double x = output.EdgeX(0.5 + static_cast<double>(k)), y = output.EdgeY(j + 0.5);
        double lat = 0.0, lon = 0.0, eu = 0.0, ev = 0.0;
        projection->Inverse(1, &x, &y, &lat, &lon);
        (source.Locate(lon, lat, eu, ev) ? inside : outside) += 1;
        EXPECT_EQ(std::memcmp(&u[k], &eu, sizeof eu), 0) << j << " " << n << " " << k;
        EXPECT_EQ(std::memcmp(&v[k], &ev, sizeof ev), 0) << j << " " << n << " " << k;
      }
    }
  }
  EXPECT_GT(inside, 1000);
  EXPECT_GT(outside, 1000);
}

// The same on a source whose last row edge one of the row's points lies just beyond (within
// kEdgeSlack of a pixel, where it is on the edge, or further, where it is off the source),
// that point taken at each place of the row, so that each way of locating it meets it.
TEST(PixelMappingTest, RowsPutAPointJustBeyondTheEdgeOnItAsPointByPoint) {
  const auto projection = VarnTest::MakeProjection(VarnTest::EarthNorth());
  const Grid output = PolarOutput();
  const std::size_t n = 23;
  const double j = 40.5;
  int onTheEdge = 0;
  for (std::size_t at = 0; at < n; ++at) {
    double x = output.EdgeX(0.5 + static_cast<double>(at)), y = output.EdgeY(j);
    double lat = 0.0, lon = 0.0;
    projection->Inverse(1, &x, &y, &lat, &lon);
    for (double beyond : {0.2 * kEdgeSlack, 0.9 * kEdgeSlack, 2.0 * kEdgeSlack}) {
      SourceGrid source;
      source.width = 720;
      source.height = 100;
      const double gt[6] = {10.0, 0.5, 0.0, 90.0, 0.0, (lat - 90.0) / (100.0 + beyond)};
      std::copy(gt, gt + 6, source.gt);
      source.geographic = true;
      source.Classify();
      ASSERT_TRUE(source.wraps);
      const PixelMapping mapping(*projection, PixelMapping::ToMap, output, source,
                                 InputConventions());
      std::vector<double> u(n), v(n);
      mapping.MapRow(0.5, j, n, u.data(), v.data());
      for (std::size_t k = 0; k < n; ++k) {
        double px = output.EdgeX(0.5 + static_cast<double>(k)), py = output.EdgeY(j);
        double plat = 0.0, plon = 0.0, eu = 0.0, ev = 0.0;
        projection->Inverse(1, &px, &py, &plat, &plon);
        const bool on = source.Locate(plon, plat, eu, ev);
        EXPECT_EQ(std::memcmp(&u[k], &eu, sizeof eu), 0) << at << " " << beyond << " " << k;
        EXPECT_EQ(std::memcmp(&v[k], &ev, sizeof ev), 0) << at << " " << beyond << " " << k;
        if (k == at) {
          EXPECT_EQ(on, beyond < kEdgeSlack) << at << " " << beyond;
          if (on && ev == 99.5)
            ++onTheEdge;
        }
      }
    }
  }
  EXPECT_EQ(onTheEdge, static_cast<int>(2 * n));
}

// The row-at-a-time kernels (points with taps inside the window, two at a time on one band)
// give SamplePoint's values to the bit, nodata's fallback included, on one band and two.
TEST(KernelsTest, RowsInsideTheWindowMatchPointByPoint) {
  const SourceGrid g = Global();
  Window w = Filled(g, [](double u, double v) { return std::sin(0.37 * u) * std::cos(0.21 * v); });
  for (std::size_t i = 0; i < w.data.size(); i += 37)
    w.data[i] = NAN;  // nodata scattered among the taps
  Window two = w;
  two.bands = 2;
  for (std::size_t i = 0; i < w.data.size(); ++i)
    two.data.push_back(w.data[i] * 3.0 - 1.0);
  std::vector<double> u, v;
  for (int k = 0; k < 301; ++k) {  // an odd count; a NaN point among them
    u.push_back(k == 150 ? NAN : 2.0 + 0.5717 * k);
    v.push_back(k == 150 ? NAN : 3.0 + 0.2339 * k);
  }
  for (const Window *window : {&w, &two}) {
    for (Method method : {Method::Bilinear, Method::Cubic, Method::Lanczos}) {
      const std::size_t n = u.size();
      std::vector<double> rows(n * static_cast<std::size_t>(window->bands), -7.0);
      SamplePointsInside(method, g, *window, u.data(), v.data(), n, rows.data(), n);
      for (std::size_t k = 0; k < n; ++k) {
        double expected[2] = {-7.0, -7.0};
        if (!std::isnan(u[k]))
          SamplePoint(method, g, *window, u[k], v[k], expected);
        for (int b = 0; b < window->bands; ++b) {
          const double got = rows[static_cast<std::size_t>(b) * n + k];
          EXPECT_EQ(std::memcmp(&got, &expected[b], sizeof got), 0)
              << MethodName(method) << " point " << k << " band " << b;
        }
      }
    }
  }
}

// Normalised Lanczos keeps a constant and the pixel values at the pixel centres exactly; on a
// slope its error is the weights' first moment times the slope, at most kLanczosFirstMoment
// per unit of slope on each axis; its largest, 0.0199777933 at 0.2277236 pixel past a centre,
// was found apart from the code by maximising the moment of sinc(x) sinc(x / 3) numerically.
TEST(KernelsTest, LanczosKeepsConstantsAndCentresAndBoundsTheSlopeError) {
  const SourceGrid g = Global();
  const Window constant = Filled(g, [](double, double) { return 4.0; });
  const Window linear = Filled(g, Linear);
  for (double u : {10.0, 10.25, 33.5, 77.9, 0.3, 179.6}) {  // the last two fold over the seam
    for (double v : {10.0, 11.75, 40.5, 0.2, 88.9}) {       // and the last folds over the pole
      double out = 0;
      SamplePoint(Method::Lanczos, g, constant, u, v, &out);
      EXPECT_NEAR(out, 4.0, 1e-14) << u << " " << v;
      if (u > 3 && u < 176 && v > 3 && v < 86) {
        SamplePoint(Method::Lanczos, g, linear, u, v, &out);
        EXPECT_LE(std::fabs(out - Linear(u, v)), (2.0 + 3.0) * kLanczosFirstMoment);
      }
    }
  }
  double out = 0;
  SamplePoint(Method::Lanczos, g, linear, 50.0, 20.0, &out);
  EXPECT_EQ(out, Linear(50.0, 20.0));
  SamplePoint(Method::Lanczos, g, linear, 50.0 + 0.2277236, 20.0, &out);
  EXPECT_NEAR(std::fabs(out - Linear(50.2277236, 20.0)), 2.0 * 0.0199777933, 1e-9);
  EXPECT_GE(kLanczosFirstMoment, 0.0199777933);
}

TEST(KernelsTest, LanczosFallsBackToBilinearNextToNodata) {
  const SourceGrid g = Global();
  Window w = Filled(g, Linear);
  w.data[static_cast<std::size_t>(20 * 180 + 30)] = NAN;  // pixel (30, 20), in the outer ring
  double lanczos = 0, bilinear = 0;
  SamplePoint(Method::Lanczos, g, w, 32.4, 22.3, &lanczos);
  SamplePoint(Method::Bilinear, g, w, 32.4, 22.3, &bilinear);
  EXPECT_EQ(lanczos, bilinear);
  EXPECT_NEAR(lanczos, Linear(32.4, 22.3), 1e-12);
}

// The weights against sinc(x) sinc(x / 3) worked out in long double from its definition and
// divided by their sum, over offsets across [0, 1) and at both ends (a point on a tap, and
// one an ulp short of the next tap, where x = t - 1 is a rounding's size); and a point's
// weights are the same to the bit whatever its place in a run and the run's length (the
// vector loops' lanes and their tail).
TEST(KernelsTest, LanczosWeightsAreTheNormalisedKernel) {
  const long double pi = 3.141592653589793238462643383279502884L;
  auto sinc = [&](long double x) { return x == 0.0L ? 1.0L : std::sin(pi * x) / (pi * x); };
  std::vector<double> offsets = {
      0.0, 1e-300, 1e-17, 1e-9, 0.2277236, 0.5, 0.75, std::nextafter(1.0, 0.0), 1.0 - 1e-12};
  for (int k = 1; k < 64; ++k)
    offsets.push_back(k / 64.0 + 1e-3);
  std::vector<double> w(6 * offsets.size());
  LanczosWeightsOf(offsets.data(), offsets.size(), w.data());
  for (std::size_t i = 0; i < offsets.size(); ++i) {
    const double t = offsets[i];
    long double exact[6], sum = 0.0L;
    for (int k = 0; k < 6; ++k) {
      const long double x = static_cast<long double>(t) + 2.0L - k;
      exact[k] = sinc(x) * sinc(x / 3.0L);
      sum += exact[k];
    }
    double total = 0.0;
    for (int k = 0; k < 6; ++k) {
      EXPECT_NEAR(w[6 * i + k], static_cast<double>(exact[k] / sum), 4e-16)
          << "t " << t << " tap " << k << " on " << LanczosWeightsPath();
      total += w[6 * i + k];
    }
    EXPECT_NEAR(total, 1.0, 4e-16) << t;
  }
  const char *simd = std::getenv("VARN_SIMD");
  if (simd != nullptr && std::string(simd) == "Off")  // as tests/CMakeLists.txt runs it
    EXPECT_STREQ(LanczosWeightsPath(), "scalar");
  if (simd != nullptr && std::string(simd) == "avx2")
    EXPECT_STRNE(LanczosWeightsPath(), "avx512");
  for (std::size_t n = 1; n <= 19; ++n) {
    for (std::size_t at = 0; at < n; ++at) {
      std::vector<double> run(n, 0.375), got(6 * n);
      run[at] = 0.8125 + 1e-3 * static_cast<double>(n);
      LanczosWeightsOf(run.data(), n, got.data());
      double alone[6];
      LanczosWeightsOf(&run[at], 1, alone);
      EXPECT_EQ(std::memcmp(alone, &got[6 * at], sizeof alone), 0) << n << " " << at;
    }
  }
}

// A point an ulp short of a pixel centre (t an ulp short of 1): the tap it almost lies on
// is x = t - 1 away, not the 0 that t + 2 - 3 rounds to, and takes nearly all the weight.
TEST(KernelsTest, LanczosAnUlpShortOfAPixelCentre) {
  const SourceGrid g = Global();
  const Window constant = Filled(g, [](double, double) { return 4.0; });
  const Window linear = Filled(g, Linear);
  for (double u : {std::nextafter(1.0, 0.0), std::nextafter(2.0, 0.0), std::nextafter(50.0, 0.0)}) {
    for (double v : {std::nextafter(2.0, 0.0), 20.5}) {
      double out = 0;
      SamplePoint(Method::Lanczos, g, constant, u, v, &out);
      EXPECT_NEAR(out, 4.0, 1e-14) << u << " " << v;
      if (u > 3) {
        SamplePoint(Method::Lanczos, g, linear, u, v, &out);
        EXPECT_NEAR(out, Linear(u, v), 3.0 * kLanczosFirstMoment) << u << " " << v;
      }
    }
  }
}

// A plain 6 x 4 grid (no latitude weighting) of categories, NaN for nodata.
Window Categories(const SourceGrid &g, const std::vector<double> &values) {
  Window w;
  w.rows = g.height;
  w.columns = g.width;
  w.sourceWidth = g.width;
  w.bands = 1;
  w.data = values;
  return w;
}

TEST(ModeTest, TakesTheValueCoveringMostOfTheFootprint) {
  SourceGrid g;
  g.width = 6;
  g.height = 4;
  g.Classify();
  const double n = NAN;
  const Window w = Categories(g, {1, 1, 2, 2, 2, 5,  //
                                  1, 3, 3, 2, n, 5,  //
                                  n, n, 3, 2, 2, 5,  //
                                  n, n, n, n, n, n});
  ModeKernel mode;
  struct Case {
    double u0, u1, v0, v1, expected;
  } cases[] = {
      {-0.5, 2.5, -0.5, 1.5, 1},  // 1 three times, 3 twice, 2 once
      {1.5, 4.5, -0.5, 2.5, 2},   // 2 six times, 3 twice, nodata left out
      {2.0, 4.5, -0.5, 2.5, 2},   // column 2 counts half
      {-0.5, 3.5, 0.5, 2.5, 3},   // 3 three times against 2 twice, 1 once; nodata left out
      {-0.5, 1.5, 0.5, 2.5, 1},   // 1 and 3 once each, nodata left out: the smaller
      {-0.5, 1.5, -0.5, 1.5, 1},  // 1 three times, 3 once
      {-0.5, 5.5, 2.5, 3.5, n},   // only nodata
      {4.6, 4.9, 1.6, 1.9, 5},    // within a pixel: widened to one about (4.75, 1.75), mostly 5
      {-0.5, 3.5, -0.5, 0.5, 1},  // 1 and 2 twice each: the smaller
      {2.5, 5.5, 0.0, 1.0, 2},    // half rows: 2 three halves, 5 two
  };
  for (const Case &c : cases) {
    double out = -1;
    mode.Sample(g, w, c.u0, c.u1, c.v0, c.v1, &out);
    if (std::isnan(c.expected))
      EXPECT_TRUE(std::isnan(out)) << c.u0 << " " << c.v0;
    else
      EXPECT_EQ(out, c.expected) << c.u0 << " " << c.u1 << " " << c.v0 << " " << c.v1;
  }
}

// Of values of equal weight, the one whose running weight reaches its whole first in the taps'
// order wins (gdalwarp's rule for equal counts), weights within kModeTie of each other being
// equal: directly up to 16 taps, sorted beyond (each case also with every tap twice in a row,
// up to 32 taps, which leaves the order of reaching as it is).
TEST(ModeTest, TiesGoToTheValueFirstAtItsWhole) {
  struct Case {
    std::vector<double> values, weights;  // weights empty: 1 each
    double expected;
  } cases[] = {
      {{5, 9, 9, 5}, {}, 9},                                      // 9 reaches 2 first
      {{9, 5, 5, 9}, {}, 5},                                      // whichever value
      {{5, 9, 5, 9}, {}, 5},                                      // not the smaller
      {{9, 9, 5, 5}, {}, 9},                                      // the first row
      {{1, 2, 3, 3, 2, 1, 1, 2, 3, 3, 2, 1, 4, 4, 4, 4}, {}, 3},  // four of each
      {{5, 9, 9, 5}, {1, 1 - 1e-12, 1, 1 + 1e-12}, 9},            // rounding: a tie
      {{5, 9, 9, 5}, {1, 1 - 1e-6, 1, 1}, 5},                     // heavier by 1e-6
      {{7, 5, 9, 9, 5}, {1e-13, 1, 1, 1, 1}, 9},                  // a sliver of 7 first
      {{5, 9, 9, 5, 5}, {1, 1, 1, 1, 1e-13}, 9},                  // a sliver of 5 last
  };
  ModeKernel mode;
  for (const Case &c : cases) {
    for (int copies : {1, 2}) {
      std::vector<std::pair<double, double>> pairs;  // each tap `copies` times in a row
      for (std::size_t i = 0; i < c.values.size(); ++i) {
        for (int copy = 0; copy < copies; ++copy)
          pairs.emplace_back(c.values[i], c.weights.empty() ? 1.0 : c.weights[i]);
      }
      Window w;
      w.rows = 1;
      w.columns = static_cast<long long>(pairs.size());
      w.sourceWidth = w.columns;
      w.bands = 1;
      std::vector<std::pair<std::size_t, double>> taps;
      for (std::size_t i = 0; i < pairs.size(); ++i) {
        w.data.push_back(pairs[i].first);
        taps.emplace_back(i, pairs[i].second);
      }
      double out = -1;
      mode.Sample(w, taps, &out);
      EXPECT_EQ(out, c.expected) << c.values.size() << " values, " << copies;
      if (pairs.size() <= 16)
        EXPECT_EQ(FewTapsMode(pairs.data(), pairs.size()), c.expected);
    }
  }
}

// On a latitude-longitude grid a pixel weighs its ground area: near the pole a row of two
// pixels of 1 loses to one pixel of 2 nearer the equator.
TEST(ModeTest, WeighsGroundArea) {
  const SourceGrid g = Global();
  Window w = Filled(g, [](double u, double v) { return v < 0.5 ? 1.0 : 3.0; });
  w.data[static_cast<std::size_t>(1 * 180 + 10)] = 2.0;  // row 1 (87 N), column 10
  double out = 0;
  ModeKernel mode;
  mode.Sample(g, w, 9.5, 11.5, -0.5, 0.5, &out);  // row 0 only
  EXPECT_EQ(out, 1.0);
  // Two pixels of 1 at 89 N (cos 0.0175 each), one of 2 and one of 3 at 87 N (cos 0.0523).
  mode.Sample(g, w, 9.5, 11.5, -0.5, 1.5, &out);
  EXPECT_EQ(out, 2.0);
}

TEST(PixelValuesTest, RoundsClampsAndKeepsDataOffNodata) {
  const PixelValues byte(GDT_Byte, 0.0);
  EXPECT_EQ(byte.Convert(2.5), 3.0);
  EXPECT_EQ(byte.Convert(2.49), 2.0);
  EXPECT_EQ(byte.Convert(300.0), 255.0);
  EXPECT_EQ(byte.Convert(-4.0), 1.0);  // clamped to 0, which is nodata
  EXPECT_EQ(byte.Convert(NAN), 0.0);
  const PixelValues top(GDT_Int16, 32767.0);
  EXPECT_EQ(top.Convert(-2.5), -3.0);
  EXPECT_EQ(top.Convert(1e9), 32766.0);
  const PixelValues real(GDT_Float32, NAN);
  EXPECT_TRUE(std::isnan(real.Convert(NAN)));
  EXPECT_EQ(real.Convert(1e300), 3.4028234663852886e38);
  EXPECT_TRUE(std::isinf(real.Convert(INFINITY)));
  std::string error;
  EXPECT_FALSE(PixelValues::CheckNodata(GDT_UInt16, -1.0, error));
  EXPECT_FALSE(PixelValues::CheckNodata(GDT_Float32, 0.1, error));
  EXPECT_TRUE(PixelValues::CheckNodata(GDT_Float32, 0.5, error));
}

// An output without a nodata value (-dstnodata None): NaN becomes the fill value, and data equal
// to it stays as it is, on the value-by-value and the two-at-a-time float paths alike.
TEST(PixelValuesTest, WithoutNodataDataEqualToTheFillStays) {
  const PixelValues byte(GDT_Byte, 0.0, false);
  EXPECT_EQ(byte.Convert(0.0), 0.0);
  EXPECT_EQ(byte.Convert(-4.0), 0.0);
  EXPECT_EQ(byte.Convert(NAN), 0.0);
  const PixelValues real(GDT_Float32, 7.0, false);
  const double in[3] = {7.0, NAN, 7.0};
  float out[3] = {};
  real.ConvertToFloat(in, out, 3);
  EXPECT_EQ(out[0], 7.0F);
  EXPECT_EQ(out[1], 7.0F);
  EXPECT_EQ(out[2], 7.0F);
}

// Store counts the data it moves off the nodata value (varnwarp names the count), on every
// type's path, the float path's pairs and its last odd value included; NaN is no data, and
// nothing moves without a declared nodata value.
TEST(PixelValuesTest, StoreCountsTheDataMovedOffNodata) {
  const double in[7] = {0.0, 0.4, 3.0, NAN, -0.3, 0.0, 0.0};  // 0.4 and -0.3 round to 0
  struct Case {
    int type;
    double nodata;
    bool declared;
    long long moved;
  };
  const Case cases[] = {
      {GDT_Byte, 0.0, true, 5},     {GDT_Int16, 0.0, true, 5},   {GDT_UInt16, 0.0, true, 5},
      {GDT_UInt32, 0.0, true, 5},   {GDT_Int32, 0.0, true, 5},   {GDT_Int32, 3.0, true, 1},
      {GDT_Float32, 0.0, true, 3},  {GDT_Float64, 0.0, true, 3}, {GDT_Byte, 0.0, false, 0},
      {GDT_Float32, 0.0, false, 0}, {GDT_Float32, NAN, true, 0}, {GDT_Float64, NAN, true, 0},
  };
  for (const Case &c : cases) {
    const PixelValues values(c.type, c.nodata, c.declared);
    double out[7];
    EXPECT_EQ(values.Store(in, out, 7), c.moved) << GDALGetDataTypeName(GDALDataType(c.type));
  }
}

// -r's names in any case, as gdalwarp compares them (-r NEAR, -r Bilinear); gdalwarp's other
// methods and near-misses refused with the list of names.
TEST(WarpOptionsTest, MethodNamesInAnyCase) {
  struct Case {
    const char *name;
    bool ok;
    Method method;
  };
  const Case cases[] = {
      {"nearest", true, Method::Nearest},   {"near", true, Method::Nearest},
      {"NEAR", true, Method::Nearest},      {"Nearest", true, Method::Nearest},
      {"Bilinear", true, Method::Bilinear}, {"CUBIC", true, Method::Cubic},
      {"Lanczos", true, Method::Lanczos},   {"AVERAGE", true, Method::Average},
      {"Mode", true, Method::Mode},         {"cubicspline", false, Method::Nearest},
      {"rms", false, Method::Nearest},      {"nea", false, Method::Nearest},
      {"nearest ", false, Method::Nearest}, {"", false, Method::Nearest},
  };
  for (const Case &c : cases) {
    WarpOptions options;
    std::string error;
    const bool ok =
        ParseWarpOptions({"-r", c.name, "in.tif", "out.tif", "--crs", "EPSG:3031"}, options, error);
    ASSERT_EQ(ok, c.ok) << "[" << c.name << "]: " << error;
    if (ok)
      EXPECT_EQ(options.method, c.method) << c.name;
    else
      EXPECT_EQ(error, std::string("-r takes nearest (or near), bilinear, cubic, lanczos, "
                                   "average or mode, not [") +
                           c.name + "]");
  }
}

// -srcnodata's and -dstnodata's values as gdalwarp writes them: one, a list in one argument
// (blanks or commas between), None; anything else refused naming the option.
TEST(WarpOptionsTest, NodataListsAndNone) {
  struct Case {
    const char *text;
    bool ok, none;
    std::vector<double> values;
  };
  const Case cases[] = {
      {"5", true, false, {5}},
      {"0 0 255", true, false, {0, 0, 255}},
      {"1,-2.5,nan", true, false, {1, -2.5, NAN}},
      {"None", true, true, {}},
      {"none", true, true, {}},
      {" 5", false, false, {}},
      {"1  2", false, false, {}},
      {"1 2 ", false, false, {}},
      {"0x10", false, false, {}},
      {"1 None", false, false, {}},
      {"", false, false, {}},
  };
  for (const Case &c : cases) {
    for (const char *option : {"-srcnodata", "-dstnodata"}) {
      WarpOptions options;
      std::string error;
      const bool ok = ParseWarpOptions({option, c.text, "in.tif", "out.tif", "--crs", "EPSG:3031"},
                                       options, error);
      ASSERT_EQ(ok, c.ok) << option << " [" << c.text << "]: " << error;
      if (!ok) {
        EXPECT_EQ(error.find(std::string("-") + option), 0U) << error;
        continue;
      }
      const NodataOption &got = option[1] == 's' ? options.srcNodata : options.dstNodata;
      EXPECT_TRUE(got.given);
      EXPECT_EQ(got.none, c.none) << c.text;
      ASSERT_EQ(got.values.size(), c.values.size()) << c.text;
      for (std::size_t i = 0; i < c.values.size(); ++i)
        EXPECT_TRUE(got.values[i] == c.values[i] ||
                    (std::isnan(got.values[i]) && std::isnan(c.values[i])))
            << c.text;
    }
  }
  NodataOption three;
  three.values = {1, 2};
  EXPECT_EQ(three.ForBand(0), 1);
  EXPECT_EQ(three.ForBand(1), 2);
  EXPECT_EQ(three.ForBand(5), 2);  // the last for the bands beyond
}

// Overview levels halve the largest side until it fits in one block (sides rounded up).
TEST(GeoTiffOverviewsTest, LevelsHalveDownToOneBlock) {
  struct Case {
    long long width, height;
    int tile;
    std::vector<int> factors;
  };
  const Case cases[] = {
      {1000, 700, 256, {2, 4}},     // 500, 250
      {1000, 700, 128, {2, 4, 8}},  // 500, 250, 125
      {256, 256, 256, {}},          // one block
      {257, 10, 256, {2}},          // 129
      {10, 1025, 512, {2, 4}},      // 513, 257
  };
  for (const Case &c : cases)
    EXPECT_EQ(OverviewFactors(c.width, c.height, c.tile), c.factors) << c.width << "x" << c.height;
  EXPECT_EQ(OverviewResampling({"COMPRESS=ZSTD"}, Method::Nearest), "NEAREST");
  EXPECT_EQ(OverviewResampling({"resampling=BILINEAR"}, Method::Nearest), "BILINEAR");
  EXPECT_EQ(OverviewResampling({"OVERVIEW_RESAMPLING=AVERAGE", "RESAMPLING=CUBIC"}, Method::Mode),
            "AVERAGE");
  EXPECT_EQ(OverviewResampling({}, Method::Average), "AVERAGE");
  // The overviews and the read-back take the output's NUM_THREADS where GDAL takes it.
  const std::pair<std::vector<std::string>, std::string> threads[] = {
      {{"NUM_THREADS=ALL_CPUS"}, "ALL_CPUS"},
      {{"num_threads=all_cpus"}, "all_cpus"},
      {{"NUM_THREADS=4", "NUM_THREADS=7"}, "7"},
      {{"NUM_THREADS=0"}, "one"},
      {{"NUM_THREADS=abc"}, "one"},
      {{"NUM_THREADS=4x"}, "one"},
      {{"NUM_THREADS="}, "one"},
      {{"COMPRESS=ZSTD"}, "one"},
  };
  for (const auto &t : threads)
    EXPECT_EQ(OutputThreads(t.first, "one"), t.second) << t.first.back();
}

// The two-at-a-time float path keeps the rules of the value-by-value one, to the bit: NaN to
// nodata, clamping to the float range with infinities kept, data kept off nodata (an odd
// count, so that the last value goes the single way).
TEST(PixelValuesTest, FloatRowsFollowTheSameRules) {
  const double values[] = {NAN,
                           INFINITY,
                           -INFINITY,
                           1e300,
                           -1e300,
                           0.5,
                           0.1,
                           -0.0,
                           3.4028235677973366e38,
                           -3.4028234663852886e38,
                           1.0 + 1e-12,
                           2.5,
                           -7.25};
  const long long n = sizeof values / sizeof values[0];
  for (double nodata : {static_cast<double>(NAN), 0.5, -3.4028234663852886e38}) {
    const PixelValues real(GDT_Float32, nodata);
    std::vector<float> out(n);
    real.ConvertToFloat(values, out.data(), n);
    for (long long i = 0; i < n; ++i) {
      const float expected = static_cast<float>(real.Convert(values[i]));
      EXPECT_EQ(std::memcmp(&out[i], &expected, sizeof(float)), 0)
          << "value " << values[i] << " nodata " << nodata << ": " << out[i];
    }
    if (std::isnan(nodata)) {
      EXPECT_TRUE(std::isnan(out[0]));
      EXPECT_EQ(out[3], 3.4028234663852886e38f);
    } else {
      EXPECT_EQ(out[0], static_cast<float>(nodata));
    }
    EXPECT_TRUE(std::isinf(out[1]) && out[1] > 0 && std::isinf(out[2]) && out[2] < 0);
  }
  const PixelValues half(GDT_Float32, 0.5);
  float one = 0.0f;
  half.ConvertToFloat(values + 5, &one, 1);
  EXPECT_EQ(one, std::nextafter(0.5f, 1.0f));  // data equal to nodata moves one step up
}

TEST(GridTest, WidensTheRangeToWholePixels) {
  const double range[4] = {-1.5, 2.5, -0.2, 3.0};
  GridRequest request;
  request.resolution = 1.0;
  Grid grid;
  std::string error;
  ASSERT_TRUE(MakeGrid(range, request, 0.0, grid, error));
  EXPECT_EQ(grid.minX, -2.0);
  EXPECT_EQ(grid.maxY, 3.0);
  EXPECT_EQ(grid.width, 5);
  EXPECT_EQ(grid.height, 4);
  EXPECT_EQ(grid.CenterX(0), -1.5);
  EXPECT_EQ(grid.CenterY(0), 2.5);
  request.resolution = 1e-9;
  EXPECT_FALSE(MakeGrid(range, request, 0.0, grid, error));
  EXPECT_NE(error.find("--resolution"), std::string::npos);
}

// With -te and a resolution, gdalwarp's pixel count: the extent's width over
// the resolution rounded to nearest, halves upwards (as gdalwarp 3.6 gives for
// a span of 100.2, 100.5 and 100.95 pixels of 20 km), the west and north edges kept.
TEST(GridTest, AnExtentTakesTheNearestWholeNumberOfPixels) {
  const double range[4] = {0.0, 1.0, 0.0, 1.0};
  const struct {
    double span;
    long long pixels;
  } cases[] = {{2004000.0, 100}, {2010000.0, 101}, {2019000.0, 101},
               {2000000.0, 100}, {1999999.0, 100}, {29000.0, 1}};
  for (const auto &c : cases) {
    GridRequest request;
    request.hasExtent = true;
    const double extent[4] = {-1000000.0, c.span - 1000000.0, 500000.0 - c.span, 500000.0};
    std::copy(extent, extent + 4, request.extent);
    request.resolution = 20000.0;
    Grid grid;
    std::string error;
    ASSERT_TRUE(MakeGrid(range, request, 0.0, grid, error)) << c.span;
    EXPECT_EQ(grid.width, c.pixels) << c.span;
    EXPECT_EQ(grid.height, c.pixels) << c.span;
    EXPECT_EQ(grid.minX, -1000000.0);
    EXPECT_EQ(grid.maxY, 500000.0);
  }
  // Less than half a pixel is no grid at all, as in gdalwarp.
  GridRequest request;
  request.hasExtent = true;
  const double sliver[4] = {0.0, 9000.0, 0.0, 9000.0};
  std::copy(sliver, sliver + 4, request.extent);
  request.resolution = 20000.0;
  Grid grid;
  std::string error;
  EXPECT_FALSE(MakeGrid(range, request, 0.0, grid, error));
  // Named with its limit, the extent's larger side.
  EXPECT_NE(error.find("the pixel size 20000 (--resolution, -tr) is coarser than -te's extent "
                       "(9000 x 9000) can hold as whole pixels; give a resolution of at most 9000"),
            std::string::npos)
      << error;
}

}  // namespace

// The label's metadata item: plain UTF-8 text (line feeds, tabs and backslashes
// included) as it is in VARN_LABEL; other text escaped line by line in
// VARN_LABEL_ESCAPED (the forms written by hand), and read back byte for byte.
TEST(LabelItemTest, PlainTextAsItIsOtherTextEscapedAndBothReadBack) {
  const struct {
    std::string text;
    bool plain;
    std::string escaped;  // the value where it is not plain
  } cases[] = {
      {"A = 1\nB = \"caf\xC3\xA9\"\n", true, ""},
      {"A = \"tab\there \\ back\\slash\"\n", true, ""},
      {"", true, ""},
      {"A = \"caf\xE9\"\nEnd\n", false, "A = \"caf\\xE9\"\nEnd\n"},
      {"A = \"a\\b\xE9\"\tc\n", false, "A = \"a\\\\b\\xE9\"\\x09c\n"},
      {"A = \"\x01\"\r\n", false, "A = \"\\x01\"\\x0D\n"},
      {std::string("A = \"\0\"\n", 8), false, "A = \"\\x00\"\n"},
      {"A = \"\xEF\xBF\xBE\"", false, "A = \"\\xEF\\xBF\\xBE\""},
      // A byte that starts no sequence beside a line feed: not joined across the line.
      {"\xC3\n\xA9", false, "\\xC3\n\\xA9"},
  };
  for (const auto &c : cases) {
    const varnwarp::MetadataItem item = varnwarp::LabelMetadataItem(c.text);
    SCOPED_TRACE(c.escaped);
    EXPECT_STREQ(item.name, c.plain ? "VARN_LABEL" : "VARN_LABEL_ESCAPED");
    EXPECT_EQ(item.value, c.plain ? c.text : c.escaped);
    const std::string back = c.plain ? varnwarp::LabelTextOfItems(item.value.c_str(), nullptr)
                                     : varnwarp::LabelTextOfItems(nullptr, item.value.c_str());
    EXPECT_EQ(back, c.text);
    // An empty VARN_LABEL gives way to the escaped item.
    EXPECT_EQ(varnwarp::LabelTextOfItems("", c.plain ? "" : item.value.c_str()),
              c.plain ? "" : c.text);
  }
  EXPECT_EQ(varnwarp::LabelTextOfItems(nullptr, nullptr), "");
  EXPECT_THROW(varnwarp::LabelTextOfItems(nullptr, "A = \"\\q\""), std::runtime_error);
}

// A commit that starts once a signal's handler has begun removing the pending files (on its
// way to end the process) must not move anything: the handler found no commit under way, and
// would remove the sidecars of an output that then lands in place. In a child process: the
// handler's step, then a commit, which must still be waiting when the child is ended.
TEST(PendingFilesTest, NoCommitBeginsOnceASignalsRemovalHas) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    varnwarp::PendingFiles::RemoveAll();
    const varnwarp::PendingFiles::CommitScope committing;
    ::_exit(3);  // the commit went on
  }
  int status = 0;
  pid_t ended = 0;
  for (int waits = 0; waits < 30 && ended == 0; ++waits) {
    ::usleep(10000);
    ended = ::waitpid(child, &status, WNOHANG);
  }
  if (ended == 0) {
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
  }
  EXPECT_EQ(ended, 0) << "the child ended with status " << status;
}

// Every tile reaches the sink once, with the bytes its worker computed, whatever the thread
// count, the tiles' size (small ones a thread holds while the sink is busy, and ones past what
// it holds) and a sink slow at its first call (as GDAL's is, writing the file's header); the
// progress counts each tile. A worker's failure is raised again, with its message.
TEST(TileSchedulerTest, HandsEveryTileToTheSinkOnceWithItsOwnBytes) {
  struct Case {
    int threads;
    std::size_t tileBytes;
    bool fails;
  };
  const Case cases[] = {{1, 64, false},      {3, 64, false},       {8, 64, false},
                        {8, 3 << 20, false}, {5, 64 << 10, false}, {4, 64, true}};
  for (const Case &c : cases) {
    TileLayout layout;
    layout.width = 70;
    layout.height = 45;
    layout.tileWidth = 16;
    layout.tileHeight = 8;
    layout.bands = 3;
    layout.groupBands = 2;  // two groups a tile: bands 0-1 and 2
    const int across = 5, down = 6, groups = 2;
    auto code = [](const Tile &t) {
      return static_cast<unsigned char>(t.x0 / 16 * 7 + t.y0 / 8 * 3 + t.firstBand);
    };
    std::vector<int> seen(static_cast<std::size_t>(across * down * groups), 0);
    std::vector<long long> counts;
    bool wrong = false;
    const auto makeWorker = [&]() -> TileScheduler::Worker {
      return [&](const Tile &tile, std::vector<unsigned char> &bytes) {
        if (c.fails && tile.x0 == 32 && tile.y0 == 16)
          throw std::runtime_error("tile (32, 16) failed");
        bytes.assign(c.tileBytes, code(tile));
      };
    };
    const auto sink = [&](const Tile &tile, const std::vector<unsigned char> &bytes) {
      if (counts.empty())
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      const int width = static_cast<int>(std::min<long long>(16, 70 - tile.x0));
      const int height = static_cast<int>(std::min<long long>(8, 45 - tile.y0));
      if (bytes.size() != c.tileBytes ||
          std::any_of(bytes.begin(), bytes.end(),
                      [&](unsigned char b) { return b != code(tile); }) ||
          tile.width != width || tile.height != height ||
          tile.bandCount != (tile.firstBand == 0 ? 2 : 1))
        wrong = true;
      ++seen[static_cast<std::size_t>(((tile.y0 / 8) * across + tile.x0 / 16) * groups +
                                      tile.firstBand / 2)];
    };
    const auto progress = [&](long long done, long long total) {
      counts.push_back(done);
      EXPECT_EQ(total, across * down * groups);
    };
    const std::string what =
        std::to_string(c.threads) + " threads, tiles of " + std::to_string(c.tileBytes) + " bytes";
    if (c.fails) {
      std::string message;
      try {
        TileScheduler::Run(layout, c.threads, makeWorker, sink, progress);
      } catch (const std::runtime_error &e) {
        message = e.what();
      }
      EXPECT_EQ(message, "tile (32, 16) failed") << what;
      EXPECT_TRUE(std::all_of(seen.begin(), seen.end(), [](int n) { return n <= 1; })) << what;
      continue;
    }
    TileScheduler::Run(layout, c.threads, makeWorker, sink, progress);
    EXPECT_FALSE(wrong) << what;
    EXPECT_TRUE(std::all_of(seen.begin(), seen.end(), [](int n) { return n == 1; })) << what;
    ASSERT_EQ(counts.size(), seen.size()) << what;
    for (std::size_t i = 0; i < counts.size(); ++i)
      EXPECT_EQ(counts[i], static_cast<long long>(i) + 1) << what;
  }
}
