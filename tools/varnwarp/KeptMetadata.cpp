/*
 * Carries a raster's descriptive metadata from one GDAL dataset to another in two steps. Read
 * opens the raster at a path, copies what it finds into plain strings, numbers and vectors, and
 * lets the dataset go on return, so the result holds no pointer into GDAL. Write later sets those
 * values on an open dataset, matching bands by position. Filtering happens while reading; Write
 * passes over values that are empty or neutral.
 */
#include "KeptMetadata.h"

#include <cstring>
#include <memory>
#include <stdexcept>

#include <cpl_string.h>
#include <gdal_priv.h>

#include "OutputCrs.h"
#include "ZarrBands.h"

namespace varnwarp {

namespace {

// The default domain's items of an object, without those `drop` names.
template <class Drop>
MetadataItems ItemsOf(GDALMajorObject &object, Drop drop) {
  MetadataItems items;
  char **list = object.GetMetadata();
  for (int i = 0; list != nullptr && list[i] != nullptr; ++i) {
    // CPLParseNameValue allocates the key, which must be freed on every pass, also for a dropped
    // item; the value points into the list entry and is not freed.
    char *key = nullptr;
    const char *value = CPLParseNameValue(list[i], &key);
    if (key != nullptr && value != nullptr && !drop(std::string(key)))
      items.emplace_back(key, value);
    CPLFree(key);
  }
  return items;
}

KeptBand ReadBand(GDALRasterBand &band, bool items) {
  KeptBand kept;
  if (items) {
    kept.description = band.GetDescription();
    kept.items =
        ItemsOf(band, [](const std::string &key) { return key.rfind("STATISTICS_", 0) == 0; });
  }
  if (const char *unit = band.GetUnitType())
    kept.unitType = unit;
  int has = 0;
  kept.scale = band.GetScale(&has);
  // A scale of 1 or an offset of 0 changes no value, so it counts as not stated and Write leaves
  // it unset.
  kept.hasScale = has != 0 && kept.scale != 1.0;
  kept.offset = band.GetOffset(&has);
  kept.hasOffset = has != 0 && kept.offset != 0.0;
  kept.colorInterpretation = band.GetColorInterpretation();
  if (const GDALColorTable *table = band.GetColorTable()) {
    kept.paletteInterpretation = table->GetPaletteInterpretation();
    for (int i = 0; i < table->GetColorEntryCount(); ++i) {
      const GDALColorEntry *entry = table->GetColorEntry(i);
      // Entries are flattened to four shorts each: entry 2 takes positions 8 to 11.
      kept.colorTable.insert(kept.colorTable.end(), {entry->c1, entry->c2, entry->c3, entry->c4});
    }
  }
  if (char **names = band.GetCategoryNames()) {
    for (int i = 0; names[i] != nullptr; ++i)
      kept.categories.emplace_back(names[i]);
  }
  return kept;
}

}  // namespace

KeptMetadata KeptMetadata::Read(const std::string &path, bool items) {
  std::unique_ptr<GDALDataset> dataset = OpenRaster(path);
  if (!dataset)
    throw std::runtime_error("cannot open [" + path + "] again for its metadata");
  KeptMetadata kept;
  if (items) {
    kept.dataset = ItemsOf(*dataset, [](const std::string &key) {
      return key == "AREA_OR_POINT" || key == kLabelMetadataItem ||
             key == kEscapedLabelMetadataItem;
    });
  }
  for (int b = 1; b <= dataset->GetRasterCount(); ++b)
    kept.bands.push_back(ReadBand(*dataset->GetRasterBand(b), items));
  return kept;
}

bool KeptMetadata::Write(GDALDataset &dataset) const {
  bool written = true;
  // The call stands before "&& written" here and below, so that one refusal does not short-circuit
  // the items after it; the result still ends up false.
  for (const auto &item : this->dataset)
    written =
        dataset.SetMetadataItem(item.first.c_str(), item.second.c_str()) == CE_None && written;
  // Stops at the smaller of the two band counts; `b` is 0-based, GDAL's band numbers start at 1.
  for (std::size_t b = 0; b < bands.size() && static_cast<int>(b) < dataset.GetRasterCount(); ++b) {
    const KeptBand &kept = bands[b];
    GDALRasterBand &band = *dataset.GetRasterBand(static_cast<int>(b) + 1);
    if (!kept.description.empty())
      band.SetDescription(kept.description.c_str());
    for (const auto &item : kept.items)
      written = band.SetMetadataItem(item.first.c_str(), item.second.c_str()) == CE_None && written;
    if (!kept.unitType.empty())
      written = band.SetUnitType(kept.unitType.c_str()) == CE_None && written;
    if (kept.hasScale)
      written = band.SetScale(kept.scale) == CE_None && written;
    if (kept.hasOffset)
      written = band.SetOffset(kept.offset) == CE_None && written;
    const GDALDataType type = band.GetRasterDataType();
    // On other band types the table is passed over without turning the result false.
    if (!kept.colorTable.empty() && (type == GDT_Byte || type == GDT_UInt16)) {
      GDALColorTable table(static_cast<GDALPaletteInterp>(kept.paletteInterpretation));
      // Steps by whole entries: 8 shorts give i = 0 and 4, hence colour entries 0 and 1.
      for (std::size_t i = 0; i + 3 < kept.colorTable.size(); i += 4) {
        const GDALColorEntry entry = {kept.colorTable[i], kept.colorTable[i + 1],
                                      kept.colorTable[i + 2], kept.colorTable[i + 3]};
        table.SetColorEntry(static_cast<int>(i / 4), &entry);
      }
      written = band.SetColorTable(&table) == CE_None && written;
    }
    if (kept.colorInterpretation != GCI_Undefined)
      written = band.SetColorInterpretation(
                    static_cast<GDALColorInterp>(kept.colorInterpretation)) == CE_None &&
                written;
    if (!kept.categories.empty()) {
      CPLStringList names;
      for (const std::string &name : kept.categories)
        names.AddString(name.c_str());
      written = band.SetCategoryNames(names.List()) == CE_None && written;
    }
  }
  return written;
}

}  // namespace varnwarp
