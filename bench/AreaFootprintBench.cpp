// varnwarp's area methods per output pixel, on rows shaped as the bench map's
// (bench/warp-vs-gdalwarp.sh: 1 km pixels on a 0.125-degree global source,
// footprints of about 2 x 2 source pixels): the one-pass rows (RowAreas)
// against the general footprint (VisitFootprint through SampleArea and
// ModeKernel, over boxes made beforehand, as the general path has them).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "AreaRows.h"
#include "Footprint.h"
#include "Kernels.h"
#include "ModeKernel.h"
#include "SourceGrid.h"
#include "Window.h"

namespace {

using namespace varnwarp;

// Times two ways of filling rows of output pixels with a source average or mode. Rows builds one
// fixed set of inputs: a random source window, and the centres, corners and bounding boxes of a
// turned grid of pixels. OnePass hands RowAreas a whole row of centres and corners at once, while
// General calls a kernel per pixel with its box. Both build Rows before the timed loop and count
// the same items, so their rates compare directly.
constexpr std::size_t kWidth = 256, kRows = 32;

struct Rows {
  SourceGrid grid;
  Window window;
  AreaRowRule rule;
  std::vector<double> uc, vc, cornerU, cornerV;  // kRows rows of centres, kRows + 1 of corners
  std::vector<double> box;                       // each pixel's box, 4 values a pixel

  explicit Rows(bool categories) {
    grid.width = 2880;
    grid.height = 1440;
    const double gt[6] = {-180.0, 0.125, 0.0, 90.0, 0.0, -0.125};
    std::copy(gt, gt + 6, grid.gt);
    grid.geographic = true;
    grid.Classify();
    // The window spans rows 200 to 239 and columns 1000 to 1159. The corners made below reach
    // about rows 210 to 224.3 and columns 1017.4 to 1086, so a change of size, scale or turn must
    // keep them inside it.
    window.row0 = 200;
    window.rows = 40;
    window.column0 = 1000;
    window.columns = 160;
    window.sourceWidth = grid.width;
    window.bands = 1;
    // The fixed seed gives both benchmarks of a pair the same source values.
    std::mt19937 random(5);
    for (std::size_t i = 0; i < window.Pixels(); ++i)
      window.data.push_back(categories ? static_cast<double>(random() % 5)
                                       : std::uniform_real_distribution<double>(0, 1)(random));
    WeighRows(grid, window);
    rule.width = 2880.0;
    rule.height = 1440.0;
    rule.wraps = true;
    rule.poleSpan = 0.2 * rule.width;
    rule.wedgeScale = 0.125;
    rule.wedgeDegrees = 3.0;
    // A 1 km pixel at 60 degrees north: 0.27 of a column across, 0.135 of a row down, turned.
    const double across = 0.27, down = 0.135, turn = 0.3;
    for (std::size_t y = 0; y <= kRows; ++y) {
      for (std::size_t x = 0; x <= kWidth; ++x) {
        const double i = static_cast<double>(x), j = static_cast<double>(y);
        // One pixel to the right moves 0.27 cos 0.3 = 0.258 of a column and 0.135 sin 0.3 = 0.040
        // of a row, so footprints lie askew to the source grid.
        cornerU.push_back(1010.0 + across * (i * std::cos(turn) - j * std::sin(turn)) + 10.0);
        cornerV.push_back(210.0 + down * (i * std::sin(turn) + j * std::cos(turn)));
      }
    }
    for (std::size_t y = 0; y < kRows; ++y) {
      for (std::size_t x = 0; x < kWidth; ++x) {
        // Corner rows hold 257 values against 256 centres: pixel x = 0, y = 1 has its upper
        // corners at 257 and 258 and its lower ones at 514 and 515.
        const std::size_t k = y * (kWidth + 1) + x, below = k + kWidth + 1;
        uc.push_back(0.25 * (cornerU[k] + cornerU[k + 1] + cornerU[below] + cornerU[below + 1]));
        vc.push_back(0.25 * (cornerV[k] + cornerV[k + 1] + cornerV[below] + cornerV[below + 1]));
        const double u[4] = {cornerU[k], cornerU[k + 1], cornerU[below], cornerU[below + 1]};
        const double v[4] = {cornerV[k], cornerV[k + 1], cornerV[below], cornerV[below + 1]};
        box.push_back(std::min({uc.back(), u[0], u[1], u[2], u[3]}));
        box.push_back(std::max({uc.back(), u[0], u[1], u[2], u[3]}));
        box.push_back(std::min({vc.back(), v[0], v[1], v[2], v[3]}));
        box.push_back(std::max({vc.back(), v[0], v[1], v[2], v[3]}));
      }
    }
  }
};

void OnePass(benchmark::State &state, bool categories) {
  const Rows rows(categories);
  ModeKernel mode;
  std::vector<double> out(kWidth);
  for (auto _ : state) {
    for (std::size_t y = 0; y < kRows; ++y) {
      // The bottom corners of one row are the top corners of the next, hence kRows + 1 corner
      // rows.
      const std::size_t top = y * (kWidth + 1), bottom = top + kWidth + 1;
      const bool done = RowAreas(
          rows.rule, rows.grid, rows.window, categories, mode, kWidth, rows.uc.data() + y * kWidth,
          rows.vc.data() + y * kWidth, rows.cornerU.data() + top, rows.cornerV.data() + top,
          rows.cornerU.data() + bottom, rows.cornerV.data() + bottom, out.data());
      // A row left undone would make the rate meaningless, so it is reported as an error.
      if (!done)
        state.SkipWithError("RowAreas left the row");
      benchmark::DoNotOptimize(out.data());
    }
  }
  state.SetItemsProcessed(static_cast<long long>(state.iterations() * kWidth * kRows));
}

void General(benchmark::State &state, bool categories) {
  const Rows rows(categories);
  ModeKernel mode;
  std::vector<double> out(kWidth);
  for (auto _ : state) {
    for (std::size_t y = 0; y < kRows; ++y) {
      for (std::size_t x = 0; x < kWidth; ++x) {
        // Four values a pixel, in the order least u, greatest u, least v, greatest v: pixel x = 2,
        // y = 1 starts at 4 * 258 = 1032.
        const double *b = rows.box.data() + 4 * (y * kWidth + x);
        if (categories)
          mode.Sample(rows.grid, rows.window, b[0], b[1], b[2], b[3], &out[x]);
        else
          SampleArea(rows.grid, rows.window, b[0], b[1], b[2], b[3], &out[x]);
      }
      benchmark::DoNotOptimize(out.data());
    }
  }
  state.SetItemsProcessed(static_cast<long long>(state.iterations() * kWidth * kRows));
}

BENCHMARK_CAPTURE(OnePass, average, false);
BENCHMARK_CAPTURE(General, average, false);
BENCHMARK_CAPTURE(OnePass, mode, true);
BENCHMARK_CAPTURE(General, mode, true);

}  // namespace

BENCHMARK_MAIN();
