// varnproj: projects points through the projection a label names, from
// standard input to standard output, one output line for each input line.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Graticule.h"
#include "LineFields.h"
#include "Options.h"
#include "PointFilter.h"
#include "ProjectionFactory.h"
#include "PvlReader.h"
#include "PvlWriter.h"
#include "vException.h"

#ifndef VARN_VERSION
// Must be a quoted string, whether defined here or by the build: it is joined to the neighbouring
// literals in the version line.
#define VARN_VERSION "0"
#endif

namespace {

// Covers more than bad options: failed writes and exceptions end with 2 as well, while 1 means the
// run worked but the projection gave no range or some points failed.
constexpr int kUsageError = 2;

// Prints the whole chain, one prefixed line for each entry, so that an outer message does not hide
// the cause beneath it.
void ReportError(const Varn::vException &e) {
  for (const Varn::vException::Entry &entry : e.Chain()) {
    std::fprintf(stderr, "varnproj: %s\n", entry.message.c_str());
  }
}

// Flushes at once, since a full disk or a closed pipe may show only when the buffer is written
// out; without the flush the exit status could be 0 for lost output.
bool Write(const std::string &text) {
  return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() &&
         std::fflush(stdout) == 0;
}

int Run(const varnproj::Options &options) {
  using varnproj::Options;
  // Answered before the label is read, so help needs no label.
  if (options.mode == Options::Help) {
    return Write(varnproj::UsageText()) ? 0 : kUsageError;
  }
  Varn::Pvl label = Varn::PvlReader::FromFile(options.label);
  std::unique_ptr<Varn::Projection> projection =
      Varn::ProjectionFactory::Create(label, options.allowDefaults, options.pluginDirectories);

  switch (options.mode) {
    case Options::Version:
      return Write("varnproj " VARN_VERSION "\n" + projection->Name() + " " +
                   projection->Version() + "\n")
                 ? 0
                 : kUsageError;
    case Options::Range: {
      double minX = 0.0, maxX = 0.0, minY = 0.0, maxY = 0.0;
      // No range is a result about the label and not a usage error, hence status 1.
      if (!projection->XYRange(minX, maxX, minY, maxY)) {
        std::fprintf(stderr,
                     "varnproj: the projection reports no range for the label's ground "
                     "range\n");
        return 1;
      }
      std::string line;
      char buffer[32];
      for (double v : {minX, maxX, minY, maxY}) {
        if (!line.empty())
          line += '\t';
        // Appends by the returned length, so the text in the buffer need not end in a null
        // character.
        line.append(buffer,
                    static_cast<size_t>(varnproj::FormatNumber(v, options.precision, buffer)));
      }
      return Write(line + "\n") ? 0 : kUsageError;
    }
    case Options::Mapping: {
      if (options.allowDefaults) {
        // As a host does: a second object from the label the first one completed.
        projection = Varn::ProjectionFactory::Create(label, false, options.pluginDirectories);
      }
      return Write(Varn::PvlWriter::ToString(projection->Mapping())) ? 0 : kUsageError;
    }
    case Options::Graticule: {
      // The picture is complete before the file is opened, so an exception for a range that cannot
      // be drawn leaves an existing file as it was.
      const std::string svg =
          varnproj::Graticule::Svg(*projection, label.FindGroup("Mapping", Varn::Pvl::Traverse));
      std::FILE *file = std::fopen(options.graticuleFile.c_str(), "wb");
      if (file == nullptr) {
        std::fprintf(stderr, "varnproj: unable to write [%s]\n", options.graticuleFile.c_str());
        return kUsageError;
      }
      const bool written = std::fwrite(svg.data(), 1, svg.size(), file) == svg.size();
      // The file is closed even after a short write, and closing can itself fail, as buffered
      // bytes may reach the disk only then.
      if (std::fclose(file) != 0 || !written) {
        std::fprintf(stderr, "varnproj: unable to write [%s]\n", options.graticuleFile.c_str());
        return kUsageError;
      }
      return 0;
    }
    case Options::Forward:
    case Options::Inverse: {
      varnproj::PointFilter filter(*projection,
                                   options.mode == Options::Forward
                                       ? varnproj::PointFilter::Forward
                                       : varnproj::PointFilter::Inverse,
                                   options.precision);
      const varnproj::PointFilter::Result result = filter.Run(stdin, stdout, stderr);
      if (result == varnproj::PointFilter::OutputFailed) {
        std::fprintf(stderr, "varnproj: unable to write the output\n");
        return kUsageError;
      }
      return result == varnproj::PointFilter::SomeFailed ? 1 : 0;
    }
    default:
      return kUsageError;
  }
}

}  // namespace

int main(int argc, char **argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  varnproj::Options options;
  std::string error;
  if (!varnproj::ParseOptions(args, options, error)) {
    std::fprintf(stderr, "varnproj: %s\n%s", error.c_str(), varnproj::UsageText());
    return kUsageError;
  }
  // Without a label there is no projection to name, and Run would try to read one, so only the
  // program's own line is printed.
  if (options.mode == varnproj::Options::Version && options.label.empty()) {
    return Write("varnproj " VARN_VERSION "\n") ? 0 : kUsageError;
  }
  // The vException handler stands first so that its chain of messages is reported and not a single
  // text.
  try {
    return Run(options);
  } catch (const Varn::vException &e) {
    ReportError(e);
    return kUsageError;
  } catch (const std::exception &e) {
    std::fprintf(stderr, "varnproj: %s\n", e.what());
    return kUsageError;
  }
}
