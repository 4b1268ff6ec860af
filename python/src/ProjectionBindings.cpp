/*
 * Exposes a projection built from a label to Python, with array transforms and read-only settings.
 * The constructor completes a private copy of the label, builds the projection from it and then
 * tries to build the point rule on both. A forward or inverse call goes through RunPoints, which
 * checks shapes and output arrays under the GIL, then releases it and hands raw pointers to the
 * loops in PointLoops. The settings are read straight from the projection, so they work even for a
 * label whose points are refused.
 */
#include "ProjectionBindings.h"

#include <pybind11/numpy.h>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "CheckedPoints.h"
#include "CompletedProjection.h"
#include "PointLoops.h"
#include "Projection.h"
#include "Pvl.h"
#include "PvlContainer.h"
#include "PythonText.h"
#include "ThreadCount.h"
#include "UnreadKeywords.h"
#include "vException.h"

namespace py = pybind11;

namespace VarnPython {

namespace {

using Array = py::array_t<double, py::array::c_style | py::array::forcecast>;

// Owns the label, the projection and the point rule together, because the rule is built on the
// other two and must not outlive them. Once constructed, exactly one of `checked` and `refused` is
// set.
class ProjectionCore {
 public:
  ProjectionCore(const Varn::Pvl &label, bool allowDefaults) : label(label) {
    // Our copy of the label gets the defaults, and the projection holds them too.
    projection = Varn::CreateCompletedProjection(this->label, allowDefaults);
    // Copied to `range` only when XYRange returns true. Otherwise `range` stays empty and Python
    // reads None, so the zeros in r are not taken for a real extent.
    std::array<double, 4> r{};
    if (projection->XYRange(r[0], r[1], r[2], r[3]))
      range = r;
    // The rule for points; a label it refuses (a CenterLongitude too far out)
    // keeps its other uses, and forward and inverse raise its error.
    try {
      // `this->label` is the member, which has the defaults by now; plain `label` here would be
      // the constructor's parameter, which lacks them and is gone after the call.
      checked.emplace(*projection, this->label.FindGroup("Mapping", Varn::Pvl::Traverse));
    } catch (const Varn::vException &error) {
      // Kept as a copy, since the caught object ends with this handler while Checked may throw it
      // much later, and more than once.
      refused = error;
    }
  }
  ProjectionCore(const ProjectionCore &) = delete;  // `checked` refers to *projection
  ProjectionCore &operator=(const ProjectionCore &) = delete;

  const Varn::Projection &Get() const { return *projection; }
  Varn::Projection &Get() { return *projection; }

  // The point rule, or the error that refused the label for points.
  const Varn::CheckedPoints &Checked() const {
    // Throwing *refused throws a copy, so each later call raises the same error again.
    if (!checked)
      throw *refused;
    return *checked;
  }

  // The order of these members matters: they are destroyed last to first, so `checked` goes before
  // the projection it refers to, and the projection before the label.
  Varn::Pvl label;
  std::unique_ptr<Varn::Projection> projection;
  std::optional<std::array<double, 4>> range;
  std::optional<Varn::CheckedPoints> checked;
  std::optional<Varn::vException> refused;
};

// A read-only property's getter: the projection's own `getter`.
template <typename Result>
auto Asks(Result (Varn::Projection::*getter)() const) {
  // Captures the member pointer by value, so the returned lambda can outlive this call, as
  // pybind11 keeps it for the property.
  return [getter](const ProjectionCore &core) { return (core.Get().*getter)(); };
}

// Tests two half-open runs of n doubles. With n = 10, starts 0 and 10 only touch (10 < 10 fails)
// and do not overlap, while starts 0 and 9 do. Equal starts overlap for any n above 0.
bool Overlap(const double *a, const double *b, std::size_t n) {
  return a < b + n && b < a + n;
}

// The caller's output array: float64, C-contiguous, writable, of `shape`, and
// either apart from each input or exactly one of them (the loops allow that).
py::array_t<double> GivenOutput(const py::handle &given, const std::vector<py::ssize_t> &shape,
                                const Array &a, const Array &b) {
  // Nothing is converted on the way: a converted copy would receive the results and leave the
  // caller's own array unchanged, so an unsuitable array is refused instead.
  if (!py::isinstance<py::array>(given))
    throw py::type_error("out must hold two NumPy arrays");
  auto array = py::reinterpret_borrow<py::array>(given);
  // `is` compares the dtype objects themselves, so a float64 in the other byte order is refused
  // too; the loops write native doubles through a plain pointer.
  if (!array.dtype().is(py::dtype::of<double>()) || !(array.flags() & py::array::c_style) ||
      !array.writeable())
    throw py::value_error("out arrays must be writable, C-contiguous float64 arrays");
  // The number of dimensions is compared first, which keeps std::equal from reading past the end
  // of a shorter shape.
  if (array.ndim() != static_cast<py::ssize_t>(shape.size()) ||
      !std::equal(shape.begin(), shape.end(), array.shape()))
    throw py::value_error("out arrays must have the inputs' broadcast shape");
  const auto n = static_cast<std::size_t>(array.size());
  const auto *data = static_cast<const double *>(array.data());
  for (const double *input : {a.data(), b.data()}) {
    // An equal start means the very same run, as both hold n doubles, and each point is then
    // computed in place. A shifted overlap would overwrite inputs that are still to be read.
    if (n > 0 && Overlap(data, input, n) && data != input)
      throw py::value_error("an out array overlaps an input without being it");
  }
  return py::reinterpret_borrow<py::array_t<double>>(array);
}

// Shared body of forward and inverse: `loop` is ForwardPoints or InversePoints, and a and b are
// the first and second coordinate in that loop's order.
template <typename Loop>
py::tuple RunPoints(const ProjectionCore &core, const Array &a, const Array &b, unsigned threads,
                    const py::object &out, Loop loop) {
  if (a.ndim() != b.ndim() || !std::equal(a.shape(), a.shape() + a.ndim(), b.shape()))
    throw py::value_error("the two coordinate arrays must have the same shape");
  // Fetched before the outputs are made, so a label refused for points raises its error here, with
  // the GIL still held.
  const Varn::CheckedPoints &checked = core.Checked();
  std::vector<py::ssize_t> shape(a.shape(), a.shape() + a.ndim());
  py::array_t<double> first;
  py::array_t<double> second;
  if (out.is_none()) {
    first = Array(shape);
    second = Array(shape);
  } else {
    const auto pair = out.cast<py::tuple>();
    if (pair.size() != 2)
      throw py::value_error("out must hold two arrays");
    first = GivenOutput(pair[0], shape, a, b);
    second = GivenOutput(pair[1], shape, a, b);
    // Stricter than the test against the inputs: passing one array for both outputs is refused as
    // well, because the second coordinate would overwrite the first.
    if (a.size() > 0 && Overlap(first.data(), second.data(), static_cast<std::size_t>(a.size())))
      throw py::value_error("the two out arrays overlap");
  }
  const auto n = static_cast<std::size_t>(a.size());
  // Pointers and size are taken while the GIL is held; the loop below then touches no Python
  // object.
  const double *in1 = a.data();
  const double *in2 = b.data();
  double *out1 = first.mutable_data();
  double *out2 = second.mutable_data();
  {
    // The inner block ends before make_tuple, which needs the GIL back. An exception from the loop
    // also reacquires it on the way out.
    py::gil_scoped_release unlocked;
    loop(checked, n, in1, in2, out1, out2, threads);
  }
  return py::make_tuple(first, second);
}

}  // namespace

void RegisterProjection(py::module_ &module) {
  py::class_<ProjectionCore>(module, "ProjectionCore",
                             "The projection behind varn.Projection; use that class.")
      .def(py::init<const Varn::Pvl &, bool>(), py::arg("label"), py::arg("defaults"))
      .def(
          "forward",
          [](const ProjectionCore &core, const Array &lat, const Array &lon, unsigned threads,
             const py::object &out) {
            return RunPoints(core, lat, lon, threads, out, ForwardPoints);
          },
          py::arg("lat"), py::arg("lon"), py::arg("threads"), py::arg("out") = py::none())
      .def(
          "inverse",
          [](const ProjectionCore &core, const Array &x, const Array &y, unsigned threads,
             const py::object &out) { return RunPoints(core, x, y, threads, out, InversePoints); },
          py::arg("x"), py::arg("y"), py::arg("threads"), py::arg("out") = py::none())
      .def_property_readonly("range",
                             [](const ProjectionCore &core) -> py::object {
                               if (!core.range)
                                 return py::none();
                               const auto &r = *core.range;
                               return py::make_tuple(r[0], r[1], r[2], r[3]);
                             })
      .def_property_readonly("unread_warning",
                             [](ProjectionCore &core) {
                               return Varn::UnreadMapKeywordsWarning(
                                   core.Get(),
                                   core.label.FindGroup("Mapping", Varn::Pvl::Traverse));
                             })
      .def("mapping", [](ProjectionCore &core) { return core.Get().Mapping(); })
      .def("mapping_latitudes", [](ProjectionCore &core) { return core.Get().MappingLatitudes(); })
      .def("mapping_longitudes",
           [](ProjectionCore &core) { return core.Get().MappingLongitudes(); })
      .def("equals", [](ProjectionCore &core,
                        const ProjectionCore &other) { return core.Get() == other.Get(); })
      .def_property_readonly("label",
                             [](const ProjectionCore &core) { return Varn::Pvl(core.label); })
      .def_property_readonly("name", Asks(&Varn::Projection::Name))
      .def_property_readonly("version", Asks(&Varn::Projection::Version))
      .def_property_readonly("true_scale_latitude", Asks(&Varn::Projection::TrueScaleLatitude))
      .def_property_readonly("equatorial_radius", Asks(&Varn::Projection::EquatorialRadius))
      .def_property_readonly("polar_radius", Asks(&Varn::Projection::PolarRadius))
      .def_property_readonly("eccentricity", Asks(&Varn::Projection::Eccentricity))
      .def_property_readonly("radius_unit",
                             [](const ProjectionCore &c) { return Text{c.Get().RadiusUnit()}; })
      .def_property_readonly("latitude_type",
                             [](const ProjectionCore &c) {
                               // Whatever is not Planetocentric reads as Planetographic; a third
                               // value in the enum would need its own branch. The same holds for
                               // the longitude direction below.
                               return c.Get().LatitudeTypeValue() ==
                                              Varn::Projection::Planetocentric
                                          ? "Planetocentric"
                                          : "Planetographic";
                             })
      .def_property_readonly("longitude_direction",
                             [](const ProjectionCore &c) {
                               return c.Get().LongitudeDirectionValue() ==
                                              Varn::Projection::PositiveWest
                                          ? "PositiveWest"
                                          : "PositiveEast";
                             })
      .def_property_readonly("longitude_domain", Asks(&Varn::Projection::LongitudeDomain))
      .def_property_readonly("minimum_latitude", Asks(&Varn::Projection::MinimumLatitude))
      .def_property_readonly("maximum_latitude", Asks(&Varn::Projection::MaximumLatitude))
      .def_property_readonly("minimum_longitude", Asks(&Varn::Projection::MinimumLongitude))
      .def_property_readonly("maximum_longitude", Asks(&Varn::Projection::MaximumLongitude));

  module.attr("max_threads") = Varn::kMaxThreads;
  // Goes through the same ResolveThreads as the loops, so the number reported is the one a call
  // with threads=0 asks for.
  module.def(
      "cpu_threads", [] { return ResolveThreads(0); },
      "The number of threads `threads=0` uses: one per core this process may run on.");
}

}  // namespace VarnPython
