#include "TileWarper.h"

#include <algorithm>
#include <cmath>

#include "AreaRows.h"

namespace varnwarp {

TileWarper::TileWarper(const PixelMapping &m, const InputInfo &in, Method me, std::size_t bytes)
    : mapping(m),
      input(in),
      grid(in.grid),
      method(me),
      windowBytes(bytes),
      reader(in),
      coverage(in.grid),
      values(static_cast<std::size_t>(in.bands)) {}

void TileWarper::Warp(const Tile &tile, std::vector<double> &out) {
  firstBand = std::min(std::max(tile.firstBand, 0), input.bands);
  bands = tile.bandCount > 0 ? std::min(tile.bandCount, input.bands - firstBand)
                             : input.bands - firstBand;
  out.assign(static_cast<std::size_t>(tile.width) * tile.height * bands, NAN);
  WarpRect(tile, tile, out);
  const int alpha = input.outputAlpha - firstBand;
  if (alpha < 0 || alpha >= bands)
    return;
  // The output alpha within its range where there is data, as gdalwarp's (cubic and lanczos
  // overshoot it next to a step of the input's alpha).
  const std::size_t plane = static_cast<std::size_t>(tile.width) * tile.height;
  double *a = out.data() + plane * static_cast<std::size_t>(alpha);
  for (std::size_t i = 0; i < plane; ++i) {
    if (!std::isnan(a[i]))
      a[i] = std::min(std::max(a[i], input.alphaLeast), input.outputAlphaMax);
  }
}

void TileWarper::MapRect(const Tile &rect) {
  const std::size_t w = static_cast<std::size_t>(rect.width);
  u.resize(w * rect.height);
  v.resize(w * rect.height);
  const double i0 = static_cast<double>(rect.x0);
  for (int y = 0; y < rect.height; ++y) {
    const double j = static_cast<double>(rect.y0 + y) + 0.5;
    mapping.MapRow(i0 + 0.5, j, w, u.data() + y * w, v.data() + y * w);
  }
  if (!IsAreaMethod(method))
    return;
  cornerU.resize((w + 1) * (rect.height + 1));
  cornerV.resize(cornerU.size());
  for (int y = 0; y <= rect.height; ++y) {
    const double j = static_cast<double>(rect.y0 + y);
    mapping.MapRow(i0, j, w + 1, cornerU.data() + y * (w + 1), cornerV.data() + y * (w + 1));
  }
}

namespace {

// Samples a side of a pixel is cut into where its footprint is sampled.
constexpr int kFootprintSamples = 32;
// The span of longitude past which a pixel's corners bound its footprint too loosely for a
// box in latitude and longitude (a pixel within about 19 pixels of the pole, where the box
// would shift a mean by more than about a hundredth of a pixel).
constexpr double kWedgeDegrees = 3.0;
// The share of a wrapping source's columns below which the corners of a pixel whose four
// corners are all on the source span too few longitudes for it to touch the pole (they span
// at least a quarter; this leaves room for rounding).
constexpr double kPoleSpan = 0.2;

}  // namespace

namespace {

// std::remainder(d, width), the short way round, without its cost where |d| < 1.5 width (every
// corner but a stray one): there one step of width gives the same value to the bit (the
// difference is exact, d and width being within a factor of two, and the ties at half a
// width stay as remainder leaves them).
inline double ShortWay(double d, double width) {
  const double half = 0.5 * width;
  if (d > half && d < 3.0 * half)
    return d - width;
  if (d < -half && d > -3.0 * half)
    return d + width;
  if (d >= -half && d <= half)
    return d;
  return std::remainder(d, width);
}

}  // namespace

// The source box u0 u1 v0 v1 (unfolded) that output pixel (x, y) of the rectangle covers:
// the bounds of its corners taken the short way round from its centre, or, for a pixel
// touching the projection's pole, every column from the pole's row out to its corners. True
// when the pixel's footprint is to be sampled (FootprintTaps) rather than taken as the box:
// a pixel touching the pole, or one whose corners span more than kWedgeDegrees of longitude
// on a latitude-longitude source; the box then reaches the pole's row too, so that the
// window holds the pixel's points nearest the pole, which may lie on an edge.
bool TileWarper::Box(const Tile &rect, int x, int y, double box[4]) const {
  const std::size_t w = static_cast<std::size_t>(rect.width);
  const double uc = u[y * w + x], vc = v[y * w + x];
  double u0 = uc, u1 = uc, v0 = vc, v1 = vc;
  const double width = static_cast<double>(grid.width);
  bool cornerMissing = false;
  for (int dy = 0; dy <= 1; ++dy) {
    for (int dx = 0; dx <= 1; ++dx) {
      const std::size_t k = (y + dy) * (w + 1) + x + dx;
      double cu = cornerU[k];
      const double cv = cornerV[k];
      if (std::isnan(cu)) {
        cornerMissing = true;
        continue;
      }
      if (grid.wraps)
        cu = uc + ShortWay(cu - uc, width);
      u0 = std::min(u0, cu);
      u1 = std::max(u1, cu);
      v0 = std::min(v0, cv);
      v1 = std::max(v1, cv);
    }
  }
  // A pixel touching the pole has corners on every side of it, whose longitudes span at least
  // 90 degrees (a quarter of the columns) when all four are on the source: only those, and
  // pixels with a corner off the source, need the test itself.
  const bool pole = grid.wraps && (cornerMissing || u1 - u0 >= kPoleSpan * width) &&
                    mapping.TouchesPole(rect.x0 + x, rect.y0 + y);
  const bool wedge = grid.geographic && mapping.GetDirection() == PixelMapping::ToMap &&
                     (u1 - u0) * std::fabs(grid.gt[1]) > kWedgeDegrees;
  if (pole) {
    u0 = uc - 0.5 * width;
    u1 = uc + 0.5 * width;
  }
  if (pole || wedge) {
    const double poleRow = mapping.PoleRow();
    v0 = std::min(v0, poleRow);
    v1 = std::max(v1, poleRow);
  }
  box[0] = u0;
  box[1] = u1;
  box[2] = v0;
  box[3] = v1;
  return pole || wedge;
}

// The footprint of output pixel (x, y) of the rectangle where no box in latitude and
// longitude fits it (near the pole, where it spans a wide wedge of meridians or holds the
// pole): the pixel sampled on a kFootprintSamples x kFootprintSamples grid of equal map
// areas, each sample's source pixel a tap of weight one. Equal map areas are equal ground
// areas here to within (pixel size / radius)^2: the scale hardly varies across one pixel.
void TileWarper::FootprintTaps(const Tile &rect, int x, int y) {
  taps.clear();
  const double i = static_cast<double>(rect.x0 + x), j = static_cast<double>(rect.y0 + y);
  constexpr std::size_t n = static_cast<std::size_t>(kFootprintSamples) * kFootprintSamples;
  sampleI.resize(n);
  sampleJ.resize(n);
  sampleU.resize(n);
  sampleV.resize(n);
  for (int t = 0; t < kFootprintSamples; ++t) {
    for (int s = 0; s < kFootprintSamples; ++s) {
      const std::size_t k = static_cast<std::size_t>(t) * kFootprintSamples + s;
      sampleI[k] = i + (s + 0.5) / kFootprintSamples;
      sampleJ[k] = j + (t + 0.5) / kFootprintSamples;
    }
  }
  mapping.MapPoints(n, sampleI.data(), sampleJ.data(), sampleU.data(), sampleV.data());
  for (std::size_t k = 0; k < n; ++k) {
    if (std::isnan(sampleU[k]))
      continue;
    long long column = Floor(sampleU[k] + 0.5), row = Floor(sampleV[k] + 0.5);
    if (row < 0 || row >= grid.height || (!grid.wraps && (column < 0 || column >= grid.width)))
      continue;  // off the source: no data there
    grid.Fold(column, row, column, row);
    if (window.Holds(column, row))
      taps.emplace_back(window.Offset(column, row), 1.0);
  }
}

// An area method's values over the taps FootprintTaps finds.
void TileWarper::SampleFootprint(const Tile &rect, int x, int y, double *out) {
  FootprintTaps(rect, x, y);
  if (method == Method::Mode) {
    mode.Sample(window, taps, out);
    return;
  }
  for (int b = 0; b < bands; ++b) {
    const double *plane = window.Band(b);
    double sum = 0.0, weight = 0.0;
    for (const auto &tap : taps) {
      const double value = plane[tap.first];
      if (!std::isnan(value)) {
        sum += tap.second * value;
        weight += tap.second;
      }
    }
    out[b] = weight > 0.0 ? sum / weight : NAN;
  }
}

// Box's rules for RowBoxes and RowAreas.
AreaRowRule TileWarper::AreaRule() const {
  AreaRowRule rule;
  rule.width = static_cast<double>(grid.width);
  rule.height = static_cast<double>(grid.height);
  rule.wraps = grid.wraps;
  rule.poleSpan = kPoleSpan * rule.width;
  rule.wedgeScale = grid.geographic && mapping.GetDirection() == PixelMapping::ToMap
                        ? std::fabs(grid.gt[1])
                        : 0.0;
  rule.wedgeDegrees = kWedgeDegrees;
  return rule;
}

// Average or mode of one band on a rectangle in one pass, row by row through RowAreas, where it
// can be: every corner on the source, their columns spanning less than RowAreas allows, and a
// window inside the raster round their bounds (which hold a pixel's box but for its centre,
// near its corners') within the budget. False where not, or where RowAreas
// finds a pixel whose footprint is to be sampled: the general way then does the rectangle.
bool TileWarper::SampleAreasInOnePass(const Tile &tile, const Tile &rect,
                                      std::vector<double> &out) {
  if (bands != 1)
    return false;
  double uMin = HUGE_VAL, uMax = -HUGE_VAL, vMin = HUGE_VAL, vMax = -HUGE_VAL;
  if (!PointBounds(cornerU.size(), cornerU.data(), uMin, uMax) ||
      !PointBounds(cornerV.size(), cornerV.data(), vMin, vMax))
    return false;
  const AreaRowRule rule = AreaRule();
  if (grid.wraps && !(uMax - uMin < 0.5 * rule.width && uMax - uMin < rule.poleSpan))
    return false;
  if (!(uMin > -1.0 && vMin > -1.0 && uMax < rule.width && vMax < rule.height))
    return false;
  Window bounds;
  bounds.sourceWidth = grid.width;
  bounds.column0 = Floor(uMin) - 2;
  bounds.row0 = Floor(vMin) - 2;
  bounds.columns = Floor(uMax) + 2 - bounds.column0 + 1;
  bounds.rows = Floor(vMax) + 2 - bounds.row0 + 1;
  if (bounds.column0 < 0 || bounds.row0 < 0 || bounds.column0 + bounds.columns > grid.width ||
      bounds.row0 + bounds.rows > grid.height || TooLarge(bounds, rect))
    return false;
  ReadWindow(bounds);
  const std::size_t w = static_cast<std::size_t>(rect.width);
  const std::size_t stride = static_cast<std::size_t>(tile.width);
  double *first = out.data() + static_cast<std::size_t>(rect.y0 - tile.y0) * stride +
                  static_cast<std::size_t>(rect.x0 - tile.x0);
  for (std::size_t y = 0; y < static_cast<std::size_t>(rect.height); ++y) {
    const std::size_t row = y * w, top = y * (w + 1), bottom = top + w + 1;
    if (!RowAreas(rule, grid, window, method == Method::Mode, mode, w, u.data() + row,
                  v.data() + row, cornerU.data() + top, cornerV.data() + top,
                  cornerU.data() + bottom, cornerV.data() + bottom, first + y * stride))
      return false;
  }
  return true;
}

// Every pixel's box of the rectangle, row by row through RowBoxes; the pixels it leaves (easy
// 0) are done by AreaPixelSupport, one by one through Box.
void TileWarper::AreaBoxes(const Tile &rect) {
  const std::size_t w = static_cast<std::size_t>(rect.width);
  const std::size_t n = w * static_cast<std::size_t>(rect.height);
  for (std::vector<double> *a : {&boxU0, &boxU1, &boxV0, &boxV1})
    a->resize(n);
  for (std::vector<std::int32_t> *a : {&supportC0, &supportC1, &supportR0, &supportR1})
    a->resize(n);
  easy.resize(n);
  sampled.assign(n, 0);
  const AreaRowRule rule = AreaRule();
  for (std::size_t y = 0; y < static_cast<std::size_t>(rect.height); ++y) {
    const std::size_t row = y * w, corners = y * (w + 1);
    RowBoxes(rule, w, u.data() + row, v.data() + row, cornerU.data() + corners,
             cornerV.data() + corners, cornerU.data() + corners + w + 1,
             cornerV.data() + corners + w + 1, boxU0.data() + row, boxU1.data() + row,
             boxV0.data() + row, boxV1.data() + row, supportC0.data() + row, supportC1.data() + row,
             supportR0.data() + row, supportR1.data() + row, easy.data() + row);
  }
}

// The source rectangle output pixel (x, y) of the rectangle overlaps (AreaSupport of its box):
// RowBoxes's, or, where it left the pixel, from Box, which also says whether it is sampled.
void TileWarper::AreaPixelSupport(const Tile &rect, int x, int y, long long &c0, long long &c1,
                                  long long &r0, long long &r1) {
  const std::size_t pixel = static_cast<std::size_t>(y) * rect.width + x;
  if (easy[pixel] != 0) {
    c0 = supportC0[pixel];
    c1 = supportC1[pixel];
    r0 = supportR0[pixel];
    r1 = supportR1[pixel];
    return;
  }
  double box[4];
  sampled[pixel] = Box(rect, x, y, box) ? 1 : 0;
  boxU0[pixel] = box[0];
  boxU1[pixel] = box[1];
  boxV0[pixel] = box[2];
  boxV1[pixel] = box[3];
  AreaSupport(grid, box[0], box[1], box[2], box[3], c0, c1, r0, r1);
}

Window TileWarper::CoverageBounds(const Tile &rect) {
  const int w = rect.width;
  coverage.Clear();
  if (IsAreaMethod(method))
    AreaBoxes(rect);
  // Neighbouring pixels' supports overlap: they are merged into one rectangle while they
  // do and stay off the rows beyond the edges, and the rectangle goes to the coverage.
  bool open = false;
  long long runC0 = 0, runC1 = 0, runR0 = 0, runR1 = 0;
  for (int y = 0; y < rect.height; ++y) {
    for (int x = 0; x < w; ++x) {
      const double uc = u[y * w + x];
      if (std::isnan(uc))
        continue;
      long long c0 = 0, c1 = 0, r0 = 0, r1 = 0;
      if (IsAreaMethod(method)) {
        AreaPixelSupport(rect, x, y, c0, c1, r0, r1);
      } else {
        PointSupport(method, uc, v[y * w + x], c0, c1, r0, r1);
        if (method == Method::Nearest) {  // keep the pixel for the second pass
          u[y * w + x] = static_cast<double>(c0);
          v[y * w + x] = static_cast<double>(r0);
        }
      }
      if (r0 < 0 || r1 >= grid.height) {
        coverage.Add(c0, c1, r0, r1);
        continue;
      }
      if (open && c0 <= runC1 + 1 && c1 >= runC0 - 1) {
        runC0 = std::min(runC0, c0);
        runC1 = std::max(runC1, c1);
        runR0 = std::min(runR0, r0);
        runR1 = std::max(runR1, r1);
        continue;
      }
      if (open)
        coverage.Add(runC0, runC1, runR0, runR1);
      open = true;
      runC0 = c0;
      runC1 = c1;
      runR0 = r0;
      runR1 = r1;
    }
  }
  if (open)
    coverage.Add(runC0, runC1, runR0, runR1);
  return coverage.Bounds();
}

bool TileWarper::PlainBounds(const Tile &rect, Window &bounds) const {
  if (IsAreaMethod(method))
    return false;
  const std::size_t n = static_cast<std::size_t>(rect.width) * rect.height;
  double uMin = HUGE_VAL, uMax = -HUGE_VAL, vMin = HUGE_VAL, vMax = -HUGE_VAL;
  const double *pu = u.data(), *pv = v.data();
  for (std::size_t k = 0; k < n; ++k) {  // NaN (a point off the source) compares false
    const double a = pu[k], b = pv[k];
    uMin = a < uMin ? a : uMin;
    uMax = a > uMax ? a : uMax;
    vMin = b < vMin ? b : vMin;
    vMax = b > vMax ? b : vMax;
  }
  if (!(uMin <= uMax && vMin <= vMax))
    return false;
  long long c0 = 0, c1 = 0, r0 = 0, r1 = 0, a0 = 0, a1 = 0, b0 = 0, b1 = 0;
  PointSupport(method, uMin, vMin, c0, a1, r0, b1);
  PointSupport(method, uMax, vMax, a0, c1, b0, r1);
  // Inside the raster (no tap folds), and on a wrapping source less than half way round,
  // so that the shorter way round, which the coverage takes, is this one.
  if (c0 < 0 || c1 >= grid.width || r0 < 0 || r1 >= grid.height ||
      (grid.wraps && 2 * (c1 - c0 + 1) > grid.width))
    return false;
  bounds.sourceWidth = grid.width;
  bounds.row0 = r0;
  bounds.rows = r1 - r0 + 1;
  bounds.column0 = c0;
  bounds.columns = c1 - c0 + 1;
  return true;
}

// A rectangle's window would pass the budget (a rectangle of one pixel is read however large).
bool TileWarper::TooLarge(const Window &bounds, const Tile &rect) const {
  const std::size_t bytes = bounds.Pixels() * sizeof(double) * bands;
  return bytes > windowBytes && (rect.width > 1 || rect.height > 1);
}

void TileWarper::ReadWindow(const Window &bounds) {
  window.row0 = bounds.row0;
  window.rows = bounds.rows;
  window.column0 = bounds.column0;
  window.columns = bounds.columns;
  reader.Read(window, firstBand, bands);
  if (IsAreaMethod(method))
    WeighRows(grid, window);
}

// Nearest on a rectangle whose pixels all lie inside the raster (PlainBounds): every u + 1/2
// and v + 1/2 is at least 0 there, so truncation is the floor; no tap folds.
void TileWarper::SampleNearestInside(const Tile &rect, const Placement &at, double *out) const {
  const std::size_t w = static_cast<std::size_t>(rect.width);
  const long long row0 = window.row0, column0 = window.column0, columns = window.columns;
  for (int y = 0; y < rect.height; ++y) {
    const double *pu = u.data() + static_cast<std::size_t>(y) * w;
    const double *pv = v.data() + static_cast<std::size_t>(y) * w;
    const std::size_t first = at.At(0, y);
    for (std::size_t x = 0; x < w; ++x) {
      if (std::isnan(pu[x]))
        continue;
      const double right = pu[x] + 0.5, down = pv[x] + 0.5;  // from the first edges
      const auto column = static_cast<long long>(right);
      const auto row = static_cast<long long>(down);
      const auto offset = static_cast<std::size_t>((row - row0) * columns + column - column0);
      for (int b = 0; b < bands; ++b)
        out[b * at.plane + first + x] = window.Band(b)[offset];
    }
  }
}

// Bilinear, cubic or lanczos on a rectangle whose taps all lie inside the raster, row by row.
void TileWarper::SamplePointsInRows(const Tile &rect, const Placement &at, double *out) const {
  const std::size_t w = static_cast<std::size_t>(rect.width);
  for (int y = 0; y < rect.height; ++y) {
    const std::size_t row = static_cast<std::size_t>(y) * w;
    SamplePointsInside(method, grid, window, u.data() + row, v.data() + row, w, out + at.At(0, y),
                       at.plane);
  }
}

// Any point method, pixel by pixel, its taps folded at the edges and across the seam.
void TileWarper::SampleEach(const Tile &rect, const Placement &at, double *out) {
  const int w = rect.width;
  for (int y = 0; y < rect.height; ++y) {
    for (int x = 0; x < w; ++x) {
      const double uc = u[y * w + x];
      if (std::isnan(uc))
        continue;
      const std::size_t k = at.At(x, y);
      if (method == Method::Nearest) {  // the pixel CoverageBounds found
        long long column = static_cast<long long>(uc);
        long long row = static_cast<long long>(v[y * w + x]);
        if (column < 0 || column >= grid.width || row < 0 || row >= grid.height)
          grid.Fold(column, row, column, row);
        const std::size_t offset = window.Offset(column, row);
        for (int b = 0; b < bands; ++b)
          out[b * at.plane + k] = window.Band(b)[offset];
        continue;
      }
      SamplePoint(method, grid, window, uc, v[y * w + x], values.data());
      for (int b = 0; b < bands; ++b)
        out[b * at.plane + k] = values[b];
    }
  }
}

// Average or mode, each pixel over the box CoverageBounds kept (on one band, most through
// SmallFootprint), or its sampled footprint. A box RowBoxes made is widened already, with its
// support, and widening it again leaves it as it is: given to SampleArea or ModeKernel, it
// gives what the box as Box makes it gives.
void TileWarper::SampleAreas(const Tile &rect, const Placement &at, double *out) {
  const int w = rect.width;
  const double *plane = window.Band(0);
  for (int y = 0; y < rect.height; ++y) {
    for (int x = 0; x < w; ++x) {
      const std::size_t pixel = static_cast<std::size_t>(y) * w + x;
      if (std::isnan(u[pixel]))
        continue;
      const double u0 = boxU0[pixel], u1 = boxU1[pixel], v0 = boxV0[pixel], v1 = boxV1[pixel];
      const bool one = bands == 1 && sampled[pixel] == 0 &&
                       (easy[pixel] != 0 ? small.SetSupported(grid, window, u0, u1, v0, v1,
                                                              supportC0[pixel], supportC1[pixel],
                                                              supportR0[pixel], supportR1[pixel])
                                         : small.Set(grid, window, u0, u1, v0, v1));
      if (one)
        values[0] = method == Method::Mode ? small.Mode(plane) : small.Average(plane);
      else if (sampled[pixel] != 0)
        SampleFootprint(rect, x, y, values.data());
      else if (method == Method::Mode)
        mode.Sample(grid, window, u0, u1, v0, v1, values.data());
      else
        SampleArea(grid, window, u0, u1, v0, v1, values.data());
      const std::size_t k = at.At(x, y);
      for (int b = 0; b < bands; ++b)
        out[b * at.plane + k] = values[b];
    }
  }
}

void TileWarper::WarpRect(const Tile &tile, const Tile &rect, std::vector<double> &out) {
  MapRect(rect);
  if (IsAreaMethod(method) && SampleAreasInOnePass(tile, rect, out))
    return;
  // Most rectangles read a plain block of the source, found from the bounds of their points;
  // the others (across the seam or a pole, at an edge, an area method) go through the coverage.
  Window bounds;
  const bool plain = PlainBounds(rect, bounds);
  if (!plain)
    bounds = CoverageBounds(rect);
  if (bounds.Empty())
    return;                      // nothing of the source under this rectangle: all nodata
  if (TooLarge(bounds, rect)) {  // in halves across its longer side
    Tile a = rect, b = rect;
    if (rect.width >= rect.height) {
      a.width = rect.width / 2;
      b.x0 = rect.x0 + a.width;
      b.width = rect.width - a.width;
    } else {
      a.height = rect.height / 2;
      b.y0 = rect.y0 + a.height;
      b.height = rect.height - a.height;
    }
    WarpRect(tile, a, out);
    WarpRect(tile, b, out);
    return;
  }
  ReadWindow(bounds);
  Placement at;
  at.stride = static_cast<std::size_t>(tile.width);
  at.plane = at.stride * static_cast<std::size_t>(tile.height);
  at.first = static_cast<std::size_t>(rect.y0 - tile.y0) * at.stride +
             static_cast<std::size_t>(rect.x0 - tile.x0);
  if (IsAreaMethod(method))
    SampleAreas(rect, at, out.data());
  else if (plain && method == Method::Nearest)
    SampleNearestInside(rect, at, out.data());
  else if (plain)
    SamplePointsInRows(rect, at, out.data());
  else
    SampleEach(rect, at, out.data());
}

}  // namespace varnwarp
