#ifndef VARN_TOOLS_WARP_ALPHABANDS_H
#define VARN_TOOLS_WARP_ALPHABANDS_H

#include "BandNodata.h"
#include "InputRaster.h"
#include "KeptMetadata.h"
#include "Method.h"
#include "WarpOptions.h"

namespace varnwarp {

/**
 * gdalwarp 3.6's alpha bands. The input's alpha is its last band, taken as
 * a mask (SourceMask) with -srcalpha, or where its colour interpretation is
 * alpha unless -nosrcalpha makes it a band of values. The output has an
 * alpha band with -dstalpha, or where the first input's last band is alpha
 * and -nosrcalpha is not given: the input's own alpha in its place, or one
 * added after the bands. Refusals raise std::runtime_error naming the option.
 */

/** Whether the output has an alpha band, decided on the first input. */
bool OutputHasAlpha(const WarpOptions &options, const InputInfo &first);

/**
 * Makes `input`'s warp bands (InputInfo::fileBands): the source alpha, if
 * any, is left out of them unless it is the output's alpha; an added alpha
 * band (type Byte, no nodata) goes last. A source alpha masks in place of
 * the file's mask band (datasetMask). A single band taken as the alpha is
 * refused, naming -srcalpha where it is given, else -nosrcalpha as the way
 * through. Before -srcnodata is applied: its values are the data bands'.
 */
void ApplyAlphaBands(const WarpOptions &options, bool outputAlpha, InputInfo &input);

/**
 * What the output's type, nodata and method make of the alpha: its value
 * of full opacity, the least a resampled one with data takes, full opacity
 * wherever an area method has data, and
 * whether a partly transparent pixel blends towards 0 without an output
 * alpha: as in gdalwarp, where the output states no nodata, or only
 * varnwarp's default 0 or NaN (`nodataOfItsOwn` false: neither -dstnodata
 * nor the first input gave one).
 */
void SetAlphaOutput(int outputType, const OutputNodata &nodata, bool nodataOfItsOwn, Method method,
                    InputInfo &input);

/**
 * The kept metadata of the file's bands laid out as the warp's bands:
 * the source alpha's left out with it, an added alpha band's colour
 * interpretation alpha, and the output alpha's alpha in every case.
 */
void MapKeptBands(const InputInfo &first, KeptMetadata &metadata);

}  // namespace varnwarp

#endif
