#include "CheckedPoints.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "PvlKeyword.h"
#include "Raise.h"
#include "RangeWalk.h"

namespace Varn {

namespace {

// Points checked and projected at a time, so that the refusal pass reads
// inputs and outputs that are still in the cache; on the stack.
constexpr std::size_t kBlock = 1024;

// Runs `batch` on n points in blocks, refusing those `refuse` picks: their
// flags are taken before the batch writes, since the outputs may be the inputs.
template <typename Refuse, typename Batch>
std::size_t InBlocks(std::size_t n, const double *a, const double *b, double *outA, double *outB,
                     Refuse refuse, Batch batch) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  std::size_t finite = 0;
  bool refused[kBlock];
  for (std::size_t start = 0; start < n; start += kBlock) {
    const std::size_t count = std::min(kBlock, n - start);
    bool any = false;
    for (std::size_t i = 0; i < count; ++i) {
      refused[i] = refuse(a[start + i], b[start + i]);
      any = any || refused[i];
    }
    finite += batch(count, a + start, b + start, outA + start, outB + start);
    if (!any)
      continue;
    for (std::size_t i = 0; i < count; ++i) {
      if (!refused[i])
        continue;
      if (std::isfinite(outA[start + i]) && std::isfinite(outB[start + i]))
        --finite;
      outA[start + i] = kNaN;
      outB[start + i] = kNaN;
    }
  }
  return finite;
}

}  // namespace

CheckedPoints::CheckedPoints(const Projection &projection, const PvlContainer &mapping)
    : projection(projection), oppositePole(OppositePoleLatitude(projection.TrueScaleLatitude())) {
  if (!mapping.HasKeyword("CenterLongitude"))
    return;
  const double center = mapping.FindKeyword("CenterLongitude")[0].ToDouble();
  std::string why;
  if (!CenterLongitudeFits(center, projection.MinimumLongitude(), &why)) {
    VARN_RAISE(vException::InvalidValue,
               why + "; a point's longitude beside it would keep too few digits");
  }
}

std::size_t CheckedPoints::Forward(std::size_t n, const double *lat, const double *lon, double *x,
                                   double *y) const {
  return InBlocks(
      n, lat, lon, x, y,
      [this](double la, double lo) { return ForwardFault(la, lo) != GroundPointFault::None; },
      [this](std::size_t m, const double *a, const double *b, double *c, double *d) {
        return projection.Forward(m, a, b, c, d);
      });
}

std::size_t CheckedPoints::Inverse(std::size_t n, const double *x, const double *y, double *lat,
                                   double *lon) const {
  return InBlocks(
      n, x, y, lat, lon, [](double px, double py) { return !InverseAccepts(px, py); },
      [this](std::size_t m, const double *a, const double *b, double *c, double *d) {
        return projection.Inverse(m, a, b, c, d);
      });
}

}  // namespace Varn
