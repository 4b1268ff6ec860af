#ifndef VARN_PYTHON_LABELBINDINGS_H
#define VARN_PYTHON_LABELBINDINGS_H

#include <pybind11/pybind11.h>

namespace VarnPython {

/**
 * varn.Label (a whole label, Varn::Pvl), with read_label and parse_label.
 * Groups taken from a label refer into it. Needs varn.Group registered first.
 */
void RegisterLabel(pybind11::module_ &module);

}  // namespace VarnPython

#endif
