/*
 * Gives Python varnwarp's warping and map writing, both as whole runs into a file and as a session
 * that yields tiles as NumPy arrays. Options pass through varnwarp's own command-line parser in
 * OptionsFor, which write_warp and WarpSession share. Each long call follows one pattern: Python
 * arguments become C++ values under the GIL, the GIL is released for the work, and results are
 * converted once it is held again. Warnings arrive through callbacks while the GIL is released, so
 * a mutex guards each list of them.
 */
#include "WarpBindings.h"

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gdal.h>

#include "InputFiles.h"
#include "MapOutput.h"
#include "Method.h"
#include "OutputCrs.h"
#include "PvlWriter.h"
#include "PythonText.h"
#include "StaleSidecars.h"
#include "Warp.h"
#include "WarpOptions.h"
#include "WarpSession.h"

namespace py = pybind11;

namespace VarnPython {

namespace {

// A session and the warnings it gave, which Python reads as a list.
struct Session {
  // Guards `warnings`, which the callback given to the WarpSession appends to without holding the
  // GIL.
  std::mutex lock;
  std::vector<std::string> warnings;
  // Declared last so that it is destroyed first: its callback points at this Session, and the
  // mutex and list must still exist while the warp shuts down.
  std::unique_ptr<varnwarp::WarpSession> warp;
};

// varnwarp's options as its command line reads them, with the label and inputs as given.
varnwarp::WarpOptions OptionsFor(const py::handle &label, const py::list &inputs,
                                 const std::vector<std::string> &options) {
  // Works on a copy of the options with three placeholder words added: ['-r', 'bilinear'] becomes
  // ['-r', 'bilinear', 'LABEL', 'INPUT', 'OUTPUT']. The parser thus sees a full command line, and
  // the real paths replace the placeholders afterwards, so a path starting with a dash is not read
  // as an option.
  std::vector<std::string> args = options;
  for (const char *positional : {"LABEL", "INPUT", "OUTPUT"})
    args.emplace_back(positional);
  varnwarp::WarpOptions parsed;
  std::string error;
  if (!varnwarp::ParseWarpOptions(args, parsed, error))
    throw py::value_error(error);
  // The parser has seen the placeholder INPUT, so an empty list has to be caught here.
  if (inputs.empty())
    throw py::value_error("inputs must hold at least one path");
  parsed.label = PathText(label);
  // Drops the placeholder, which would otherwise stay in front of the real inputs as a file name.
  parsed.inputPaths.clear();
  for (const py::handle &input : inputs)
    parsed.inputPaths.push_back(PathText(input));
  // Left empty for a session, which has no output file; write_warp sets its own path after this
  // call.
  parsed.outputPath.clear();
  return parsed;
}

// The dtype name for a GDAL type. GDT_Float64 takes the default branch, as does a type not listed.
// `tile` sizes its buffer by this name, so a further output type needs a case here, or the element
// size may not match what the warp writes.
const char *NumpyType(int dataType) {
  switch (dataType) {
    case GDT_Byte:
      return "uint8";
    case GDT_UInt16:
      return "uint16";
    case GDT_Int16:
      return "int16";
    case GDT_UInt32:
      return "uint32";
    case GDT_Int32:
      return "int32";
    case GDT_Float32:
      return "float32";
    default:
      return "float64";
  }
}

}  // namespace

void RegisterWarp(py::module_ &module) {
  module.def(
      "label_metadata_item",
      [](const Text &text) {
        // The Text argument brings the label's bytes through unchanged, including those that are
        // not UTF-8.
        const varnwarp::MetadataItem item = varnwarp::LabelMetadataItem(text.bytes);
        return py::make_tuple(item.name, item.value);
      },
      py::arg("text"),
      "The metadata item (name, value) that varnwarp stores label text in: VARN_LABEL with "
      "the text where it is plain UTF-8, else VARN_LABEL_ESCAPED with it escaped.");
  module.def(
      "label_text_of_items",
      [](const std::optional<Text> &plain, const std::optional<Text> &escaped) {
        try {
          // None becomes a null pointer, which keeps a missing item apart from an empty one. The
          // result is bytes, not str, because label text need not be UTF-8.
          return py::bytes(varnwarp::LabelTextOfItems(plain ? plain->bytes.c_str() : nullptr,
                                                      escaped ? escaped->bytes.c_str() : nullptr));
        } catch (const std::runtime_error &e) {
          // Turns the error into a LabelError; left alone, pybind11 would raise it as
          // RuntimeError. RaiseInvalid does not return, so no value is needed after it.
          RaiseInvalid(e.what());
        }
      },
      py::arg("plain"), py::arg("escaped"),
      "The label text (bytes) of a raster's VARN_LABEL item `plain` where it is not empty, "
      "else of its VARN_LABEL_ESCAPED item `escaped` undone (None where there is none); "
      "b'' for neither. An escaped value not in its form raises LabelError.");
  module.def(
      "files_read",
      [](const std::string &path) {
        // `path` is already a C++ string, so opening files needs no GIL. The returned list is
        // converted to Python after this guard has gone.
        py::gil_scoped_release unlocked;
        return varnwarp::FilesRead(path, GDAL_OF_RASTER);
      },
      py::arg("path"),
      "The files GDAL reads for the raster at `path`, as varnwarp finds them before it writes: "
      "`path` first, then GDAL's file list of it and, in turn, of each dataset listed (a VRT's "
      "sources); a path GDAL cannot open lists only itself.");
  module.def(
      "local_file_under",
      [](const std::string &path) -> std::optional<std::string> {
        std::string local = varnwarp::LocalFileUnder(path);
        // An empty result stands for no local file and reaches Python as None.
        if (local.empty())
          return std::nullopt;
        return local;
      },
      py::arg("path"),
      "The local file under a path of GDAL's virtual file systems (the archive of /vsizip/, "
      "/vsitar/, /vsi7z/, /vsirar/; the file of /vsigzip/ and /vsisubfile/), `path` itself "
      "for a local path, None for one with no local file (/vsimem/, /vsicurl/).");
  module.def(
      "replaced_sidecars",
      [](const std::string &path) {
        py::gil_scoped_release unlocked;
        return varnwarp::SidecarsAnOverwriteReplaces(path);
      },
      py::arg("path"),
      "The files beside the existing `path` that writing over it with overwrite=True removes "
      "or replaces, as varnwarp's --overwrite does: the old dataset's sidecars GDAL lists (its "
      ".ovr, .msk, ...) and its world files.");
  module.def(
      "write_warp",
      [](const py::object &label, const py::list &inputs, const std::vector<std::string> &options,
         const py::object &output) {
        // Reads the Python objects for the label, inputs and output here, before the GIL is
        // released below.
        varnwarp::WarpOptions parsed = OptionsFor(label, inputs, options);
        parsed.outputPath = PathText(output);
        std::mutex lock;
        std::vector<std::string> warnings;
        {
          py::gil_scoped_release unlocked;
          varnwarp::RunWarp(parsed, [&](const std::string &message) {
            // With the GIL released, this mutex is what keeps two warnings from being appended at
            // once.
            std::lock_guard<std::mutex> guard(lock);
            warnings.push_back(message);
          });
        }
        return warnings;
      },
      py::arg("label"), py::arg("inputs"), py::arg("options"), py::arg("output"),
      "Runs varnwarp's whole warp of `inputs` onto `label`'s map into the file `output`, in the "
      "format its options (-of) or its extension give, as varnwarp writes it; returns the "
      "warnings.");
  module.def(
      "write_map",
      [](const py::object &output, long long width, long long height,
         const std::vector<double> &geotransform, int bands, int dataType, double nodata,
         bool hasNodata, const std::string &crsWkt, const Text &labelText,
         const std::string &outputFormat, const std::vector<std::string> &creationOptions,
         bool overviews, const std::string &resampling, bool overwrite, int threads,
         const py::function &fill) {
        // The starting value is only a placeholder: a name ParseMethod does not accept raises
        // before it is used.
        varnwarp::Method method = varnwarp::Method::Nearest;
        if (!varnwarp::ParseMethod(resampling, method))
          throw py::value_error("resampling takes " + std::string(varnwarp::MethodNames()) +
                                ", not " + resampling);
        // Must come before the grid is filled, which indexes the geotransform up to element 5.
        if (geotransform.size() != 6 || width < 1 || height < 1 || bands < 1)
          throw py::value_error("a map needs a size, bands and GDAL's six geotransform numbers");
        varnwarp::OutputSettings settings;
        settings.path = PathText(output);
        // GDAL's order is left edge, pixel width, rotation, top edge, rotation, negative pixel
        // height. For (1000, 50, 0, 2000, 0, -50) the grid gets minX 1000, maxY 2000 and both
        // pixel sizes 50; the two rotation terms are not read.
        settings.grid.minX = geotransform[0];
        settings.grid.pixelWidth = geotransform[1];
        settings.grid.maxY = geotransform[3];
        // The sign is turned because the grid counts its pixel height as positive, while GDAL's is
        // negative for a map with north at the top.
        settings.grid.pixelHeight = -geotransform[5];
        settings.grid.width = width;
        settings.grid.height = height;
        settings.bands = bands;
        settings.dataType = dataType;
        // The number is handed over in either case; the flag on the next line tells whether the
        // map declares it.
        settings.nodata = nodata;
        settings.nodataDeclared = hasNodata;
        settings.crsWkt = crsWkt;
        settings.labelText = labelText.bytes;
        settings.creationOptions = creationOptions;
        settings.threads = threads;
        settings.overwrite = overwrite;
        std::mutex lock;
        std::vector<std::string> warnings;
        {
          py::gil_scoped_release unlocked;
          varnwarp::WriteMapOutput(
              settings, outputFormat, overviews, method,
              [&fill](const std::string &path, const std::vector<std::string> &options) {
                // `fill` is a Python callable, so the GIL is taken back for the call and for
                // converting its arguments, then released again when this callback returns.
                // Capturing it by reference works because the argument outlives WriteMapOutput.
                py::gil_scoped_acquire locked;
                fill(path, options);
              },
              [&](const std::string &message) {
                // Takes the mutex alone and never the GIL while holding it, so it cannot end up
                // waiting for a Python thread.
                std::lock_guard<std::mutex> guard(lock);
                warnings.push_back(message);
              });
        }
        return warnings;
      },
      py::arg("output"), py::arg("width"), py::arg("height"), py::arg("geotransform"),
      py::arg("bands"), py::arg("data_type"), py::arg("nodata"), py::arg("has_nodata"),
      py::arg("crs_wkt"), py::arg("label_text"), py::arg("output_format"),
      py::arg("creation_options"), py::arg("overviews"), py::arg("resampling"),
      py::arg("overwrite"), py::arg("threads"), py::arg("fill"),
      "Writes a map whose pixels `fill(path, options)` writes as a GeoTIFF (GDAL's GTiff with "
      "exactly those creation options) to `output` in any format varnwarp writes, under "
      "varnwarp's rules for each (-of `output_format`, or the extension); returns the "
      "warnings.");
  py::class_<Session>(module, "WarpSession",
                      "varnwarp's warp of `inputs` onto `label`'s map as its `options` say "
                      "(varnwarp's own, e.g. ['-r', 'bilinear', '-tr', '5000']).")
      .def(py::init([](const py::object &label, const py::list &inputs,
                       const std::vector<std::string> &options) {
             auto session = std::make_unique<Session>();
             // The callback needs an address that outlasts this function. The Session stays where
             // it is on the heap when the unique_ptr passes to pybind11, whereas a reference to
             // the local `session` would dangle.
             Session *held = session.get();
             // Parsed before the release below, since it reads Python objects and may raise.
             const varnwarp::WarpOptions parsed = OptionsFor(label, inputs, options);
             // Opening the inputs may wait on a server (/vsicurl/) that a
             // thread of this process runs.
             py::gil_scoped_release unlocked;
             // If this throws, the guard takes the GIL back first and the half-built Session is
             // then freed by its unique_ptr.
             session->warp = std::make_unique<varnwarp::WarpSession>(
                 parsed, [held](const std::string &message) {
                   std::lock_guard<std::mutex> guard(held->lock);
                   held->warnings.push_back(message);
                 });
             return session;
           }),
           py::arg("label"), py::arg("inputs"), py::arg("options") = std::vector<std::string>())
      .def_property_readonly("width", [](const Session &s) { return s.warp->OutputGrid().width; })
      .def_property_readonly("height", [](const Session &s) { return s.warp->OutputGrid().height; })
      .def_property_readonly("geotransform",
                             [](const Session &s) {
                               // Filled by the output grid in GDAL's order, the same order that
                               // write_map takes.
                               double gt[6];
                               s.warp->OutputGrid().GeoTransform(gt);
                               return py::make_tuple(gt[0], gt[1], gt[2], gt[3], gt[4], gt[5]);
                             })
      .def_property_readonly("bands", [](const Session &s) { return s.warp->Bands(); })
      .def_property_readonly(
          "dtype", [](const Session &s) { return py::dtype(NumpyType(s.warp->DataType())); })
      .def_property_readonly("nodata", [](const Session &s) { return s.warp->Nodata(); })
      .def_property_readonly(
          "has_nodata", [](const Session &s) { return s.warp->HasNodata(); },
          "False when the output states no nodata value (--dstnodata None).")
      .def_property_readonly("crs_wkt", [](const Session &s) { return s.warp->CrsWkt(); })
      .def_property_readonly(
          "label_text",
          [](const Session &s) { return Text{Varn::PvlWriter::ToString(s.warp->Label())}; },
          "The label the map comes from, defaults included, as varnwarp writes it.")

      .def_property_readonly("warnings",
                             [](Session &s) {
                               // The list is copied while the lock is held, as a `tile` call on
                               // another thread may be adding to it. Waiting here with the GIL
                               // held cannot deadlock, because the callback does not ask for the
                               // GIL.
                               std::lock_guard<std::mutex> guard(s.lock);
                               return s.warnings;
                             })
      .def(
          "tile",
          [](Session &s, long long x0, long long y0, int width, int height) {
            // Checked before the array is made, so that a zero or negative size raises a clear
            // ValueError.
            if (width < 1 || height < 1)
              throw py::value_error("width and height must be at least 1");
            // NumPy's default C order puts whole bands one after another: with 256 rows of 512
            // pixels, band 1 starts at element 131072. Both the dtype and the band count come from
            // the session, so the buffer fits what it reports to Python.
            py::array out(py::dtype(NumpyType(s.warp->DataType())),
                          {static_cast<py::ssize_t>(s.warp->Bands()),
                           static_cast<py::ssize_t>(height), static_cast<py::ssize_t>(width)});
            // Taken while the GIL is held; `out` keeps the memory alive, and no other Python code
            // has seen the array yet.
            void *data = out.mutable_data();
            {
              // Other Python threads run meanwhile and may call `tile` on this same session, so
              // WarpTile has to allow calls side by side. The session's mutex covers only the
              // warnings.
              py::gil_scoped_release unlocked;
              s.warp->WarpTile(x0, y0, width, height, data);
            }
            return out;
          },
          py::arg("x0"), py::arg("y0"), py::arg("width"), py::arg("height"),
          "The output's pixels x0 .. x0 + width - 1 of rows y0 .. y0 + height - 1, every band, "
          "as varnwarp writes them: an array (bands, height, width) of the output's dtype.");
}

}  // namespace VarnPython
