/*
 * Registers the calls that turn a Mapping group into CRS text and back, compute scale factors over
 * arrays, and edit labels. The text calls pass the group straight to Varn::Crs and return its
 * result. Factors does its Python work at the two ends, making the arrays first and the tuple
 * last, and runs the loop between them on raw pointers without the interpreter lock. Label must
 * already be on the module, since two methods are attached to it here.
 */
#include "CrsBindings.h"

#include <pybind11/numpy.h>

#include <cmath>
#include <limits>
#include <string>

#include "CrsText.h"
#include "MappingFromCrs.h"
#include "Pvl.h"
#include "PvlContainer.h"
#include "PythonText.h"
#include "ScaleFactors.h"

namespace py = pybind11;

namespace VarnPython {

namespace {

using Array = py::array_t<double, py::array::c_style | py::array::forcecast>;
using Varn::PvlContainer;

// The match is exact, case included: "wkt2_2019" raises ValueError.
Varn::Crs::WktVersion VersionOf(const std::string &name) {
  if (name == "WKT2_2019")
    return Varn::Crs::WktVersion::Wkt2_2019;
  if (name == "WKT1_GDAL")
    return Varn::Crs::WktVersion::Wkt1Gdal;
  throw py::value_error("unknown WKT version '" + name + "' (WKT2_2019 or WKT1_GDAL)");
}

/** h, k, s, omega, gamma and the four derivatives at each point (NaN where there are none). */
py::tuple Factors(const PvlContainer &mapping, const Array &lat, const Array &lon) {
  const Varn::Crs::MapScaleFactors map(mapping);
  // No broadcasting: a scalar or a 2-d array is refused. Array's c_style and forcecast flags have
  // already made the input contiguous doubles, so la[j] and lo[j] can be read directly below.
  if (lat.ndim() != 1 || lon.ndim() != 1 || lat.shape(0) != lon.shape(0))
    throw py::value_error("lat and lon must be 1-d arrays of one length");
  const py::ssize_t n = lat.shape(0);
  constexpr int kOutputs = 9;
  Array out[kOutputs];
  // The pointers are taken while the lock is held, so that the loop need not touch a Python
  // object.
  double *data[kOutputs];
  for (int i = 0; i < kOutputs; ++i) {
    out[i] = Array(n);
    data[i] = out[i].mutable_data();
  }
  const double *la = lat.data(), *lo = lon.data();
  {
    py::gil_scoped_release release;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (py::ssize_t j = 0; j < n; ++j) {
      Varn::Crs::ScaleFactors f;
      const bool given = map.At(la[j], lo[j], f);
      // This order is the order of the returned tuple, which callers unpack by position.
      const double values[kOutputs] = {f.meridianScale,     f.parallelScale,       f.arealScale,
                                       f.angularDistortion, f.meridianConvergence, f.dxDLongitude,
                                       f.dxDLatitude,       f.dyDLongitude,        f.dyDLatitude};
      // A point that At refuses gets NaN in all nine arrays, so index j means the same point in
      // input and output.
      for (int i = 0; i < kOutputs; ++i)
        data[i][j] = given ? values[i] : nan;
    }
  }
  // The inner block has ended, so the lock is held again, as building a tuple requires.
  py::tuple result(kOutputs);
  for (int i = 0; i < kOutputs; ++i)
    result[i] = out[i];
  return result;
}

}  // namespace

void RegisterCrs(py::module_ &module) {
  module.def(
      "crs_wkt",
      [](const PvlContainer &mapping, const std::string &version) {
        return Varn::Crs::Wkt(mapping, VersionOf(version));
      },
      py::arg("mapping"), py::arg("version") = "WKT2_2019",
      "The Mapping group's map as WKT (WKT2_2019 or WKT1_GDAL).");
  module.def("crs_projjson", py::overload_cast<const PvlContainer &>(&Varn::Crs::ProjJson),
             py::arg("mapping"), "The Mapping group's map as PROJJSON.");
  module.def("crs_proj_string", py::overload_cast<const PvlContainer &>(&Varn::Crs::ProjString),
             py::arg("mapping"), "The Mapping group's map as one PROJ string.");
  module.def("crs_identifier", &Varn::Crs::Identifier, py::arg("mapping"),
             "The database CRS the Mapping group's map is (\"EPSG:3031\"), or \"\".");
  module.def(
      "mapping_from_crs",
      [](const Text &crs) {
        // crs is already a C++ value, so the call needs no Python. The lock is taken back when the
        // scope ends, by return or by exception, before the result or the error is converted.
        py::gil_scoped_release release;
        return Varn::Crs::MappingFromCrs(crs.bytes);
      },
      py::arg("crs"), "A Mapping group from CRS text PROJ reads; LabelError when it cannot be.");
  module.def("scale_factors", &Factors, py::arg("mapping"), py::arg("lat"), py::arg("lon"),
             "The scale factors at points (1-d float64 arrays), NaN where there are none.");

  // A label made in code: groups added to it, and emptied again.
  py::object label = module.attr("Label");
  label.attr("add") = py::cpp_function(
      [](Varn::Pvl &l, const PvlContainer &group) { l.AddGroup(group); }, py::is_method(label),
      py::name("add"), py::arg("group"), "Adds a copy of the group at the label's end.");
  label.attr("clear") =
      py::cpp_function([](Varn::Pvl &l) { l = Varn::Pvl(); }, py::is_method(label),
                       py::name("clear"), "Removes every group, object and keyword.");
}

}  // namespace VarnPython
