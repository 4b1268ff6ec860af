#ifndef VARN_PYTHON_WARPBINDINGS_H
#define VARN_PYTHON_WARPBINDINGS_H

#include <pybind11/pybind11.h>

namespace VarnPython {

/**
 * varn._varn.WarpSession: varnwarp's warp made ready (WarpSession) from a
 * label, one or more inputs and varnwarp's own options, with its output
 * grid, type, nodata and CRS, and tile(x0, y0, width, height) giving any
 * tile of the output as varnwarp writes it, the GIL released while it is
 * computed; and varn._varn.write_warp(label, inputs, options, output),
 * varnwarp's whole run into a file (any format it writes), returning its
 * warnings. Errors: varn.Error for the label, RuntimeError (varnwarp's
 * message) for the inputs and the grid, ValueError for bad options.
 */
void RegisterWarp(pybind11::module_ &module);

}  // namespace VarnPython

#endif
