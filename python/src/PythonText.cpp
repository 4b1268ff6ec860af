#include "PythonText.h"

#include <cmath>

#include "vException.h"

namespace py = pybind11;

namespace VarnPython {

void RaiseInvalid(const std::string &message) {
  throw Varn::vException::Message(Varn::vException::InvalidValue, message, "varn", 0);
}

namespace {

// The codec error handler ShownText decodes with: each byte of the failing
// run as \xHH, in upper-case hexadecimal as the library's messages show it.
constexpr const char *kShownHandler = "varn.shown";

py::tuple ShowBytes(const py::object &error) {
  const auto bytes = error.attr("object").cast<std::string>();
  const auto start = error.attr("start").cast<std::size_t>();
  const auto end = error.attr("end").cast<std::size_t>();
  static const char kDigits[] = "0123456789ABCDEF";
  std::string shown;
  for (std::size_t i = start; i < end && i < bytes.size(); ++i) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    shown += {'\\', 'x', kDigits[byte >> 4], kDigits[byte & 0xF]};
  }
  return py::make_tuple(py::str(shown), end);
}

}  // namespace

void RegisterShownText() {
  py::module_::import("codecs").attr("register_error")(kShownHandler, py::cpp_function(&ShowBytes));
}

py::str ShownText(std::string_view text) {
  PyObject *decoded =
      PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), kShownHandler);
  if (!decoded)
    throw py::error_already_set();
  return py::reinterpret_steal<py::str>(decoded);
}

std::string PathText(const py::handle &path) {
  // os.fsencode takes str, bytes and os.PathLike, as open() does, and encodes
  // a str the way open() does (undecodable bytes from os.listdir come back).
  const auto encoded = py::module_::import("os").attr("fsencode")(path);
  std::string text = encoded.cast<std::string>();
  // The C file name would end at a NUL and name another file: refuse it, as open() does.
  if (text.find('\0') != std::string::npos)
    throw py::value_error("embedded null byte");
  return text;
}

std::string ValueText(const py::handle &value) {
  if (py::isinstance<py::str>(value))
    return value.cast<Text>().bytes;
  if (PyBool_Check(value.ptr()))
    throw py::type_error("a keyword value is text or a number, not a bool");
  if (PyIndex_Check(value.ptr()))
    return py::str(py::reinterpret_steal<py::object>(PyNumber_Index(value.ptr())));
  if (PyFloat_Check(value.ptr()) || py::hasattr(value, "__float__")) {
    const double number = py::float_(py::reinterpret_borrow<py::object>(value));
    if (!std::isfinite(number))
      RaiseInvalid("A keyword value must be a finite number, not [" + std::string(py::repr(value)) +
                   "]");
    return py::repr(py::float_(number));
  }
  throw py::type_error(std::string("a keyword value is text or a number, not ") +
                       Py_TYPE(value.ptr())->tp_name);
}

std::vector<std::string> ValueTexts(const py::handle &values) {
  std::vector<std::string> texts;
  if (py::isinstance<py::bytes>(values) || PyByteArray_Check(values.ptr()))
    throw py::type_error("keyword values are text or numbers, not bytes");
  if (py::isinstance<py::str>(values) || !py::isinstance<py::iterable>(values)) {
    texts.push_back(ValueText(values));
    return texts;
  }
  for (const py::handle item : values)
    texts.push_back(ValueText(item));
  return texts;
}

}  // namespace VarnPython
