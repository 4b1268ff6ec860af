#ifndef VARN_PYTHON_CRSBINDINGS_H
#define VARN_PYTHON_CRSBINDINGS_H

#include <pybind11/pybind11.h>

namespace VarnPython {

/**
 * The CRS library's calls on a Mapping group (varn.Group): crs_wkt,
 * crs_projjson, crs_proj_string, crs_identifier, mapping_from_crs and
 * scale_factors, for varn._crs; and Label.add, Label.clear. Needs
 * varn.Group and varn.Label registered first.
 */
void RegisterCrs(pybind11::module_ &module);

}  // namespace VarnPython

#endif
