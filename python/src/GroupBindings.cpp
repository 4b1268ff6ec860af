/*
 * Exposes PvlContainer to Python as a mapping-like Group whose items are keywords. Reads,
 * deletions and the keyword method go through FindKeyword, which turns a missing name into
 * KeyError. Item assignment replaces a keyword, while add appends one and may leave duplicates.
 * Changes are made in the container itself, so a group that refers into a label changes that
 * label. Text output, bytes and pickling all use PvlWriter::ToString.
 */
#include "GroupBindings.h"

#include <pybind11/stl.h>

#include <vector>

#include "EscapedText.h"
#include "KeywordBindings.h"
#include "PvlContainer.h"
#include "PvlKeyword.h"
#include "PvlWriter.h"
#include "PythonText.h"

namespace py = pybind11;
using Varn::PvlContainer;
using Varn::PvlKeyword;

namespace VarnPython {

namespace {

// Returns a reference into the group. Bound directly as the keyword method it has pybind11's
// default policy, which copies an lvalue reference, so Python gets a Keyword of its own.
PvlKeyword &FindKeyword(PvlContainer &group, const Text &name) {
  if (!group.HasKeyword(name.bytes)) {
    throw py::key_error("no keyword [" + Varn::EscapedText(name.bytes) + "] in group [" +
                        Varn::EscapedText(group.Name()) + "]");
  }
  return group.FindKeyword(name.bytes);
}

Text FirstValue(PvlContainer &group, const Text &name) {
  const PvlKeyword &keyword = FindKeyword(group, name);
  // A keyword may exist without values, so the size is checked before keyword[0] is read.
  if (keyword.Size() == 0)
    RaiseInvalid("The keyword [" + Varn::EscapedText(name.bytes) + "] has no value");
  return Text{keyword[0]};
}

// group[name] = value: a Keyword of that name sets all its values and units,
// anything else one value without a unit.
void SetKeyword(PvlContainer &group, const Text &name, const py::object &value) {
  if (py::isinstance<PvlKeyword>(value)) {
    const auto keyword = value.cast<PvlKeyword>();
    // Replace receives only the keyword, which carries its own name. Without this check,
    // group["A"] = Keyword("B", 1) would set B and leave A as it was.
    if (!keyword.IsNamed(name.bytes)) {
      throw py::value_error("keyword " + Varn::EscapedText(keyword.Name()) +
                            " assigned to the name " + Varn::EscapedText(name.bytes));
    }
    group.AddKeyword(keyword, PvlContainer::Replace);
    return;
  }
  // The arguments are evaluated first: a value that cannot be converted or written raises before
  // the group is touched.
  group.AddKeyword(Checked(PvlKeyword(name.bytes, ValueText(value), "")), PvlContainer::Replace);
}

// Removes every keyword of that name, duplicates included, by copying the others in order:
// deleting A from A, B, A leaves B. The first call is there only for its KeyError. Assigning into
// group, rather than handing back a new one, lets a group inside a label change in place.
void DeleteKeyword(PvlContainer &group, const Text &name) {
  (void)FindKeyword(group, name);
  PvlContainer kept(group.Name());
  for (const PvlKeyword &keyword : group.KeywordList()) {
    if (!keyword.IsNamed(name.bytes))
      kept.AddKeyword(keyword, PvlContainer::Append);
  }
  group = kept;
}

// Gives a name once for each keyword, so duplicates repeat. Iteration walks this list, a snapshot,
// so a Python loop over the group may add or delete keywords as it goes.
py::list Names(const PvlContainer &group) {
  py::list names;
  for (const PvlKeyword &keyword : group.KeywordList())
    names.append(Text{keyword.Name()});
  return names;
}

}  // namespace

void RegisterGroup(py::module_ &module) {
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
  group
      .def(py::init([](const Text &name) { return PvlContainer(name.bytes); }), py::arg("name"),
           "An empty group named `name`.")
      .def_property(
          "name", [](const PvlContainer &g) { return Text{g.Name()}; },
          [](PvlContainer &g, const Text &name) { g.SetName(name.bytes); }, "The group's name.")
      .def("__len__", &PvlContainer::Keywords, "The number of keywords.")
      .def(
          "__contains__",
          [](const PvlContainer &g, const Text &name) { return g.HasKeyword(name.bytes); },
          py::arg("name"))
      .def("__getitem__", &FirstValue, py::arg("name"))
      .def("__setitem__", &SetKeyword, py::arg("name"), py::arg("value"))
      .def("__delitem__", &DeleteKeyword, py::arg("name"))
      .def("__iter__", [](const PvlContainer &g) { return py::iter(Names(g)); })
      .def("keys", &Names, "The keywords' names, in order.")
      .def("keyword", &FindKeyword, py::arg("name"),
           "A copy of the keyword `name`: all its values and their units.")
      .def(
          "keywords",
          [](const PvlContainer &g) {
            // The copies separate the list from the group: changing an element leaves the group
            // alone.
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
          "__str__", [](const PvlContainer &g) { return ShownText(Varn::PvlWriter::ToString(g)); },
          "The group as label text (bytes that are not UTF-8 shown as \\xhh).")
      .def(
          "__bytes__",
          [](const PvlContainer &g) { return py::bytes(Varn::PvlWriter::ToString(g)); },
          "The group as label text, exactly, as bytes.")
      .def("__repr__", [](const PvlContainer &g) {
        return "<varn.Group " + std::string(py::repr(py::cast(Text{g.Name()}))) + " with " +
               std::to_string(g.Keywords()) + " keywords>";
      });
  // Equality goes by contents, which can change, so a group is unhashable and cannot be a dict
  // key.
  group.attr("__hash__") = py::none();
  group.def("__reduce__", [](const PvlContainer &g) {
    // A pickle stores this function by module and name, so renaming it would break pickles already
    // saved. The text travels as bytes, which keeps bytes that are not UTF-8.
    return py::make_tuple(py::module_::import("varn._labels").attr("_group_from_text"),
                          py::make_tuple(py::bytes(Varn::PvlWriter::ToString(g))));
  });
}

}  // namespace VarnPython
