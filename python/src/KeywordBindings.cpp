/*
 * Exposes PvlKeyword to Python as a value with a name, texts and one unit for each text.
 * Construction goes through MakeKeyword, which converts the values, matches units to them and has
 * Checked try the result on the label writer. Checked also serves the group bindings when a plain
 * value is assigned. Indexed reads share ValueIndex, so negative indexes and range errors behave
 * alike in all of them.
 */
#include "KeywordBindings.h"

#include <pybind11/stl.h>

#include <vector>

#include "EscapedText.h"
#include "PvlWriter.h"
#include "PythonText.h"

namespace py = pybind11;
using Varn::PvlKeyword;

namespace VarnPython {

namespace {

py::tuple Values(const PvlKeyword &keyword) {
  py::tuple values(static_cast<std::size_t>(keyword.Size()));
  for (int i = 0; i < keyword.Size(); ++i)
    values[static_cast<std::size_t>(i)] = py::cast(Text{keyword[i]});
  return values;
}

// Has the same length as Values, so unit i belongs to value i.
py::tuple Units(const PvlKeyword &keyword) {
  py::tuple units(static_cast<std::size_t>(keyword.Size()));
  for (int i = 0; i < keyword.Size(); ++i)
    units[static_cast<std::size_t>(i)] = py::cast(Text{keyword.Unit(i)});
  return units;
}

// A value index, negative ones counted from the end as Python does.
int ValueIndex(const PvlKeyword &keyword, int index) {
  // With three values, -1 becomes 2 and -3 becomes 0, while -4 becomes -1 and raises. The
  // IndexError also ends a Python for loop over a keyword, which has no __iter__ and is read by
  // index from 0 up.
  const int size = keyword.Size();
  if (index < 0)
    index += size;
  if (index < 0 || index >= size) {
    throw py::index_error("keyword " + Varn::EscapedText(keyword.Name()) + " has " +
                          std::to_string(size) + " values");
  }
  return index;
}

// Returns exactly count texts or raises, so that the caller can index values and units together.
std::vector<std::string> UnitTexts(const std::string &name, const py::handle &units,
                                   std::size_t count) {
  if (units.is_none())
    return std::vector<std::string>(count);
  // A str is itself iterable, so it must be caught before the loop: "km" would otherwise become
  // the two units "k" and "m". For three values it is repeated three times.
  if (py::isinstance<py::str>(units))
    return std::vector<std::string>(count, units.cast<Text>().bytes);
  std::vector<std::string> texts;
  for (const py::handle unit : units)
    texts.push_back(unit.cast<Text>().bytes);
  if (texts.size() != count) {
    throw py::value_error("keyword " + Varn::EscapedText(name) + ": " + std::to_string(count) +
                          " values but " + std::to_string(texts.size()) + " units");
  }
  return texts;
}

// Shows the keyword as a constructor call; the tuples are turned into lists so that they print in
// square brackets.
std::string KeywordRepr(const PvlKeyword &keyword) {
  return "Keyword(" + std::string(py::repr(py::cast(Text{keyword.Name()}))) + ", " +
         std::string(py::repr(py::list(Values(keyword)))) + ", " +
         std::string(py::repr(py::list(Units(keyword)))) + ")";
}

}  // namespace

// Writes the keyword and drops the text: only an exception from the writer matters, and otherwise
// the keyword comes back unchanged.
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
  // Units are sized by the converted values, so one value given alone counts as 1 and None as 0.
  // Two values with three units raise here, before a keyword exists.
  const std::vector<std::string> unitTexts = UnitTexts(name, units, texts.size());
  PvlKeyword keyword(name);
  for (std::size_t i = 0; i < texts.size(); ++i)
    keyword.AddValue(texts[i], unitTexts[i]);
  return Checked(std::move(keyword));
}

void RegisterKeyword(py::module_ &module) {
  py::class_<PvlKeyword> keyword(module, "Keyword", R"doc(
A label keyword: a name, its values (text) and a unit for each value.

``Keyword("EquatorialRadius", ["3396190.0"], ["meters"])``; numbers given as
values are written as text (floats in the shortest text that reads back to the
same double). A keyword is a value: changing one taken from a group does not
change the group; assign it back with ``group[name] = keyword``.
)doc");
  keyword.attr("__module__") = "varn";  // signatures below name it varn.X
  keyword
      .def(py::init([](const Text &name, const py::object &values, const py::object &units) {
             return MakeKeyword(name.bytes, values, units);
           }),
           py::arg("name"), py::arg("values") = py::tuple(), py::arg("units") = py::none(),
           "A keyword named `name` with `values` (a value or an iterable of them) and their "
           "`units` (one unit for all, or one for each; none by default).")
      .def_property_readonly(
          "name", [](const PvlKeyword &k) { return Text{k.Name()}; }, "The keyword's name.")
      .def_property_readonly("values", &Values, "All values, as text, in order.")
      .def_property_readonly("units", &Units,
                             "The unit of each value (\"\" where none was written).")
      .def("__len__", &PvlKeyword::Size)
      .def(
          "__getitem__",
          [](const PvlKeyword &k, int index) { return Text{k[ValueIndex(k, index)]}; },
          py::arg("index"))
      .def(
          "unit", [](const PvlKeyword &k, int index) { return Text{k.Unit(ValueIndex(k, index))}; },
          py::arg("index") = 0, "The unit of the value at `index` (\"\" for none).")
      .def(
          "to_float",
          [](const PvlKeyword &k, int index) { return k[ValueIndex(k, index)].ToDouble(); },
          py::arg("index") = 0,
          "The value at `index` as a number; text that is not one decimal number raises "
          "LabelError quoting it.")
      .def("__eq__", [](const PvlKeyword &a, const PvlKeyword &b) { return a == b; })
      .def("__str__",
           [](const PvlKeyword &k) { return ShownText(Varn::PvlWriter::KeywordText(k)); })
      .def("__repr__", &KeywordRepr);
  // Keywords compare by contents, so they are made unhashable, as groups are.
  keyword.attr("__hash__") = py::none();
  keyword.def("__reduce__", [](const py::object &self) {
    // Unpickling calls the constructor with these three, so a restored keyword passes the same
    // checks as a new one.
    return py::make_tuple(self.get_type(), py::make_tuple(self.attr("name"), self.attr("values"),
                                                          self.attr("units")));
  });
}

}  // namespace VarnPython
