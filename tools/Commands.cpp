/*
 * Runs one varnproj mode on a parsed label: RunOnLabel builds the projection, then has it
 * described, measured, drawn or used to convert points. The result becomes an exit value:
 * kSomeFailed when there is no usable range or some points fail, kFailed for a label, read or
 * write error. Results go to streams.out or the graticule file, messages to streams.err.
 * RunOnLabel catches no exception itself, so one raised by the label or the projection reaches its
 * caller, and ReportError can print it.
 */
#include "Commands.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>

#include "EscapedText.h"
#include "Graticule.h"
#include "LineFields.h"
#include "PointFilter.h"
#include "ProjectionFactory.h"
#include "PvlWriter.h"
#include "RangeWalk.h"

#ifndef VARN_VERSION
// Has to be a string literal, because RunOnLabel joins it to its neighbours by literal
// concatenation.
#define VARN_VERSION "0"
#endif

namespace varnproj {

namespace {

std::string Number(double value, int precision) {
  // FormatNumber assumes room for 32 characters and need not end them with a null, so the string
  // is built from the returned length.
  char buffer[32];
  return std::string(buffer, static_cast<size_t>(FormatNumber(value, precision, buffer)));
}

void Report(const Streams &streams, const std::string &message) {
  std::fprintf(streams.err, "varnproj: %s\n", message.c_str());
}

// An error of 0 means that no cause is known, and the message then ends after the name. Callers
// clear errno before the operation so that an old value is not reported as the cause.
void ReportIo(const Streams &streams, const char *what, const std::string &name, int error) {
  Report(streams, std::string(what) + " " + Varn::EscapedText(name) +
                      (error != 0 ? std::string(": ") + std::strerror(error) : std::string()));
}

// --range and --graticule draw the ground range from its minimum longitude
// eastward (in the label's direction) to its maximum: a minimum above the
// maximum is a mistake in the label, whatever the projection makes of it.
bool LongitudesInOrder(const Varn::Projection &projection, const Streams &streams) {
  // Equal longitudes pass here; a range without width is left for XYRange to judge.
  if (projection.MinimumLongitude() <= projection.MaximumLongitude())
    return true;
  Report(streams, "MinimumLongitude [" + Number(projection.MinimumLongitude(), 0) +
                      "] is greater than MaximumLongitude [" +
                      Number(projection.MaximumLongitude(), 0) + "]");
  return false;
}

// Why XYRange gave no range: the range walk's bound, or else no extent.
std::string NoRangeReason(const Varn::Projection &projection, const Varn::Pvl &label) {
  const Varn::PvlContainer &mapping = label.FindGroup("Mapping", Varn::Pvl::Traverse);
  std::string why;
  if (mapping.HasKeyword("CenterLongitude")) {
    try {
      const double center = mapping.FindKeyword("CenterLongitude")[0].ToDouble();
      // RangeWalkFits fills in why when the walk is refused. A label without CenterLongitude, or
      // with one that does not convert, gets the general reason.
      if (!Varn::RangeWalkFits(center, projection.MinimumLongitude(), projection.MaximumLongitude(),
                               &why)) {
        return why;
      }
    } catch (const Varn::vException &) {
      // Not a number the walk can use: the general reason below.
    }
  }
  return "the projected ground range has no width or no height";
}

int Range(Varn::Projection &projection, const Varn::Pvl &label, const Options &options,
          const Streams &streams) {
  if (!LongitudesInOrder(projection, streams))
    return kFailed;
  double minX = 0.0, maxX = 0.0, minY = 0.0, maxY = 0.0;
  if (!projection.XYRange(minX, maxX, minY, maxY)) {
    Report(streams, "the projection reports no range for the label's ground range: " +
                        NoRangeReason(projection, label));
    return kSomeFailed;
  }
  const double bounds[] = {minX, maxX, minY, maxY};
  std::string line;
  for (double v : bounds) {
    if (!line.empty())
      line += '\t';
    line += Number(v, options.precision);
  }
  // Checked only after the whole line is formatted, so the message can show all four bounds, and
  // before anything is written, so standard output stays empty on failure.
  for (double v : bounds) {
    if (!std::isfinite(v)) {
      Report(streams, "the projection's range is not finite: " + line);
      return kSomeFailed;
    }
  }
  return WriteOutput(line + "\n", streams) ? kAllConverted : kFailed;
}

int DrawGraticule(Varn::Projection &projection, const Varn::Pvl &label, const Options &options,
                  const Streams &streams) {
  if (!LongitudesInOrder(projection, streams))
    return kFailed;
  // The picture is complete before the file is opened, since "wb" empties an existing file: if Svg
  // throws, the old picture is still there.
  const std::string svg =
      Graticule::Svg(projection, label.FindGroup("Mapping", Varn::Pvl::Traverse));
  std::FILE *file = std::fopen(options.graticuleFile.c_str(), "wb");
  if (file == nullptr) {
    ReportIo(streams, "unable to write", options.graticuleFile, errno);
    return kFailed;
  }
  errno = 0;
  const bool written = std::fwrite(svg.data(), 1, svg.size(), file) == svg.size();
  // Saved before fclose, which may change errno. Buffered data can fail to reach the disk as late
  // as fclose, so its result counts as much as that of fwrite, and its errno is used only if the
  // write left none.
  int error = errno;
  const bool closed = std::fclose(file) == 0;
  if (error == 0)
    error = errno;
  if (!written || !closed) {
    ReportIo(streams, "unable to write", options.graticuleFile, error);
    return kFailed;
  }
  return kAllConverted;
}

int Points(Varn::Projection &projection, const Options &options, const Streams &streams) {
  PointFilter filter(projection,
                     options.mode == Options::Forward ? PointFilter::Forward : PointFilter::Inverse,
                     options.precision);
  // IoError is asked for only after Run has reported a read or write failure. An unexpected result
  // is treated as a write failure, so it cannot pass as success.
  switch (filter.Run(streams.in, streams.out, streams.err)) {
    case PointFilter::AllConverted:
      return kAllConverted;
    case PointFilter::SomeFailed:
      return kSomeFailed;
    case PointFilter::ReadFailed:
      ReportIo(streams, "error reading", streams.inName, filter.IoError());
      return kFailed;
    case PointFilter::WriteFailed:
    default:
      ReportIo(streams, "unable to write", streams.outName, filter.IoError());
      return kFailed;
  }
}

}  // namespace

bool WriteOutput(const std::string &text, const Streams &streams) {
  // The flush makes a full disk or a closed pipe show up here, while the exit value can still tell
  // of it.
  errno = 0;
  if (std::fwrite(text.data(), 1, text.size(), streams.out) == text.size() &&
      std::fflush(streams.out) == 0) {
    return true;
  }
  ReportIo(streams, "unable to write", streams.outName, errno);
  return false;
}

// Prints one line per entry, in the order in which Chain gives them.
void ReportError(const Varn::vException &error, std::FILE *err) {
  for (const Varn::vException::Entry &entry : error.Chain())
    std::fprintf(err, "varnproj: %s\n", entry.message.c_str());
}

int RunOnLabel(const Options &options, Varn::Pvl &label, const Streams &streams) {
  // Built before the mode is looked at, so even Version needs a label from which a projection can
  // be made.
  std::unique_ptr<Varn::Projection> projection =
      Varn::ProjectionFactory::Create(label, options.allowDefaults, options.pluginDirectories);
  switch (options.mode) {
    case Options::Version:
      return WriteOutput("varnproj " VARN_VERSION "\n" + projection->Name() + " " +
                             projection->Version() + "\n",
                         streams)
                 ? kAllConverted
                 : kFailed;
    case Options::Range:
      return Range(*projection, label, options, streams);
    case Options::Mapping:
      // With defaults now off, the second object depends on the center keywords already being in
      // label. The first object is destroyed only after the second has been built.
      if (options.allowDefaults) {
        // As a host does: a second object from the label the first one completed.
        projection = Varn::ProjectionFactory::Create(label, false, options.pluginDirectories);
      }
      return WriteOutput(Varn::PvlWriter::ToString(projection->Mapping()), streams) ? kAllConverted
                                                                                    : kFailed;
    case Options::Graticule:
      return DrawGraticule(*projection, label, options, streams);
    case Options::Forward:
    case Options::Inverse:
      return Points(*projection, options, streams);
    // Help needs no projection, so arriving here with it is a failure.
    case Options::Help:
    default:
      return kFailed;
  }
}

}  // namespace varnproj
