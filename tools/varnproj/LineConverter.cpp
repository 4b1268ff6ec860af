#include "LineConverter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "EscapedText.h"
#include "GroundPoint.h"
#include "PointFilter.h"
#include "ScaleFactors.h"
#include "vException.h"

namespace varnproj {

LineConverter::LineConverter(Varn::Projection &projection, const LineStyle &style)
    : projection(projection),
      style(style),
      resultRoom(std::max(style.format.Room(), style.errorText.size()) + 1) {
  if (style.factors) {
    try {
      factorMap.emplace(projection.Mapping());
    } catch (const Varn::vException &e) {
      factorError = std::string("no scale factors: ") + e.what();
    }
  }
}

void LineConverter::Convert(LineBlock &block, size_t budget) const {
  block.output.Clear();
  block.failures.clear();
  block.failed = false;
  const char *start = block.storage.get() + block.begin;
  const char *p = start;
  const char *end = block.storage.get() + block.size;
  long number = 0;
  while (p < end && (number == 0 || block.output.Size() < budget)) {
    const char *newline = static_cast<const char *>(std::memchr(p, '\n', end - p));
    const char *lineEnd = newline ? newline : end;
    if (static_cast<size_t>(lineEnd - p) > PointFilter::kMaxLine) {
      TooLong(number, block, budget);
    } else {
      const std::string_view line(p, static_cast<size_t>(lineEnd - p));
      block.output.Reserve(LineRoom(line), budget);
      block.failed |= !Line(line, number, block);
      block.output.CheckRoom();
    }
    ++number;
    p = newline ? newline + 1 : end;
  }
  if (p == end && block.overlongTail)
    TooLong(number++, block, budget);
  block.lines = number;
  block.pieceBytes = static_cast<size_t>(p - start);
  block.begin = static_cast<size_t>(p - block.storage.get());
}

// The most a line can give: the line itself twice (the echoed fields and
// the rest, or a copied line), each result or factor with its separator
// (a number, or the error text), two more separators and the line break.
size_t LineConverter::LineRoom(std::string_view line) const {
  return 2 * line.size() + kResults * resultRoom + 4;
}

void LineConverter::Report(long line, std::string message, LineBlock &block) {
  std::replace(message.begin(), message.end(), '\n', ';');
  block.failures.emplace_back(line, std::move(message));
}

// The echoed fields, when asked for.
void LineConverter::Echo(const LineFields &fields, OutputText &output) const {
  if (style.echo) {
    output.Put(fields.firstText);
    output.Put('\t');
    output.Put(fields.secondText);
    output.Put('\t');
  }
}

// The line's further fields, after a tab, and the line break.
void LineConverter::EndLine(OutputText &output, std::string_view rest) {
  if (!rest.empty()) {
    output.Put('\t');
    output.Put(rest);
  }
  output.Put('\n');
}

// The error text for each result (and each factor with -S).
void LineConverter::ErrorFields(OutputText &output) const {
  output.Put(style.errorText);
  output.Put('\t');
  output.Put(style.errorText);
  if (style.factors) {
    for (int i = 0; i < kFactors; ++i) {
      output.Put('\t');
      output.Put(style.errorText);
    }
  }
}

// One number at the output's end.
void LineConverter::PutNumber(double value, OutputText &output) const {
  output.SetEnd(style.format.Write(value, output.End()));
}

void LineConverter::Failed(const LineFields &fields, long number, const std::string &why,
                           LineBlock &block) const {
  Echo(fields, block.output);
  ErrorFields(block.output);
  EndLine(block.output, fields.rest);
  Report(number, why, block);
  block.failed = true;
}

void LineConverter::TooLong(long number, LineBlock &block, size_t budget) const {
  block.output.Reserve(LineRoom(std::string_view()), budget);
  ErrorFields(block.output);
  block.output.Put('\n');
  block.output.CheckRoom();
  Report(number, "line longer than " + std::to_string(PointFilter::kMaxLine) + " bytes", block);
  block.failed = true;
}

// A forward line's ground point that Varn::FindGroundPointFault refuses: written as failed.
bool LineConverter::RefusedGround(const LineFields &fields, double latitude, double longitude,
                                  long number, LineBlock &block) const {
  const Varn::GroundPointFault fault =
      Varn::FindGroundPointFault(latitude, longitude, style.oppositePole);
  if (fault == Varn::GroundPointFault::None)
    return false;
  const std::string_view latitudeText = style.swapInput ? fields.secondText : fields.firstText;
  const std::string_view longitudeText = style.swapInput ? fields.firstText : fields.secondText;
  std::string why;
  switch (fault) {
    case Varn::GroundPointFault::Latitude:
      why = "latitude [" + Varn::EscapedText(latitudeText) + "] is outside [-90, 90]";
      break;
    case Varn::GroundPointFault::OppositePole:
      why = "latitude [" + Varn::EscapedText(latitudeText) +
            "] is the opposite pole, which has no finite map coordinates";
      break;
    default:
      why = "longitude [" + Varn::EscapedText(longitudeText) + "] is not finite";
      break;
  }
  Failed(fields, number, why, block);
  return true;
}

// One line (without its line break), with room made for it; false when a point failed.
bool LineConverter::Line(std::string_view line, long number, LineBlock &block) const {
  const LineFields fields = SplitLine(line, style.comment);
  if (fields.kind == LineFields::Copy) {
    block.output.Put(line);
    block.output.Put('\n');
    return true;
  }
  if (fields.kind == LineFields::Invalid) {
    Failed(fields, number,
           fields.bad.empty() ? std::string(fields.message)
                              : "[" + Varn::EscapedText(fields.bad) + "] " + fields.message,
           block);
    return false;
  }
  const bool forward = style.direction == LineStyle::Forward;
  const double first = style.swapInput ? fields.second : fields.first;
  const double second = style.swapInput ? fields.first : fields.second;
  if (forward && RefusedGround(fields, first, second, number, block))
    return false;
  double a = 0.0;
  double b = 0.0;
  try {
    if (forward) {
      projection.SetGround(first, second);
      a = projection.XCoord();
      b = projection.YCoord();
    } else {
      projection.SetCoordinate(first, second);
      a = projection.Latitude();
      b = projection.Longitude();
    }
  } catch (const Varn::vException &e) {
    Failed(fields, number, e.what(), block);
    return false;
  }
  if (!std::isfinite(a) || !std::isfinite(b)) {
    Failed(fields, number,
           forward ? "the projection gives no finite x and y"
                   : "the projection gives no finite latitude and longitude",
           block);
    return false;
  }
  // -S: the factors at the ground point, read before they move the current point.
  Varn::Crs::ScaleFactors factors;
  const bool factorsGiven =
      factorMap && factorMap->At(forward ? first : a, forward ? second : b, factors);
  if (style.swapOutput)
    std::swap(a, b);
  OutputText &output = block.output;
  Echo(fields, output);
  PutNumber(a, output);
  output.Put('\t');
  PutNumber(b, output);
  if (factorsGiven) {
    for (double v : {factors.meridianScale, factors.parallelScale, factors.arealScale,
                     factors.angularDistortion, factors.meridianConvergence}) {
      output.Put('\t');
      PutNumber(v, output);
    }
  } else if (style.factors) {
    // The point converted, but the map is not smooth enough around it (or
    // not finite) for derivatives: its results stay, its factors do not.
    for (int i = 0; i < kFactors; ++i) {
      output.Put('\t');
      output.Put(style.errorText);
    }
  }
  EndLine(output, fields.rest);
  if (style.factors && !factorsGiven) {
    Report(number, factorMap ? "no scale factors at the opposite pole" : factorError, block);
    return false;
  }
  return true;
}

}  // namespace varnproj
