#ifndef VARN_PYTHON_PROJECTIONBINDINGS_H
#define VARN_PYTHON_PROJECTIONBINDINGS_H

#include <pybind11/pybind11.h>

namespace VarnPython {

/**
 * varn._varn.ProjectionCore: a projection made by the plug-in loader from a
 * copy of a label, with its array operations (GIL released, split across
 * threads) and its settings. varn.Projection wraps it with NumPy's
 * broadcasting and the Python-facing signatures.
 *
 * Thread safety: forward and inverse run Projection::Forward and Inverse,
 * which several threads may call on one object; everything else runs with
 * the GIL held, so never alongside another Python thread's use of the same
 * object except for those two, which touch no member that it changes.
 */
void RegisterProjection(pybind11::module_ &module);

}  // namespace VarnPython

#endif
