#include "LabelBindings.h"

#include <pybind11/stl.h>

#include <cmath>
#include <vector>

#include "Pvl.h"
#include "PvlContainer.h"
#include "PvlKeyword.h"
#include "PvlReader.h"
#include "PvlWriter.h"
#include "vException.h"

namespace py = pybind11;
using Varn::Pvl;
using Varn::PvlContainer;
using Varn::PvlKeyword;
using Varn::PvlObject;

namespace VarnPython {

namespace {

const char *const kSourceFile = "varn";

[[noreturn]] void RaiseInvalid(const std::string &message) {
  throw Varn::vException::Message(Varn::vException::InvalidValue, message, kSourceFile, 0);
}

// A keyword value from Python: text as it is, an integer in its digits, a
// float in the shortest text that reads back to the same double.
std::string ValueText(const py::handle &value) {
  if (py::isinstance<py::str>(value))
    return value.cast<std::string>();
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

// Values from an iterable, or one value given alone.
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

// A keyword that the label writer can write, so that any label built from
// Python reads back the same; the writer's error names what is at fault.
PvlKeyword Checked(PvlKeyword keyword) {
  if (keyword.Size() == 0) {
    PvlKeyword probe(keyword.Name(), "0", "");
    (void)Varn::PvlWriter::KeywordText(probe);
  } else {
    (void)Varn::PvlWriter::KeywordText(keyword);
  }
  return keyword;
}

PvlKeyword MakeKeyword(const std::string &name, const py::handle &values, const py::handle &units) {
  const std::vector<std::string> texts =
      values.is_none() ? std::vector<std::string>() : ValueTexts(values);
  std::vector<std::string> unitTexts(texts.size());
  if (!units.is_none()) {
    if (py::isinstance<py::str>(units)) {
      unitTexts.assign(texts.size(), units.cast<std::string>());
    } else {
      unitTexts = units.cast<std::vector<std::string>>();
      if (unitTexts.size() != texts.size()) {
        throw py::value_error("keyword " + name + ": " + std::to_string(texts.size()) +
                              " values but " + std::to_string(unitTexts.size()) + " units");
      }
    }
  }
  PvlKeyword keyword(name);
  for (std::size_t i = 0; i < texts.size(); ++i)
    keyword.AddValue(texts[i], unitTexts[i]);
  return Checked(std::move(keyword));
}

std::vector<std::string> Values(const PvlKeyword &keyword) {
  std::vector<std::string> values;
  values.reserve(static_cast<std::size_t>(keyword.Size()));
  for (int i = 0; i < keyword.Size(); ++i)
    values.push_back(keyword[i]);
  return values;
}

std::vector<std::string> Units(const PvlKeyword &keyword) {
  std::vector<std::string> units;
  units.reserve(static_cast<std::size_t>(keyword.Size()));
  for (int i = 0; i < keyword.Size(); ++i)
    units.push_back(keyword.Unit(i));
  return units;
}

int ValueIndex(const PvlKeyword &keyword, int index) {
  const int size = keyword.Size();
  if (index < 0)
    index += size;
  if (index < 0 || index >= size)
    throw py::index_error("keyword " + keyword.Name() + " has " + std::to_string(size) + " values");
  return index;
}

PvlKeyword &FindKeyword(PvlContainer &group, const std::string &name) {
  if (!group.HasKeyword(name))
    throw py::key_error("no keyword [" + name + "] in group [" + group.Name() + "]");
  return group.FindKeyword(name);
}

// The label's groups in the order FindGroup(..., Traverse) searches them.
void CollectGroups(PvlObject &object, const py::handle &owner, py::list &out) {
  for (const PvlContainer &group : object.Groups()) {
    out.append(py::cast(&const_cast<PvlContainer &>(group),
                        py::return_value_policy::reference_internal, owner));
  }
  for (const PvlObject &child : object.Objects())
    CollectGroups(const_cast<PvlObject &>(child), owner, out);
}

std::string LabelText(const Pvl &label) {
  return Varn::PvlWriter::ToString(label);
}

}  // namespace

std::string PathText(const py::handle &path) {
  // os.fspath gives str or bytes; both convert to the file name's bytes.
  std::string text = py::module_::import("os").attr("fspath")(path).cast<std::string>();
  // The C file name would end at a NUL and name another file: refuse it, as open() does.
  if (text.find('\0') != std::string::npos)
    throw py::value_error("embedded null byte");
  return text;
}

void RegisterLabels(py::module_ &module) {
  py::class_<PvlKeyword> keyword(module, "Keyword", R"doc(
A label keyword: a name, its values (text) and a unit for each value.

``Keyword("EquatorialRadius", ["3396190.0"], ["meters"])``; numbers given as
values are written as text (floats in the shortest text that reads back to the
same double). A keyword is a value: changing one taken from a group does not
change the group; assign it back with ``group[name] = keyword``.
)doc");
  keyword.attr("__module__") = "varn";  // signatures below name it varn.X
  keyword
      .def(py::init([](const std::string &name, const py::object &values, const py::object &units) {
             return MakeKeyword(name, values, units);
           }),
           py::arg("name"), py::arg("values") = py::tuple(), py::arg("units") = py::none(),
           "A keyword named `name` with `values` (a value or an iterable of them) and their "
           "`units` (one unit for all, or one for each; none by default).")
      .def_property_readonly("name", &PvlKeyword::Name, "The keyword's name.")
      .def_property_readonly(
          "values", [](const PvlKeyword &k) { return py::tuple(py::cast(Values(k))); },
          "All values, as text, in order.")
      .def_property_readonly(
          "units", [](const PvlKeyword &k) { return py::tuple(py::cast(Units(k))); },
          "The unit of each value (\"\" where none was written).")
      .def("__len__", &PvlKeyword::Size)
      .def(
          "__getitem__",
          [](const PvlKeyword &k, int index) { return std::string(k[ValueIndex(k, index)]); },
          py::arg("index"))
      .def(
          "unit", [](const PvlKeyword &k, int index) { return k.Unit(ValueIndex(k, index)); },
          py::arg("index") = 0, "The unit of the value at `index` (\"\" for none).")
      .def(
          "to_float",
          [](const PvlKeyword &k, int index) { return k[ValueIndex(k, index)].ToDouble(); },
          py::arg("index") = 0,
          "The value at `index` as a number; text that is not one decimal number raises "
          "LabelError quoting it.")
      .def("__eq__", [](const PvlKeyword &a, const PvlKeyword &b) { return a == b; })
      .def("__str__", [](const PvlKeyword &k) { return Varn::PvlWriter::KeywordText(k); })
      .def("__repr__", [](const PvlKeyword &k) {
        return "Keyword(" + std::string(py::repr(py::str(k.Name()))) + ", " +
               std::string(py::repr(py::cast(Values(k)))) + ", " +
               std::string(py::repr(py::cast(Units(k)))) + ")";
      });
  keyword.attr("__hash__") = py::none();
  keyword.def("__reduce__", [](const py::object &self) {
    return py::make_tuple(self.get_type(), py::make_tuple(self.attr("name"), self.attr("values"),
                                                          self.attr("units")));
  });

  py::class_<PvlContainer> group(module, "Group", R"doc(
A group of label keywords (``Group = Mapping ... End_Group``), in order.

Item access reads and sets keywords by name, ignoring case:
``group["CenterLatitude"]`` is the keyword's first value as text,
``group["CenterLatitude"] = -71`` makes it a keyword of that one value (text or
a number; a Keyword sets all its values and units), ``del group[name]``
removes it. ``group.keyword(name)`` gives all values and their units.
A group taken from a label refers into it; ``copy()`` makes one of its own.
)doc");
  group.attr("__module__") = "varn";  // signatures below name it varn.X
  group.def(py::init<const std::string &>(), py::arg("name"), "An empty group named `name`.")
      .def_property("name", &PvlContainer::Name, &PvlContainer::SetName, "The group's name.")
      .def("__len__", &PvlContainer::Keywords, "The number of keywords.")
      .def(
          "__contains__",
          [](const PvlContainer &g, const std::string &name) { return g.HasKeyword(name); },
          py::arg("name"))
      .def(
          "__getitem__",
          [](PvlContainer &g, const std::string &name) {
            const PvlKeyword &k = FindKeyword(g, name);
            if (k.Size() == 0)
              RaiseInvalid("The keyword [" + name + "] has no value");
            return std::string(k[0]);
          },
          py::arg("name"))
      .def(
          "__setitem__",
          [](PvlContainer &g, const std::string &name, const py::object &value) {
            if (py::isinstance<PvlKeyword>(value)) {
              PvlKeyword k = value.cast<PvlKeyword>();
              if (!k.IsNamed(name))
                throw py::value_error("keyword " + k.Name() + " assigned to the name " + name);
              g.AddKeyword(k, PvlContainer::Replace);
              return;
            }
            g.AddKeyword(Checked(PvlKeyword(name, ValueText(value), "")), PvlContainer::Replace);
          },
          py::arg("name"), py::arg("value"))
      .def(
          "__delitem__",
          [](PvlContainer &g, const std::string &name) {
            (void)FindKeyword(g, name);
            PvlContainer kept(g.Name());
            for (const PvlKeyword &k : g.KeywordList()) {
              if (!k.IsNamed(name))
                kept.AddKeyword(k, PvlContainer::Append);
            }
            g = kept;
          },
          py::arg("name"))
      .def("__iter__",
           [](const PvlContainer &g) {
             py::list names;
             for (const PvlKeyword &k : g.KeywordList())
               names.append(k.Name());
             return py::iter(names);
           })
      .def(
          "keys",
          [](const PvlContainer &g) {
            py::list names;
            for (const PvlKeyword &k : g.KeywordList())
              names.append(k.Name());
            return names;
          },
          "The keywords' names, in order.")
      .def(
          "keyword", [](PvlContainer &g, const std::string &name) { return FindKeyword(g, name); },
          py::arg("name"), "A copy of the keyword `name`: all its values and their units.")
      .def(
          "keywords",
          [](const PvlContainer &g) {
            return std::vector<PvlKeyword>(g.KeywordList().begin(), g.KeywordList().end());
          },
          "Copies of all keywords, in order.")
      .def(
          "add",
          [](PvlContainer &g, const PvlKeyword &k) { g.AddKeyword(k, PvlContainer::Append); },
          py::arg("keyword"),
          "Appends a copy of `keyword`, even if the group holds that name already.")
      .def(
          "copy", [](const PvlContainer &g) { return PvlContainer(g); }, "A copy of its own.")
      .def("__eq__", [](const PvlContainer &a, const PvlContainer &b) { return a == b; })
      .def(
          "__str__", [](const PvlContainer &g) { return Varn::PvlWriter::ToString(g); },
          "The group as label text.")
      .def("__repr__", [](const PvlContainer &g) {
        return "<varn.Group " + std::string(py::repr(py::str(g.Name()))) + " with " +
               std::to_string(g.Keywords()) + " keywords>";
      });
  group.attr("__hash__") = py::none();
  group.def("__reduce__", [](const PvlContainer &g) {
    return py::make_tuple(py::module_::import("varn._projection").attr("_group_from_text"),
                          py::make_tuple(Varn::PvlWriter::ToString(g)));
  });

  py::class_<Pvl> label(module, "Label", R"doc(
A whole label, as read by read_label or parse_label.

``label["Mapping"]`` is the first group of that name, searched through the
label's objects too; it refers into the label, so that
``label["Mapping"]["CenterLatitude"] = -71`` changes the label.
``str(label)`` is the label's text, which parse_label reads back to an equal
label. Labels pickle as their text.
)doc");
  label.attr("__module__") = "varn";  // signatures below name it varn.X
  label.def(py::init<>(), "An empty label.")
      .def(
          "__getitem__",
          [](Pvl &l, const std::string &name) -> PvlContainer & {
            if (!l.HasGroup(name, Pvl::Traverse))
              throw py::key_error("no group [" + name + "] in the label");
            return l.FindGroup(name, Pvl::Traverse);
          },
          py::return_value_policy::reference_internal, py::arg("name"))
      .def(
          "__contains__",
          [](const Pvl &l, const std::string &name) { return l.HasGroup(name, Pvl::Traverse); },
          py::arg("name"))
      .def(
          "groups",
          [](const py::object &self) {
            py::list out;
            CollectGroups(self.cast<Pvl &>(), self, out);
            return out;
          },
          "The label's groups, those inside its objects too, in the order item access searches "
          "them.")
      .def(
          "copy", [](const Pvl &l) { return Pvl(l); }, "A copy of its own.")
      .def("__eq__", [](const Pvl &a, const Pvl &b) { return a == b; })
      .def("__str__", &LabelText, "The label as text.")
      .def("__repr__",
           [](const py::object &self) {
             py::list names;
             for (const py::handle g : self.attr("groups")())
               names.append(g.attr("name"));
             return "<varn.Label with groups " +
                    py::str(", ").attr("join")(names).cast<std::string>() + ">";
           })
      .def("__reduce__", [](const Pvl &l) {
        return py::make_tuple(py::module_::import("varn._projection").attr("_label_from_text"),
                              py::make_tuple(LabelText(l)));
      });
  label.attr("__hash__") = py::none();

  module.def(
      "read_label",
      [](const py::object &path) { return Varn::PvlReader::FromFile(PathText(path)); },
      py::arg("path"),
      "Reads the label file at `path` (str or path-like). A file that cannot be read raises "
      "FileError; text that is not a label raises LabelError naming the file and line; a path "
      "holding a NUL raises ValueError, as open() does.");
  module.def(
      "parse_label",
      [](const std::string &text, const std::string &source) {
        return Varn::PvlReader::FromString(text, source);
      },
      py::arg("text"), py::arg("source") = "label",
      "Parses label text; `source` names it in error messages. Text that is not a label raises "
      "LabelError naming the line.");
}

}  // namespace VarnPython
