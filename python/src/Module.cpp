// varn._varn: the compiled part of the Python package varn.

#include <pybind11/pybind11.h>

#include "CrsBindings.h"
#include "Errors.h"
#include "GroupBindings.h"
#include "KeywordBindings.h"
#include "LabelBindings.h"
#include "ProjectionBindings.h"
#include "PythonText.h"
#include "WarpBindings.h"

// Fills the extension module by handing one module object to each binding unit's registration in
// turn. RegisterShownText takes no module because it adds a codec error handler to the
// interpreter, and must run before ShownText decodes anything.
PYBIND11_MODULE(_varn, module) {
  module.doc() = "The compiled part of the package varn: labels, errors and projections.";
  VarnPython::RegisterShownText();
  VarnPython::RegisterErrors(module);
  VarnPython::RegisterKeyword(module);
  VarnPython::RegisterGroup(module);
  VarnPython::RegisterLabel(module);
  VarnPython::RegisterProjection(module);
  VarnPython::RegisterCrs(module);
  VarnPython::RegisterWarp(module);
}
