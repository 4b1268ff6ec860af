#ifndef VARN_PYTHON_KEYWORDBINDINGS_H
#define VARN_PYTHON_KEYWORDBINDINGS_H

#include <pybind11/pybind11.h>

#include <string>

#include "PvlKeyword.h"

namespace VarnPython {

/** varn.Keyword: a keyword's name, its values and their units (Varn::PvlKeyword, held by value). */
void RegisterKeyword(pybind11::module_ &module);

/**
 * A keyword named `name` with `values` (a value, an iterable of them, or None
 * for none) and `units` (None, one str for all, or one for each value), each
 * value converted by ValueText. Raises ValueError when the counts differ,
 * and LabelError when the label writer cannot write the keyword, so that a
 * label built from Python always reads back the same.
 */
Varn::PvlKeyword MakeKeyword(const std::string &name, const pybind11::handle &values,
                             const pybind11::handle &units);

/** `keyword` itself, after checking that the label writer can write it (LabelError otherwise). */
Varn::PvlKeyword Checked(Varn::PvlKeyword keyword);

}  // namespace VarnPython

#endif
