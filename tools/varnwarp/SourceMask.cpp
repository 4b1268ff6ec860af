#include "SourceMask.h"

#include <algorithm>
#include <cmath>

#include "InputRaster.h"

namespace varnwarp {

namespace {

// Whether `value` is the band's nodata value `nodata` (NaN matching NaN).
inline bool Holds(double value, double nodata) {
  return value == nodata || (std::isnan(nodata) && std::isnan(value));
}

// gdalwarp's bounds on an alpha's share of full opacity: below the first it writes nothing
// from the pixel (no band, nor the output alpha: it is no data), from the second on the pixel
// is opaque.
constexpr double kBlendLowest = 0.0001;
constexpr double kBlendOpaque = 0.9999;

}  // namespace

SourceMask::SourceMask(const InputInfo &i) : info(i) {}

// An alpha's share of full opacity, as gdalwarp computes it: in single precision, at most 1.
double SourceMask::Density(double alphaValue) const {
  const auto inverse = static_cast<float>(1.0 / info.alphaMax);
  return static_cast<double>(std::min(1.0F, static_cast<float>(alphaValue) * inverse));
}

// A band of the values: neither the source alpha nor an added alpha band.
bool SourceMask::IsData(int band) const {
  const int file = info.fileBands[static_cast<std::size_t>(band)];
  return file >= 0 && file != info.alphaBand;
}

// Warp band `band`'s plane as read: the window's own, or read into `scratch`.
const double *SourceMask::Plane(const Window &window, int firstBand, int band,
                                std::vector<double> &scratch, const PlaneReader &readOther) const {
  const int inWindow = band - firstBand;
  if (inWindow >= 0 && inWindow < window.bands)
    return window.Band(inWindow);
  scratch.resize(window.Pixels());
  readOther(info.fileBands[static_cast<std::size_t>(band)], scratch.data());
  return scratch.data();
}

// A data band's values as read become NaN where they are not data, and blend with the fill
// where a source alpha says so.
void SourceMask::Mask(double *p, std::size_t n, int band) const {
  const auto k = static_cast<std::size_t>(band);
  const bool own = !unified && info.hasNodata[k];
  const double value = info.nodata[k];
  const bool masked = !dead.empty();
  if (!own && !masked && !info.blendAlpha)
    return;  // every value read is data (NaN aside)
  // Only nodata to mark: a loop for each rule, free of the blend's tests (the band's own value
  // alone, as in a file without a mask or an alpha, costs what it did before them).
  if (!info.alphaBlends) {
    if (!masked) {  // own
      for (std::size_t i = 0; i < n; ++i) {
        if (p[i] == value)
          p[i] = NAN;
      }
    } else if (!own) {
      for (std::size_t i = 0; i < n; ++i) {
        if (dead[i] != 0)
          p[i] = NAN;
      }
    } else {
      for (std::size_t i = 0; i < n; ++i) {
        if (dead[i] != 0 || p[i] == value)
          p[i] = NAN;
      }
    }
    return;
  }
  for (std::size_t i = 0; i < n; ++i) {
    if ((masked && dead[i] != 0) || (own && p[i] == value)) {
      p[i] = NAN;
    } else if (info.alphaBlends && !std::isnan(p[i])) {  // dead covers the nearly transparent
      const double d = Density(alpha[i]);
      if (d < kBlendOpaque)
        p[i] = p[i] * d + info.alphaFill * (1.0 - d);
    }
  }
}

void SourceMask::Apply(Window &window, int firstBand, const PlaneReader &readOther,
                       const MaskReader &readMask) {
  const std::size_t plane = window.Pixels();
  if (plane == 0)
    return;
  int dataBands = 0;
  bool allHaveNodata = true;
  for (int b = 0; b < info.bands; ++b) {
    if (IsData(b)) {
      ++dataBands;
      allHaveNodata = allHaveNodata && info.hasNodata[static_cast<std::size_t>(b)];
    }
  }
  unified = info.unifiedNodata && dataBands > 1;
  const bool uniteNodata = unified && allHaveNodata;
  dead.clear();
  if (info.alphaBand >= 0 || uniteNodata || info.datasetMask)
    dead.assign(plane, 0);
  if (info.datasetMask) {  // never beside a source alpha (AlphaBands.h)
    readMask(dead.data());
    for (std::size_t i = 0; i < plane; ++i)
      dead[i] = static_cast<unsigned char>(dead[i] == 0);
  }
  if (info.alphaBand >= 0) {
    int band = 0;
    while (info.fileBands[static_cast<std::size_t>(band)] != info.alphaBand &&
           band + 1 < info.bands)
      ++band;
    const bool inWarp = info.fileBands[static_cast<std::size_t>(band)] == info.alphaBand;
    if (inWarp) {
      const double *a = Plane(window, firstBand, band, other, readOther);
      alpha.assign(a, a + plane);
    } else {  // dropped from the output (blendAlpha): read from the file
      alpha.resize(plane);
      readOther(info.alphaBand, alpha.data());
    }
    for (std::size_t i = 0; i < plane; ++i)
      dead[i] = static_cast<unsigned char>(!(Density(alpha[i]) >= kBlendLowest));
  }
  if (uniteNodata) {
    allHeld.assign(plane, 1);
    for (int b = 0; b < info.bands; ++b) {
      if (!IsData(b))
        continue;
      const double *p = Plane(window, firstBand, b, other, readOther);
      const double value = info.nodata[static_cast<std::size_t>(b)];
      for (std::size_t i = 0; i < plane; ++i)
        allHeld[i] = static_cast<unsigned char>(allHeld[i] & (Holds(p[i], value) ? 1 : 0));
    }
    for (std::size_t i = 0; i < plane; ++i)
      dead[i] = static_cast<unsigned char>(dead[i] | allHeld[i]);
  }
  const int alphaInWindow = info.outputAlpha - firstBand;
  const bool fillAlpha =
      info.outputAlpha >= 0 && alphaInWindow >= 0 && alphaInWindow < window.bands;
  if (fillAlpha)
    anyData.assign(plane, 0);
  for (int b = 0; b < info.bands; ++b) {
    if (!IsData(b))
      continue;
    const int inWindow = b - firstBand;
    double *p = nullptr;
    if (inWindow >= 0 && inWindow < window.bands) {
      p = window.data.data() + plane * static_cast<std::size_t>(inWindow);
    } else if (fillAlpha) {  // a band outside the window, for whether the pixel has data
      other.resize(plane);
      readOther(info.fileBands[static_cast<std::size_t>(b)], other.data());
      p = other.data();
    } else {
      continue;
    }
    Mask(p, plane, b);
    if (fillAlpha) {
      for (std::size_t i = 0; i < plane; ++i)
        anyData[i] = static_cast<unsigned char>(anyData[i] | (std::isnan(p[i]) ? 0 : 1));
    }
  }
  if (!fillAlpha)
    return;
  double *out = window.data.data() + plane * static_cast<std::size_t>(alphaInWindow);
  const bool full = info.alphaFull || info.alphaBand < 0;
  const double scale = info.outputAlphaMax / info.alphaMax;
  for (std::size_t i = 0; i < plane; ++i) {
    if (anyData[i] == 0)
      out[i] = NAN;
    else
      out[i] = full ? info.outputAlphaMax : alpha[i] * scale;
  }
}

}  // namespace varnwarp
