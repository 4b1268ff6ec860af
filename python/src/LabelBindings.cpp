/*
 * Exposes a whole label to Python, with the two functions that read one from a file or from text.
 * Groups are handed out as references into the label, not copies, and each keeps the label's
 * Python object alive. Lookup and listing both reach groups nested in objects. Output and pickling
 * go through PvlWriter::ToString, and unpickling hands those bytes to a function in varn._labels.
 */
#include "LabelBindings.h"

#include "EscapedText.h"
#include "Pvl.h"
#include "PvlContainer.h"
#include "PvlReader.h"
#include "PvlWriter.h"
#include "PythonText.h"

namespace py = pybind11;
using Varn::Pvl;
using Varn::PvlContainer;
using Varn::PvlObject;

namespace VarnPython {

namespace {

// The label's groups in the order FindGroup(..., Traverse) searches them,
// each referring into the label that `owner` holds.
void CollectGroups(PvlObject &object, const py::handle &owner, py::list &out) {
  // An object's own groups come before those of its children, depth first: a label with groups A
  // and B and an object holding C gives A, B, C.
  for (const PvlContainer &group : object.Groups()) {
    // Groups() yields const references, but Python must be able to edit the group, hence the cast.
    // The reference_internal policy with owner ties the label's life to the group's, so a group
    // stays usable after the caller drops the label.
    out.append(py::cast(&const_cast<PvlContainer &>(group),
                        py::return_value_policy::reference_internal, owner));
  }
  for (const PvlObject &child : object.Objects())
    CollectGroups(const_cast<PvlObject &>(child), owner, out);
}

// Takes the Python object, not a Pvl, because CollectGroups needs the handle as the owner of each
// reference.
py::list Groups(const py::object &self) {
  py::list out;
  CollectGroups(self.cast<Pvl &>(), self, out);
  return out;
}

PvlContainer &FindGroup(Pvl &label, const Text &name) {
  // The test and the lookup must both use Traverse, or a group nested in an object would be found
  // by one and missed by the other.
  if (!label.HasGroup(name.bytes, Pvl::Traverse))
    throw py::key_error("no group [" + Varn::EscapedText(name.bytes) + "] in the label");
  return label.FindGroup(name.bytes, Pvl::Traverse);
}

std::string LabelRepr(const py::object &self) {
  std::string names;
  for (const py::handle group : Groups(self)) {
    // The separator is added only once there is text before it, giving "Mapping, Instrument" with
    // no leading comma.
    names += names.empty() ? "" : ", ";
    names += Varn::EscapedText(group.cast<const PvlContainer &>().Name());
  }
  return "<varn.Label with groups " + names + ">";
}

// Label text given as str (Text) or as bytes, exactly.
std::string GivenText(const py::handle &text) {
  // Bytes are taken as they are, with no decoding, so text read from a file in binary mode arrives
  // unchanged. A type other than bytes or str raises TypeError naming it.
  if (py::isinstance<py::bytes>(text))
    return text.cast<std::string>();
  if (py::isinstance<py::str>(text))
    return text.cast<Text>().bytes;
  throw py::type_error(std::string("label text is str or bytes, not ") +
                       Py_TYPE(text.ptr())->tp_name);
}

}  // namespace

void RegisterLabel(py::module_ &module) {
  py::class_<Pvl> label(module, "Label", R"doc(
A whole label, as read by read_label or parse_label.

``label["Mapping"]`` is the first group of that name, searched through the
label's objects too; it refers into the label, so that
``label["Mapping"]["CenterLatitude"] = -71`` changes the label.
``bytes(label)`` is the label's text, which parse_label reads back to an equal
label; ``str(label)`` is the same text, with any byte that is not UTF-8 shown
as ``\xhh``. Labels pickle as their text.
)doc");
  label.attr("__module__") = "varn";  // signatures below name it varn.X
  label.def(py::init<>(), "An empty label.")
      .def("__getitem__", &FindGroup, py::return_value_policy::reference_internal, py::arg("name"))
      .def(
          "__contains__",
          [](const Pvl &l, const Text &name) { return l.HasGroup(name.bytes, Pvl::Traverse); },
          py::arg("name"))
      .def("groups", &Groups,
           "The label's groups, those inside its objects too, in the order item access searches "
           "them.")
      .def(
          "copy", [](const Pvl &l) { return Pvl(l); }, "A copy of its own.")
      .def("__eq__", [](const Pvl &a, const Pvl &b) { return a == b; })
      .def(
          "__str__", [](const Pvl &l) { return ShownText(Varn::PvlWriter::ToString(l)); },
          "The label as text (bytes that are not UTF-8 shown as \\xhh).")
      .def(
          "__bytes__", [](const Pvl &l) { return py::bytes(Varn::PvlWriter::ToString(l)); },
          "The label as text, exactly, as bytes.")
      .def("__repr__", &LabelRepr)
      .def("__reduce__", [](const Pvl &l) {
        // As with groups, the pickle refers to this function by name, so it must stay importable
        // under that name.
        return py::make_tuple(py::module_::import("varn._labels").attr("_label_from_text"),
                              py::make_tuple(py::bytes(Varn::PvlWriter::ToString(l))));
      });
  // Labels can be edited and compare by contents, so they have no hash.
  label.attr("__hash__") = py::none();

  module.def(
      "read_label",
      [](const py::object &path) { return Varn::PvlReader::FromFile(PathText(path)); },
      py::arg("path"),
      "Reads the label file at `path` (str, bytes or path-like, encoded as open() does). A file "
      "that cannot be read raises FileError; text that is not a label raises LabelError naming "
      "the file and line; a path holding a NUL raises ValueError, as open() does.");
  module.def(
      "parse_label",
      [](const py::object &text, const Text &source) {
        // The text is converted before parsing starts, so a wrong type raises TypeError, not
        // LabelError.
        return Varn::PvlReader::FromString(GivenText(text), source.bytes);
      },
      py::arg("text"), py::arg("source") = "label",
      "Parses label text (str, or bytes as read from a file); `source` names it in error "
      "messages. Text that is not a label raises LabelError naming the line.");
}

}  // namespace VarnPython
