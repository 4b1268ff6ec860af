#include "ModeRunner.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "CheckedPoints.h"
#include "CompletedProjection.h"
#include "CrsText.h"
#include "EscapedText.h"
#include "Graticule.h"
#include "GroundPoint.h"
#include "LineFields.h"
#include "PointFilter.h"
#include "ProjectionFactory.h"
#include "PvlWriter.h"
#include "RangeWalk.h"
#include "RegularFile.h"
#include "ThreadCount.h"
#include "UnreadKeywords.h"
#include "VarnVersion.h"

namespace varnproj {

namespace {

// A label value's text in messages: the shortest that reads back (precision 0), or %.Ng's.
std::string ValueText(double value, int precision) {
  char buffer[32];
  return std::string(buffer, static_cast<size_t>(FormatNumber(value, precision, buffer)));
}

void Report(const Streams &streams, const std::string &message) {
  Messages(streams).Error(message);
}

void ReportIo(const Streams &streams, const char *what, const std::string &name, int error) {
  Report(streams, VarnTools::IoMessage(what, name, error));
}

// --range and --graticule draw the ground range from its minimum longitude
// eastward (in the label's direction) to its maximum: a minimum above the
// maximum is a mistake in the label, whatever the projection makes of it.
bool LongitudesInOrder(const Varn::Projection &projection, const Streams &streams) {
  if (projection.MinimumLongitude() <= projection.MaximumLongitude())
    return true;
  Report(streams, "MinimumLongitude [" + ValueText(projection.MinimumLongitude(), 0) +
                      "] is greater than MaximumLongitude [" +
                      ValueText(projection.MaximumLongitude(), 0) + "]");
  return false;
}

// Why XYRange gave no range: the range walk's bound, or else no extent.
std::string NoRangeReason(const Varn::Projection &projection, const Varn::Pvl &label) {
  const Varn::PvlContainer &mapping = label.FindGroup("Mapping", Varn::Pvl::Traverse);
  std::string why;
  if (mapping.HasKeyword("CenterLongitude")) {
    try {
      const double center = mapping.FindKeyword("CenterLongitude")[0].ToDouble();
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

// The projection's XY range as {minX, maxX, minY, maxY}; when it has none, reports why (with
// `after` appended) and returns false.
bool ProjectedRange(Varn::Projection &projection, const Varn::Pvl &label, const Streams &streams,
                    const char *after, double (&bounds)[4]) {
  if (projection.XYRange(bounds[0], bounds[1], bounds[2], bounds[3]))
    return true;
  Report(streams, "the projection reports no range for the label's ground range: " +
                      NoRangeReason(projection, label) + after);
  return false;
}

int Range(Varn::Projection &projection, const Varn::Pvl &label, const Options &options,
          const Streams &streams) {
  if (!LongitudesInOrder(projection, streams))
    return VarnTools::kFailed;
  double bounds[4] = {};
  if (!ProjectedRange(projection, label, streams, "", bounds))
    return VarnTools::kSomeFailed;
  std::string line;
  for (double v : bounds) {
    if (!line.empty())
      line += '\t';
    options.format.Append(v, line);
  }
  for (double v : bounds) {
    if (!std::isfinite(v)) {
      Report(streams, "the projection's range is not finite: " + line);
      return VarnTools::kSomeFailed;
    }
  }
  return WriteOutput(line + "\n", streams) ? VarnTools::kSuccess : VarnTools::kFailed;
}

int DrawGraticule(Varn::Projection &projection, const Varn::Pvl &label, const Options &options,
                  const Streams &streams) {
  if (!LongitudesInOrder(projection, streams))
    return VarnTools::kFailed;
  double bounds[4] = {};
  if (!ProjectedRange(projection, label, streams, "; nothing to draw", bounds))
    return VarnTools::kFailed;
  const std::string svg =
      Graticule::Svg(projection, label.FindGroup("Mapping", Varn::Pvl::Traverse));
  // "-" is the standard output, as for the inputs.
  if (options.graticuleFile == "-")
    return WriteOutput(svg, streams) ? VarnTools::kSuccess : VarnTools::kFailed;
  // Written whole or not at all: a full disk leaves the file there was.
  int error = 0;
  if (!VarnTools::WriteWholeFile(options.graticuleFile, svg, error)) {
    ReportIo(streams, "unable to write", options.graticuleFile, error);
    return VarnTools::kFailed;
  }
  return VarnTools::kSuccess;
}

// -j N, or, when every input is a regular file, the cores the process may run
// on (at most one for each block of the threads' size the inputs hold); else one thread, so
// that a pipe or a terminal streams line by line.
int Threads(const Options &options, const Streams &streams) {
  if (options.threads > 0)
    return options.threads;
  long long total = 0;
  if (options.files.empty()) {
    total = VarnTools::RegularFileSize(streams.in);
  } else {
    for (const std::string &file : options.files) {
      const long long size =
          file == "-" ? VarnTools::RegularFileSize(streams.in) : VarnTools::RegularFileSize(file);
      total = size < 0 || total < 0 ? -1 : total + size;
    }
  }
  if (total < 0)
    return 1;
  const long long blocks = total / static_cast<long long>(PointFilter::kBytesPerThread) + 1;
  return static_cast<int>(std::min<long long>(Varn::AvailableCores(), blocks));
}

// The host's rule for points on this label (Varn::CheckedPoints): the
// opposite pole's latitude, and a center longitude that a point's longitude
// keeps its digits beside (the bound --range has). False, with the reason
// reported, for a center too far out.
bool CenterForPoints(const Varn::Projection &projection, const Varn::Pvl &label,
                     const Streams &streams, double &oppositePole) {
  try {
    const Varn::CheckedPoints rule(projection, label.FindGroup("Mapping", Varn::Pvl::Traverse));
    oppositePole = rule.OppositePole();
    return true;
  } catch (const Varn::vException &e) {
    Report(streams, "no point can be converted: " + e.Text());
    return false;
  }
}

int Points(std::unique_ptr<Varn::Projection> first, Varn::Pvl &label, const Options &options,
           const Streams &streams) {
  double oppositePole = 0.0;
  if (!CenterForPoints(*first, label, streams, oppositePole))
    return VarnTools::kFailed;
  // One projection for each thread: an object serves one thread at a time.
  const int threads = Threads(options, streams);
  std::vector<std::unique_ptr<Varn::Projection>> owned;
  owned.reserve(static_cast<size_t>(threads));
  owned.push_back(std::move(first));
  for (int i = 1; i < threads; ++i) {
    owned.push_back(
        Varn::ProjectionFactory::Create(label, options.allowDefaults, options.pluginDirectories));
  }
  std::vector<Varn::Projection *> projections;
  projections.reserve(owned.size());
  for (auto &p : owned)
    projections.push_back(p.get());

  LineStyle style;
  style.direction = options.mode == Options::Forward ? LineStyle::Forward : LineStyle::Inverse;
  style.swapInput = options.swapInput;
  style.swapOutput = options.swapOutput;
  style.echo = options.echo;
  style.factors = options.factors;
  style.comment = options.comment;
  style.errorText = options.errorText;
  style.format = options.format;
  style.oppositePole = oppositePole;
  PointFilter filter(projections, style);

  // Standard input alone keeps "line N:" in messages; named inputs name themselves.
  std::vector<std::string> inputs = options.files;
  const bool named = !inputs.empty();
  if (!named)
    inputs.emplace_back("-");
  int status = VarnTools::kSuccess;
  for (const std::string &name : inputs) {
    const bool standard = name == "-";
    const std::string shown = standard ? streams.inName : name;
    std::FILE *in = standard ? streams.in : std::fopen(name.c_str(), "rb");
    if (in == nullptr) {
      ReportIo(streams, "unable to open", shown, errno);
      status = VarnTools::kFailed;
      continue;
    }
    const PointFilter::Result result =
        filter.Run(in, streams.out, streams.err, named ? Varn::EscapedText(shown) : "");
    if (!standard)
      std::fclose(in);
    switch (result) {
      case PointFilter::AllConverted:
        break;
      case PointFilter::SomeFailed:
        status = std::max<int>(status, VarnTools::kSomeFailed);
        break;
      case PointFilter::ReadFailed:
        ReportIo(streams, "error reading", shown, filter.IoError());
        status = VarnTools::kFailed;
        break;
      case PointFilter::WriteFailed:
      default:
        ReportIo(streams, "unable to write", streams.outName, filter.IoError());
        return VarnTools::kFailed;
    }
  }
  return status;
}

// --set: keywords added to or replaced in the Mapping group.
void ApplySettings(const Options &options, Varn::Pvl &label) {
  if (options.settings.empty())
    return;
  Varn::PvlContainer &mapping = label.FindGroup("Mapping", Varn::Pvl::Traverse);
  for (const Varn::PvlKeyword &keyword : options.settings)
    mapping.AddKeyword(keyword, Varn::PvlContainer::Replace);
}

// After a refused label: a hint when center keywords are missing and
// --defaults would have filled them in.
void DefaultsHint(const Options &options, const Varn::Pvl &label, const Streams &streams) {
  if (options.allowDefaults || !label.HasGroup("Mapping", Varn::Pvl::Traverse))
    return;
  std::string missing;
  try {
    const Varn::PvlContainer &mapping = label.FindGroup("Mapping", Varn::Pvl::Traverse);
    for (const char *name : {"CenterLongitude", "CenterLatitude"}) {
      if (!mapping.HasKeyword(name))
        missing += std::string(missing.empty() ? "" : " or ") + name;
    }
  } catch (const Varn::vException &) {
    return;  // the group itself was refused (twice over, say): the error said so
  }
  if (!missing.empty()) {
    Report(streams,
           "the label has no " + missing + "; --defaults fills in missing center keywords");
  }
}

}  // namespace

bool WriteOutput(const std::string &text, const Streams &streams) {
  errno = 0;
  if (std::fwrite(text.data(), 1, text.size(), streams.out) == text.size() &&
      std::fflush(streams.out) == 0) {
    return true;
  }
  ReportIo(streams, "unable to write", streams.outName, errno);
  return false;
}

int RunOnLabel(const Options &options, Varn::Pvl &label, const Streams &streams) {
  std::unique_ptr<Varn::Projection> projection;
  try {
    ApplySettings(options, label);
    projection =
        Varn::CreateCompletedProjection(label, options.allowDefaults, options.pluginDirectories);
  } catch (const Varn::vException &e) {
    Messages(streams).Chain(e);
    DefaultsHint(options, label, streams);
    return VarnTools::kFailed;
  }
  if (options.mode != Options::Version) {
    const std::string unread = Varn::UnreadMapKeywordsWarning(
        *projection, label.FindGroup("Mapping", Varn::Pvl::Traverse));
    if (!unread.empty())
      Messages(streams).Warning(unread);
  }
  switch (options.mode) {
    case Options::Version:
      return WriteOutput("varnproj " VARN_VERSION "\n" + projection->Name() + " " +
                             projection->Version() + "\n",
                         streams)
                 ? VarnTools::kSuccess
                 : VarnTools::kFailed;
    case Options::Range:
      return Range(*projection, label, options, streams);
    case Options::Mapping:
      return WriteOutput(Varn::PvlWriter::ToString(projection->Mapping()), streams)
                 ? VarnTools::kSuccess
                 : VarnTools::kFailed;
    case Options::Graticule:
      return DrawGraticule(*projection, label, options, streams);
    case Options::ProjString:
    case Options::Wkt: {
      const Varn::PvlContainer &mapping = label.FindGroup("Mapping", Varn::Pvl::Traverse);
      const std::string text = options.mode == Options::Wkt
                                   ? Varn::Crs::Wkt(mapping)
                                   : Varn::Crs::ProjStringWithNotes(mapping);
      return WriteOutput(text, streams) ? VarnTools::kSuccess : VarnTools::kFailed;
    }
    case Options::Forward:
    case Options::Inverse:
      return Points(std::move(projection), label, options, streams);
    case Options::Help:
    default:
      return VarnTools::kFailed;
  }
}

}  // namespace varnproj
