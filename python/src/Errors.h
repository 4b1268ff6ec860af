#ifndef VARN_PYTHON_ERRORS_H
#define VARN_PYTHON_ERRORS_H

#include <pybind11/pybind11.h>

#include "vException.h"

namespace VarnPython {

/**
 * Makes every vException that reaches Python a varn.Error (varn.LabelError
 * or varn.FileError by its category) carrying the whole chain. The classes
 * live in varn._errors, which is imported here.
 */
void RegisterErrors(pybind11::module_ &module);

}  // namespace VarnPython

#endif
