#ifndef VARN_PYTHON_GROUPBINDINGS_H
#define VARN_PYTHON_GROUPBINDINGS_H

#include <pybind11/pybind11.h>

namespace VarnPython {

/**
 * varn.Group: a keyword group (Varn::PvlContainer), item access by keyword
 * name. A group taken from a label refers into it (changes show in the
 * label); a group made otherwise is a value of its own. Needs varn.Keyword
 * registered first.
 */
void RegisterGroup(pybind11::module_ &module);

}  // namespace VarnPython

#endif
