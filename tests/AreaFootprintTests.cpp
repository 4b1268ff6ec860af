// The area methods' fast footprints (average, mode): a row of boxes several
// pixels at a time (RowBoxes) and the loop-free footprint of a box over at
// most 2 x 2 source pixels (SmallFootprint) give, to the bit, what the
// general footprint (VisitFootprint, through SampleArea and ModeKernel) gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "AreaRows.h"
#include "Footprint.h"
#include "Kernels.h"
#include "ModeKernel.h"
#include "SmallFootprint.h"
#include "SourceGrid.h"
#include "Window.h"

namespace {

using namespace varnwarp;

bool SameBits(double a, double b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// A global 1-degree grid (wraps, weights rows by latitude) and a window of rows 20..69 and
// 100 columns from column 150 across the seam, holding every band's values.
struct Fixture {
  SourceGrid grid;
  Window window;
  Fixture(int bands, bool categories) {
    grid.width = 360;
    grid.height = 180;
    const double gt[6] = {-180.0, 1.0, 0.0, 90.0, 0.0, -1.0};
    std::copy(gt, gt + 6, grid.gt);
    grid.geographic = true;
    grid.Classify();
    window.row0 = 20;
    window.rows = 50;
    window.column0 = 150;
    window.columns = 100;
    window.sourceWidth = grid.width;
    window.bands = bands;
    std::mt19937 random(7);
    std::uniform_real_distribution<double> any(-50.0, 50.0);
    for (std::size_t i = 0; i < window.Pixels() * bands; ++i) {
      const double value = categories ? static_cast<double>(random() % 4) : any(random);
      window.data.push_back(random() % 9 == 0 ? NAN : value);  // nodata among the taps
    }
    WeighRows(grid, window);
  }
};

// Boxes of every size up to a few pixels, inside the window and out of it, through Set, against
// SampleArea's mean and ModeKernel's mode; most are small enough for Set.
TEST(SmallFootprintTest, GivesTheGeneralFootprintsValuesToTheBit) {
  for (bool categories : {false, true}) {
    const Fixture f(1, categories);
    std::mt19937 random(11);
    std::uniform_real_distribution<double> column(140.0, 260.0), row(15.0, 75.0), size(0.0, 2.5);
    ModeKernel mode;
    SmallFootprint small;
    int taken = 0;
    const int n = 20000;
    for (int i = 0; i < n; ++i) {
      const double u0 = column(random), v0 = row(random);
      const double u1 = u0 + (i % 5 == 0 ? 0.0 : size(random));
      const double v1 = v0 + (i % 7 == 0 ? 1.0 : size(random));
      if (!small.Set(f.grid, f.window, u0, u1, v0, v1))
        continue;
      ++taken;
      double general = 0.0;
      if (categories) {
        mode.Sample(f.grid, f.window, u0, u1, v0, v1, &general);
        EXPECT_TRUE(SameBits(small.Mode(f.window.Band(0)), general)) << u0 << " " << v0;
      } else {
        SampleArea(f.grid, f.window, u0, u1, v0, v1, &general);
        EXPECT_TRUE(SameBits(small.Average(f.window.Band(0)), general)) << u0 << " " << v0;
      }
    }
    EXPECT_GT(taken, n / 4);
  }
}

// The short way round from the centre and the bounds of centre and corners, done plainly.
void ReferenceBox(double width, bool wraps, double uc, double vc, const double cu[4],
                  const double cv[4], double box[4]) {
  box[0] = box[1] = uc;
  box[2] = box[3] = vc;
  for (int t = 0; t < 4; ++t) {
    const double u = wraps ? uc + std::remainder(cu[t] - uc, width) : cu[t];
    box[0] = std::min(box[0], u);
    box[1] = std::max(box[1], u);
    box[2] = std::min(box[2], cv[t]);
    box[3] = std::max(box[3], cv[t]);
  }
}

// Rows of pixels of every kind (small, wide, across the seam, at the edges, off the source):
// the pixels RowBoxes does have the reference box, widened, and AreaSupport's rectangle; those
// it leaves are the ones it must (a corner off the source, a span to the pole's or a wedge's).
TEST(RowBoxesTest, GivesTheBoxAndSupportToTheBit) {
  for (bool wraps : {true, false}) {
    SourceGrid grid;
    grid.width = 360;
    grid.height = 180;
    grid.wraps = wraps;
    AreaRowRule rule;
    rule.width = 360.0;
    rule.height = 180.0;
    rule.wraps = wraps;
    rule.poleSpan = 0.2 * rule.width;
    rule.wedgeScale = 1.0;
    rule.wedgeDegrees = 30.0;
    std::mt19937 random(wraps ? 3 : 5);
    std::uniform_real_distribution<double> place(-2.0, 362.0), step(-0.3, 3.0);
    const std::size_t n = 101;
    std::vector<double> uc(n), vc(n), topU(n + 1), topV(n + 1), bottomU(n + 1), bottomV(n + 1);
    std::vector<double> u0(n), u1(n), v0(n), v1(n);
    std::vector<std::int32_t> c0(n), c1(n), r0(n), r1(n);
    std::vector<unsigned char> easy(n);
    std::size_t done = 0, total = 0;
    for (int trial = 0; trial < 200; ++trial) {
      const double spread = trial % 4 == 0 ? 40.0 : 1.5;  // some spans past the wedge's
      double u = place(random), v = std::fabs(place(random)) / 2.0;
      for (std::size_t k = 0; k <= n; ++k) {
        topU[k] = std::fmod(u + 720.0, 360.0);  // corners folded: some across the seam
        bottomU[k] = std::fmod(u + 0.1 * spread + 720.0, 360.0);
        topV[k] = v;
        bottomV[k] = v + step(random) * spread / 3.0;
        if (random() % 50 == 0)
          (random() % 2 == 0 ? topU : bottomV)[k] = NAN;
        u += step(random) * spread / 3.0;
      }
      for (std::size_t k = 0; k < n; ++k) {
        uc[k] = 0.5 * (topU[k] + bottomU[k + 1]);
        vc[k] = 0.5 * (topV[k] + bottomV[k + 1]);
      }
      RowBoxes(rule, n, uc.data(), vc.data(), topU.data(), topV.data(), bottomU.data(),
               bottomV.data(), u0.data(), u1.data(), v0.data(), v1.data(), c0.data(), c1.data(),
               r0.data(), r1.data(), easy.data());
      for (std::size_t k = 0; k < n; ++k) {
        const double cu[4] = {topU[k], topU[k + 1], bottomU[k], bottomU[k + 1]};
        const double cv[4] = {topV[k], topV[k + 1], bottomV[k], bottomV[k + 1]};
        bool missing = std::isnan(uc[k]) || std::isnan(vc[k]);
        for (int t = 0; t < 4; ++t)
          missing = missing || std::isnan(cu[t]) || std::isnan(cv[t]);
        ++total;
        if (easy[k] == 0)
          continue;
        ++done;
        ASSERT_FALSE(missing);
        double box[4];
        ReferenceBox(rule.width, wraps, uc[k], vc[k], cu, cv, box);
        EXPECT_FALSE(wraps && box[1] - box[0] >= rule.poleSpan);
        EXPECT_FALSE((box[1] - box[0]) * rule.wedgeScale > rule.wedgeDegrees);
        long long a = 0, b = 0, c = 0, d = 0;
        AreaSupport(grid, box[0], box[1], box[2], box[3], a, b, c, d);
        WidenToOnePixel(box[0], box[1]);
        WidenToOnePixel(box[2], box[3]);
        EXPECT_TRUE(SameBits(u0[k], box[0]) && SameBits(u1[k], box[1]) && SameBits(v0[k], box[2]) &&
                    SameBits(v1[k], box[3]))
            << k << ": " << u0[k] << " " << box[0] << " " << u1[k] << " " << box[1];
        EXPECT_EQ(c0[k], a);
        EXPECT_EQ(c1[k], b);
        EXPECT_EQ(r0[k], c);
        EXPECT_EQ(r1[k], d);
      }
    }
#if defined(__SSE2__)
    EXPECT_GT(done, total / 2);
#endif
  }
}

// Rows of pixels of 1 to 3 source pixels a side, some larger, with nodata among the values, odd
// and even in number, through RowAreas: each pixel's mean and mode as SampleArea and ModeKernel
// give them over the reference box; a row with a wedge is left to the general way.
TEST(RowAreasTest, GivesTheGeneralFootprintsValuesToTheBit) {
  for (bool categories : {false, true}) {
    Fixture f(1, categories);
    f.window.column0 = 10;  // inside the raster: no seam in this window
    AreaRowRule rule;
    rule.width = 360.0;
    rule.height = 180.0;
    rule.wraps = true;
    rule.poleSpan = 0.2 * rule.width;
    rule.wedgeScale = 1.0;
    rule.wedgeDegrees = 6.0;
    std::mt19937 random(categories ? 13 : 17);
    std::uniform_real_distribution<double> step(0.05, 1.2), drop(-0.2, 0.9);
    ModeKernel mode, reference;
    int rows = 0, pixels = 0;
    for (int trial = 0; trial < 300; ++trial) {
      const std::size_t n = 20 + trial % 7;
      std::vector<double> uc(n), vc(n), topU(n + 1), topV(n + 1), bottomU(n + 1), bottomV(n + 1);
      const double scale = trial % 10 == 0 ? 4.0 : 1.0;  // some footprints past 2 x 2
      double u = 16.0 + 10.0 * std::uniform_real_distribution<double>(0.0, 1.0)(random);
      const double v = 24.0 + 30.0 * std::uniform_real_distribution<double>(0.0, 1.0)(random);
      const bool aligned = trial % 3 == 0;  // pixels on the source's edges: ties of weight
      for (std::size_t k = 0; k <= n; ++k) {
        topU[k] = aligned ? std::floor(u) + static_cast<double>(k) : u;
        bottomU[k] = aligned ? topU[k] : u + 0.3 * drop(random) * scale;
        topV[k] = aligned ? std::floor(v) : v + 0.1 * drop(random);
        bottomV[k] = aligned ? topV[k] + 1.0 : v + step(random) * scale;
        u += step(random) * scale;
      }
      for (std::size_t k = 0; k < n; ++k) {
        uc[k] = 0.25 * (topU[k] + topU[k + 1] + bottomU[k] + bottomU[k + 1]);
        vc[k] = 0.25 * (topV[k] + topV[k + 1] + bottomV[k] + bottomV[k + 1]);
      }
      std::vector<double> out(n);
      if (!RowAreas(rule, f.grid, f.window, categories, mode, n, uc.data(), vc.data(), topU.data(),
                    topV.data(), bottomU.data(), bottomV.data(), out.data()))
        continue;
      ++rows;
      for (std::size_t k = 0; k < n; ++k, ++pixels) {
        const double cu[4] = {topU[k], topU[k + 1], bottomU[k], bottomU[k + 1]};
        const double cv[4] = {topV[k], topV[k + 1], bottomV[k], bottomV[k + 1]};
        double box[4], expected = 0.0;
        ReferenceBox(rule.width, true, uc[k], vc[k], cu, cv, box);
        if (categories)
          reference.Sample(f.grid, f.window, box[0], box[1], box[2], box[3], &expected);
        else
          SampleArea(f.grid, f.window, box[0], box[1], box[2], box[3], &expected);
        EXPECT_TRUE(SameBits(out[k], expected)) << k << ": " << out[k] << " " << expected;
      }
    }
#if defined(__SSE2__)
    EXPECT_GT(rows, 200);
#endif
    EXPECT_GT(pixels, 0);
  }
}

}  // namespace
