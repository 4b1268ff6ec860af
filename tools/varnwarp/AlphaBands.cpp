/*
 * Decides how alpha bands enter and leave a warp, and keeps the per-band lists of InputInfo in
 * step with that decision. OutputHasAlpha gives the answer that ApplyAlphaBands takes as
 * outputAlpha. ApplyAlphaBands then edits the band lists, and SetAlphaOutput and MapKeptBands read
 * the fields it leaves, so they come after it.
 */
#include "AlphaBands.h"

#include <stdexcept>

#include <gdal.h>

#include "BandTypes.h"

namespace varnwarp {

// The -nosrcalpha option cancels only the alpha found by colour interpretation; -dstalpha gives an
// output alpha regardless.
bool OutputHasAlpha(const WarpOptions &options, const InputInfo &first) {
  return options.dstAlpha || (first.lastBandAlpha && !options.noSrcAlpha);
}

void ApplyAlphaBands(const WarpOptions &options, bool outputAlpha, InputInfo &input) {
  const bool sourceAlpha = options.srcAlpha || (input.lastBandAlpha && !options.noSrcAlpha);
  // With -srcalpha the message blames the option; the next test then sees only an alpha taken from
  // the file.
  if (sourceAlpha && input.bands < 2 && options.srcAlpha)
    throw std::runtime_error("-srcalpha: [" + input.path +
                             "] has one band, which would leave no band of values beside the "
                             "alpha");
  if (sourceAlpha && input.bands < 2)  // taken as alpha by its colour interpretation alone
    throw std::runtime_error("[" + input.path +
                             "] has one band, whose colour interpretation is alpha: as its alpha "
                             "it would leave no band of values; give -nosrcalpha to warp it as a "
                             "band of values");
  if (sourceAlpha) {
    input.datasetMask = false;  // gdalwarp takes the alpha in place of a mask band
    // Set before the band count can shrink: with four bands this is 3, and it stays 3 when the
    // alpha is dropped below and bands becomes 3.
    input.alphaBand = input.bands - 1;
    input.alphaMax = input.lastBandAlphaMax;
    if (!outputAlpha) {  // the alpha only masks: not a band of the output
      input.fileBands.pop_back();
      input.bandTypes.pop_back();
      input.hasNodata.pop_back();
      input.nodata.pop_back();
      input.bands -= 1;
      input.blendAlpha = true;
    } else {
      input.outputAlpha = input.bands - 1;
    }
  } else if (outputAlpha) {
    // The -1 says that no file band lies behind this one; MapKeptBands tests for it. The four
    // lists grow together, and outputAlpha takes the old count: three bands give index 3 and a new
    // count of 4.
    input.fileBands.push_back(-1);
    input.bandTypes.push_back(GDT_Byte);
    input.hasNodata.push_back(false);
    input.nodata.push_back(0.0);
    input.outputAlpha = input.bands;
    input.bands += 1;
  }
  // The band types may have changed above, so the common type is worked out again.
  if (sourceAlpha || outputAlpha)
    input.dataType = CommonType(input.bandTypes);
}

void SetAlphaOutput(int outputType, const OutputNodata &nodata, bool nodataOfItsOwn, Method method,
                    InputInfo &input) {
  input.outputAlphaMax =
      outputType == GDT_Int16 ? 32767.0 : (outputType == GDT_UInt16 ? 65535.0 : 255.0);
  input.alphaFull = IsAreaMethod(method);
  // Floating-point outputs use 255 as full opacity, so their least alpha is 0.0255; other types
  // use 0.5.
  input.alphaLeast =
      outputType == GDT_Float32 || outputType == GDT_Float64 ? 0.0001 * input.outputAlphaMax : 0.5;
  // blendAlpha is set only where a source alpha was left out of the output, so an output with its
  // own alpha never blends here.
  input.alphaBlends = input.blendAlpha && (!nodata.declared || !nodataOfItsOwn);
  input.alphaFill = 0.0;
}

// Builds the new list apart from metadata.bands, which is still being read by file index. File
// bands 0, 1, 2, -1 with outputAlpha 3 give three copies and a default entry marked as alpha. An
// index past the end of the metadata also gets a default entry.
void MapKeptBands(const InputInfo &first, KeptMetadata &metadata) {
  std::vector<KeptBand> bands;
  bands.reserve(static_cast<std::size_t>(first.bands));
  for (int b = 0; b < first.bands; ++b) {
    const int file = first.fileBands[static_cast<std::size_t>(b)];
    bands.push_back(file >= 0 && static_cast<std::size_t>(file) < metadata.bands.size()
                        ? metadata.bands[static_cast<std::size_t>(file)]
                        : KeptBand());
    if (b == first.outputAlpha)
      bands.back().colorInterpretation = GCI_AlphaBand;
  }
  metadata.bands = std::move(bands);
}

}  // namespace varnwarp
