#include "Errors.h"

#include <exception>

namespace py = pybind11;

namespace VarnPython {

namespace {

// varn._errors._from_chain, kept for the life of the process: a translator
// may run while the interpreter is shutting down, after module objects die.
py::object *errorMaker = nullptr;

void SetPythonError(const Varn::vException &error) {
  py::list entries;
  for (const Varn::vException::Entry &entry : error.Chain()) {
    entries.append(py::make_tuple(static_cast<int>(entry.type),
                                  py::str(entry.message.data(), entry.message.size()),
                                  py::str(entry.file.data(), entry.file.size()), entry.line));
  }
  py::object instance = (*errorMaker)(entries);
  PyErr_SetObject(reinterpret_cast<PyObject *>(Py_TYPE(instance.ptr())), instance.ptr());
}

}  // namespace

void RegisterErrors(py::module_ &module) {
  py::module_ errors = py::module_::import("varn._errors");
  errorMaker = new py::object(errors.attr("_from_chain"));
  module.attr("Error") = errors.attr("Error");
  // pybind11 takes the translator as a function of a std::exception_ptr by value.
  // NOLINTNEXTLINE(performance-unnecessary-value-param)
  py::register_exception_translator([](std::exception_ptr pending) {
    try {
      if (pending)
        std::rethrow_exception(pending);
    } catch (const Varn::vException &error) {
      SetPythonError(error);
    }
  });
}

}  // namespace VarnPython
