#ifndef VARN_PYTHON_PYTHONTEXT_H
#define VARN_PYTHON_PYTHONTEXT_H

#include <pybind11/pybind11.h>

#include <string>
#include <string_view>
#include <vector>

namespace VarnPython {

/**
 * Label text as the host holds it: bytes, normally UTF-8 but not always (a
 * label file may hold Latin-1). Passed between Python and C++ as a str with
 * the UTF-8 codec and the "surrogateescape" handler, as Python passes the
 * operating system's names and environment: each byte that is not part of
 * well-formed UTF-8 becomes the lone surrogate U+DC80 + byte and goes back to
 * the same byte, so that any text read from a label round-trips exactly.
 * A str holding any other lone surrogate raises UnicodeEncodeError; a value
 * that is not a str is not taken (pybind11 then tries the next overload).
 */
struct Text {
  std::string bytes;
};

/**
 * Label text for display (str()): each byte that is not part of well-formed
 * UTF-8 as \xHH (upper-case, as the library's messages show such bytes),
 * the rest, line breaks included, as it is. Needs RegisterShownText first.
 */
pybind11::str ShownText(std::string_view text);

/** Registers the codec error handler ShownText uses ("varn.shown"); once, at import. */
void RegisterShownText();

/**
 * A path argument (str, bytes or os.PathLike) as a file name's bytes,
 * encoded as open() encodes it (os.fsencode: the file system encoding with
 * its error handler). A name holding a NUL raises ValueError("embedded null
 * byte"), as open() does.
 */
std::string PathText(const pybind11::handle &path);

/**
 * A keyword value from Python as label text: a str as it is (as Text), an
 * integer in its digits, a finite float (or an object with __float__) in the
 * shortest text that reads back to the same double. A bool or another type
 * raises TypeError; a float that is not finite raises LabelError.
 */
std::string ValueText(const pybind11::handle &value);

/** Values from an iterable of them, or one value given alone, each as ValueText; bytes raise
 * TypeError. */
std::vector<std::string> ValueTexts(const pybind11::handle &values);

/** Raises a varn.LabelError (category InvalidValue) with `message`. */
[[noreturn]] void RaiseInvalid(const std::string &message);

}  // namespace VarnPython

namespace pybind11::detail {

template <>
struct type_caster<VarnPython::Text> {
  PYBIND11_TYPE_CASTER(VarnPython::Text, const_name("str"));

  bool load(handle source, bool /*convert*/) {
    if (!PyUnicode_Check(source.ptr()))
      return false;
    const auto encoded = reinterpret_steal<object>(
        PyUnicode_AsEncodedString(source.ptr(), "utf-8", "surrogateescape"));
    if (!encoded)
      throw error_already_set();  // UnicodeEncodeError, naming the character
    value.bytes.assign(PyBytes_AS_STRING(encoded.ptr()),
                       static_cast<std::size_t>(PyBytes_GET_SIZE(encoded.ptr())));
    return true;
  }

  static handle cast(const VarnPython::Text &text, return_value_policy /*policy*/,
                     handle /*parent*/) {
    PyObject *decoded = PyUnicode_DecodeUTF8(
        text.bytes.data(), static_cast<Py_ssize_t>(text.bytes.size()), "surrogateescape");
    if (!decoded)
      throw error_already_set();
    return decoded;
  }
};

}  // namespace pybind11::detail

#endif
