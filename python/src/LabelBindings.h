#ifndef VARN_PYTHON_LABELBINDINGS_H
#define VARN_PYTHON_LABELBINDINGS_H

#include <pybind11/pybind11.h>

#include <string>

namespace VarnPython {

/**
 * varn.Label (a whole label, Varn::Pvl), varn.Group (a keyword group,
 * Varn::PvlContainer), varn.Keyword (Varn::PvlKeyword), read_label and
 * parse_label. Groups taken from a label refer into it (changes show in the
 * label); groups made otherwise are values of their own.
 */
void RegisterLabels(pybind11::module_ &module);

/** A path argument (str, bytes or os.PathLike) as a file name. */
std::string PathText(const pybind11::handle &path);

}  // namespace VarnPython

#endif
