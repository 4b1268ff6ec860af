/*
 * Compares, band by band, what the inputs of a mosaic say their pixel values mean, and strips from
 * the kept metadata whatever they disagree on. A table of items, each with its own comparison,
 * description and removal function, drives one loop, so a new kind of meaning needs only a new
 * table entry. A separate check warns when a resampling method would average palette indices.
 * Messages go out through the caller's callback, which may be empty.
 */
#include "InputAgreement.h"

#include <algorithm>
#include <cstddef>
#include <sstream>

#include <gdal.h>

namespace varnwarp {

namespace {

std::string Number(double value) {
  std::ostringstream text;
  // Seventeen digits let two doubles that compare unequal also print differently in the warning.
  text.precision(17);
  text << value;
  return text.str();
}

std::string ScaleOffset(const KeptBand &band) {
  // A missing scale reads as 1 and a missing offset as 0, the pair that leaves a pixel value
  // unchanged.
  return "scale " + Number(band.hasScale ? band.scale : 1.0) + ", offset " +
         Number(band.hasOffset ? band.offset : 0.0);
}

std::string Unit(const KeptBand &band) {
  return band.unitType.empty() ? "no unit" : "unit \"" + band.unitType + "\"";
}

std::string Table(const KeptBand &band) {
  // The table is one flat list with four numbers an entry, so 1024 numbers are reported as 256
  // entries.
  return band.colorTable.empty()
             ? "no colour table"
             : "a colour table of " + std::to_string(band.colorTable.size() / 4) + " entries";
}

std::string Categories(const KeptBand &band) {
  return band.categories.empty() ? "no category names"
                                 : std::to_string(band.categories.size()) + " category names";
}

const KeptBand *BandOf(const KeptMetadata &metadata, std::size_t b) {
  // Null tells the caller that this input has fewer bands; such an input neither disagrees nor
  // appears in the message.
  return b < metadata.bands.size() ? &metadata.bands[b] : nullptr;
}

// One item of a band: whether two bands state the same, how to name it, and
// how to drop it from the output's band.
struct Item {
  const char *what;
  bool (*same)(const KeptBand &, const KeptBand &);
  std::string (*describe)(const KeptBand &);
  void (*drop)(KeptBand &);
};

const Item kItems[] = {
    {"scales and offsets",
     [](const KeptBand &a, const KeptBand &b) {
       // The values count only where the flags are set, so a number left behind an unset flag
       // cannot cause a disagreement.
       return a.hasScale == b.hasScale && a.hasOffset == b.hasOffset &&
              (!a.hasScale || a.scale == b.scale) && (!a.hasOffset || a.offset == b.offset);
     },
     ScaleOffset,
     [](KeptBand &band) {
       band.hasScale = band.hasOffset = false;
       band.scale = 1.0;
       band.offset = 0.0;
     }},
    {"units", [](const KeptBand &a, const KeptBand &b) { return a.unitType == b.unitType; }, Unit,
     [](KeptBand &band) { band.unitType.clear(); }},
    {"colour tables",
     [](const KeptBand &a, const KeptBand &b) {
       // The palette interpretation matters only when there is a table: two bands without one
       // agree whatever that field holds.
       return a.colorTable == b.colorTable &&
              (a.colorTable.empty() || a.paletteInterpretation == b.paletteInterpretation);
     },
     Table,
     [](KeptBand &band) {
       band.colorTable.clear();
       // Without its table the band can no longer be declared a palette index, so it becomes grey;
       // other interpretations are kept.
       if (band.colorInterpretation == GCI_PaletteIndex)
         band.colorInterpretation = GCI_GrayIndex;
     }},
    {"category names",
     [](const KeptBand &a, const KeptBand &b) { return a.categories == b.categories; }, Categories,
     [](KeptBand &band) { band.categories.clear(); }},
};

}  // namespace

void DropDisagreeingMeanings(KeptMetadata &kept, const std::vector<KeptMetadata> &others,
                             const std::vector<std::string> &paths,
                             const std::function<void(const std::string &)> &warn) {
  for (std::size_t b = 0; b < kept.bands.size(); ++b) {
    // Items are judged one at a time, so differing units do not cost the band a colour table that
    // agrees.
    for (const Item &item : kItems) {
      KeptBand &first = kept.bands[b];
      const bool differ = std::any_of(others.begin(), others.end(), [&](const KeptMetadata &o) {
        const KeptBand *band = BandOf(o, b);
        return band != nullptr && !item.same(first, *band);
      });
      if (!differ)
        continue;
      std::string message = "the inputs' band " + std::to_string(b + 1) + " " + item.what +
                            " differ ([" + paths.front() + "]: " + item.describe(first);
      for (std::size_t i = 0; i < others.size(); ++i) {
        // The first input's path is at index 0, so others[i] pairs with paths[i + 1]; paths must
        // hold one entry more than others.
        if (const KeptBand *band = BandOf(others[i], b))
          message += "; [" + paths[i + 1] + "]: " + item.describe(*band);
      }
      message += "): the output states none, and its pixels hold each input's own values";
      // Dropping comes after the message is built, because describe(first) reads the fields
      // cleared here, and it happens even when there is no callback.
      item.drop(first);
      if (warn)
        warn(message);
    }
  }
}

void WarnOfBlendedPalette(const KeptMetadata &input, const std::string &path, Method method,
                          const std::function<void(const std::string &)> &warn) {
  if (method == Method::Nearest || method == Method::Mode || !warn)
    return;
  for (std::size_t b = 0; b < input.bands.size(); ++b) {
    if (input.bands[b].colorTable.empty())
      continue;
    warn("[" + path + "] band " + std::to_string(b + 1) + " has a colour table: -r " +
         MethodName(method) +
         " blends its indices into values that are not its classes; nearest or mode keep them");
    // One warning an input is enough: the bands after the first with a table are not looked at.
    return;
  }
}

}  // namespace varnwarp
