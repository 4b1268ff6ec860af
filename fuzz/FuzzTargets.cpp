/*
 * Turns one byte string into a run of host, CRS or command-line code and aborts when a result
 * breaks a rule. Some targets pass the bytes on as text; Projection spends them one by one through
 * Bytes to build a structured label. A refusal that the code is allowed to make ends the run
 * early, after a check of its type or message where one is fixed. Accepted input is then checked
 * by a second route, such as writing and reading it again, comparing two number readers or
 * counting output lines. Calls that must not throw stand outside the try blocks, so that an
 * exception from them escapes to the driver as a failure.
 */
#include "FuzzTargets.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "CrsText.h"
#include "LineFields.h"
#include "MappingFromCrs.h"
#include "ModeRunner.h"
#include "NumberFormat.h"
#include "Options.h"
#include "ProjectionFactory.h"
#include "PvlReader.h"
#include "PvlWriter.h"
#include "ThreadCount.h"
#include "WarpOptions.h"
#include "vException.h"
#include "vString.h"

namespace VarnFuzz {

namespace {

// Unlike assert, this stays active when NDEBUG is defined. It has to, because some conditions do
// the work themselves, such as the calls of SetGround and SetCoordinate. The do-while makes it one
// statement after an if or for without braces.
#define FUZZ_CHECK(condition) \
  do {                        \
    if (!(condition))         \
      std::abort();           \
  } while (0)

// Takes values from the front of the input; zeros once it is used up.
class Bytes {
 public:
  // Holds pointers into the caller's buffer and copies nothing, so the buffer must outlive the
  // object.
  Bytes(const uint8_t *data, size_t size) : p(data), end(data + size) {}
  uint8_t Byte() { return p < end ? *p++ : 0; }
  bool Bit() { return Byte() & 1; }
  double RawDouble() {
    double value = 0.0;
    // Goes through Byte so that a value cut off by the end of the input is filled up with zeros.
    // The memcpy then reads the bits without alignment or aliasing trouble.
    uint8_t bytes[sizeof value] = {};
    for (uint8_t &b : bytes)
      b = Byte();
    std::memcpy(&value, bytes, sizeof value);
    return value;
  }
  // A number, often one of the values that break arithmetic.
  double NumberOrNonFinite() {
    // The position in this table is the selector byte that picks the value, so inserting or
    // reordering entries changes what a stored input means.
    static const double special[] = {std::numeric_limits<double>::quiet_NaN(),
                                     std::numeric_limits<double>::infinity(),
                                     -std::numeric_limits<double>::infinity(),
                                     std::numeric_limits<double>::max(),
                                     -std::numeric_limits<double>::max(),
                                     std::numeric_limits<double>::denorm_min(),
                                     std::numeric_limits<double>::min(),
                                     -0.0,
                                     0.0,
                                     1e-300,
                                     1e300,
                                     90.0,
                                     -90.0,
                                     89.99999999999999,
                                     180.0,
                                     -180.0,
                                     360.0,
                                     720.0,
                                     1e12,
                                     1e20,
                                     45.0,
                                     71.0,
                                     -71.0,
                                     6378137.0,
                                     637813.7,
                                     3396190.0,
                                     1.0,
                                     1e-9};
    // One byte chooses the kind of number: 0 to 27 a table entry, 28 to 199 a multiple of 1.5 from
    // -108 to 148.5, and 200 to 255 the next eight bytes as a raw double. Selector 160 gives (160
    // - 100) * 1.5 = 90. Once the input is used up the selector is 0, which gives NaN.
    const uint8_t selector = Byte();
    const size_t count = sizeof special / sizeof special[0];
    if (selector < count)
      return special[selector];
    if (selector < 200)
      return (selector - 100) * 1.5;
    return RawDouble();
  }
  std::string Text(size_t max) {
    // The length byte is reduced to 0 to max: with max 12, a byte of 20 gives 20 % 13 = 7. The
    // text stops at the end of the input and is not padded with zeros as Byte would do.
    const size_t n = Byte() % (max + 1);
    std::string text;
    for (size_t i = 0; i < n && p < end; ++i)
      text += static_cast<char>(*p++);
    return text;
  }

 private:
  const uint8_t *p;
  const uint8_t *end;
};

// One selector in eight gives arbitrary text, to reach the refusal of values that are no number;
// one gives a number written with 6 as vString's precision argument, and the other six use 17.
std::string NumberText(Bytes &in) {
  switch (in.Byte() % 8) {
    case 0:
      return in.Text(12);  // arbitrary text
    case 1:
      return Varn::vString(in.NumberOrNonFinite(), 6);
    default:
      return Varn::vString(in.NumberOrNonFinite(), 17);
  }
}

}  // namespace

void LabelText(const uint8_t *data, size_t size) {
  const std::string text(reinterpret_cast<const char *>(data), size);
  Varn::Pvl label;
  try {
    label = Varn::PvlReader::FromString(text, "fuzz");
  } catch (const Varn::vException &e) {
    // Parse is the one type the reader may refuse with. Another type aborts here, and an exception
    // of another class is not caught at all.
    FUZZ_CHECK(e.Type() == Varn::vException::Parse);
    return;
  }
  std::string written;
  try {
    written = Varn::PvlWriter::ToString(label);
  } catch (const Varn::vException &) {
    return;  // a value with both kinds of quote, or a name that is no word
  }
  // Outside a try block, because text that the writer produced must be readable: a refusal here is
  // a failure, not an end to the run.
  const Varn::Pvl back = Varn::PvlReader::FromString(written, "fuzz-written");
  FUZZ_CHECK(back == label);
}

void Projection(const uint8_t *data, size_t size) {
  Bytes in(data, size);
  Varn::PvlContainer mapping("Mapping");
  auto add = [&](const char *name, const std::string &value) {
    // Leaves out one keyword in sixteen, to reach the handling of missing keywords. The value's
    // bytes are taken before this one, as arguments are evaluated first, so a dropped keyword uses
    // up as much input as a kept one. Past the end of the input the byte is 0 and the keyword is
    // dropped.
    if (in.Byte() % 16 != 0)
      mapping.AddKeyword(Varn::PvlKeyword(name, value, ""));
  };
  // One name in sixteen is arbitrary text, to exercise the factory with names that may have no
  // plug-in.
  add("ProjectionName", in.Byte() % 16 ? "PolarStereographic" : in.Text(20));
  add("EquatorialRadius", NumberText(in));
  add("PolarRadius", NumberText(in));
  add("LatitudeType", in.Bit() ? "Planetocentric" : "Planetographic");
  add("LongitudeDirection", in.Bit() ? "PositiveWest" : "PositiveEast");
  add("LongitudeDomain", in.Bit() ? "180" : "360");
  add("MinimumLatitude", NumberText(in));
  add("MaximumLatitude", NumberText(in));
  add("MinimumLongitude", NumberText(in));
  add("MaximumLongitude", NumberText(in));
  add("CenterLongitude", NumberText(in));
  add("CenterLatitude", NumberText(in));
  Varn::Pvl label;
  label.AddGroup(mapping);
  const bool allowDefaults = in.Bit();

  std::unique_ptr<Varn::Projection> p;
  try {
    // A refusal of any vException type is fine for a label this random; a null pointer in place of
    // an exception is not.
    p = Varn::ProjectionFactory::Create(label, allowDefaults);
  } catch (const Varn::vException &) {
    return;
  }
  FUZZ_CHECK(p != nullptr);
  for (int i = 0; i < 4; ++i) {
    // Separate declarators fix the order: a takes its bytes before b.
    const double a = in.NumberOrNonFinite(), b = in.NumberOrNonFinite();
    // The forward direction must accept any pair, NaN and infinities included. It is outside the
    // try, so it may not throw either.
    FUZZ_CHECK(p->SetGround(a, b));
    FUZZ_CHECK(p->IsGood());
    try {
      // The inverse may throw, but it may not return false. The same object goes into the next
      // round after a throw, so a failed call must leave it usable.
      FUZZ_CHECK(p->SetCoordinate(in.NumberOrNonFinite(), in.NumberOrNonFinite()));
      FUZZ_CHECK(p->IsGood());
    } catch (const Varn::vException &e) {
      FUZZ_CHECK(e.Type() == Varn::vException::Conversion || e.Type() == Varn::vException::Math);
    }
  }
  // Four distinct values that serve as markers: when XYRange returns false, it must have left all
  // of them untouched. When it returns true, a range of no width or height counts as a failure.
  double minX = 1, maxX = 2, minY = 3, maxY = 4;
  if (p->XYRange(minX, maxX, minY, maxY)) {
    FUZZ_CHECK(!(minX >= maxX) && !(minY >= maxY));
  } else {
    FUZZ_CHECK(minX == 1 && maxX == 2 && minY == 3 && maxY == 4);
  }
  // Each group is asked for in its own try, so a refusal of one does not keep the next from being
  // run.
  for (int op = 0; op < 3; ++op) {
    try {
      Varn::PvlContainer group = op == 0   ? p->Mapping()
                                 : op == 1 ? p->MappingLatitudes()
                                           : p->MappingLongitudes();
      FUZZ_CHECK(group.Keywords() > 0);
    } catch (const Varn::vException &e) {
      FUZZ_CHECK(e.Type() == Varn::vException::InvalidGroup);  // a defaulted keyword
    }
  }
  (void)(*p == *p);
}

void PointLine(const uint8_t *data, size_t size) {
  const std::string_view line(reinterpret_cast<const char *>(data), size);
  // The fields hold views into the line and no copies, which is what the last check of this
  // function relies on.
  const varnproj::LineFields fields = varnproj::SplitLine(line);
  if (fields.kind == varnproj::LineFields::Point) {
    for (double v : {fields.first, fields.second}) {
      FUZZ_CHECK(std::isfinite(v));
      // Precision 0 asks for the shortest text, and only that one is required to read back to the
      // same number. For the others the check is that the text is not empty and leaves room in the
      // 32-byte buffer.
      for (int precision : {0, 1, 12, 17}) {
        char buffer[32];
        const int n = varnproj::FormatNumber(v, precision, buffer);
        FUZZ_CHECK(n > 0 && n < 32);
        if (precision == 0) {
          double back = 0;
          FUZZ_CHECK(Varn::vString::ParseDouble(buffer, buffer + n, back) && back == v);
        }
      }
    }
  }
  // The one-pass field reader agrees with the host's number grammar (which
  // also trims line breaks; the tool's lines hold none).
  for (std::string_view field : {fields.firstText, fields.secondText}) {
    if (field.find('\n') != std::string_view::npos)
      continue;
    double once = 0.0, host = 0.0;
    const bool a = varnproj::ParseField(field, once);
    const bool b = Varn::vString::ParseDouble(field.data(), field.data() + field.size(), host);
    // Both readers must accept or refuse alike. Accepted values are compared by their bits, so
    // that a difference between 0 and -0 is found, which == would miss.
    FUZZ_CHECK(a == b && (!a || std::memcmp(&once, &host, sizeof once) == 0));
  }
  // Ties the numbers stored in the fields to their text: reading firstText and secondText again
  // must give the very same bits.
  if (fields.kind == varnproj::LineFields::Point) {
    double first = 0.0, second = 0.0;
    FUZZ_CHECK(varnproj::ParseField(fields.firstText, first) &&
               varnproj::ParseField(fields.secondText, second));
    FUZZ_CHECK(std::memcmp(&first, &fields.first, sizeof first) == 0 &&
               std::memcmp(&second, &fields.second, sizeof second) == 0);
  }
  // Every view lies inside the line.
  for (std::string_view part : {fields.rest, fields.bad}) {
    // An empty view may hold any pointer, even null, so only views with content are checked.
    if (!part.empty()) {
      FUZZ_CHECK(part.data() >= line.data() && part.data() + part.size() <= line.data() + size);
    }
  }
}

void Tool(const uint8_t *data, size_t size) {
  // The four header bytes are needed before anything can be cut out.
  if (size < 4)
    return;
  const uint8_t flags = data[0];
  const size_t extra = (flags & 0x10) ? size_t{data[1]} * 400 : 0;
  // The stored length is held to what is there: with 104 bytes in all and a stored length of 300,
  // the label takes the 100 that remain and the input lines are empty.
  const size_t labelSize = std::min<size_t>(data[2] | (size_t{data[3]} << 8), size - 4);
  const std::string labelText(reinterpret_cast<const char *>(data + 4), labelSize);
  const std::string input(reinterpret_cast<const char *>(data + 4 + labelSize),
                          size - 4 - labelSize);

  static const varnproj::Options::Mode modes[] = {
      varnproj::Options::Forward, varnproj::Options::Inverse,   varnproj::Options::Range,
      varnproj::Options::Mapping, varnproj::Options::Graticule, varnproj::Options::Version};
  static const int precisions[] = {0, 1, 12, 17};
  varnproj::Options options;
  // Three bits give 0 to 7 for six modes, so 6 and 7 wrap round to Forward and Inverse.
  options.mode = modes[(flags & 7) % 6];
  options.allowDefaults = (flags & 8) != 0;
  // Bits 5 and 6 index the table: 0x60 gives 3, precision 17. Precision 0 leaves the default
  // format in place.
  const int precision = precisions[(flags >> 5) & 3];
  if (precision > 0)
    options.format = varnproj::NumberFormat::Significant(precision);
  // Graticule output is thrown away, so a run leaves no file behind.
  options.graticuleFile = "/dev/null";

  Varn::Pvl label;
  try {
    label = Varn::PvlReader::FromString(labelText, "fuzz");
    // Numbered names keep the added keywords distinct. At most 255 * 400 = 102000 are added, and
    // only where the label has a Mapping group to hold them.
    if (extra > 0 && label.HasGroup("Mapping", Varn::Pvl::Traverse)) {
      Varn::PvlContainer &mapping = label.FindGroup("Mapping", Varn::Pvl::Traverse);
      for (size_t i = 0; i < extra; ++i)
        mapping.AddKeyword(Varn::PvlKeyword("Extra" + std::to_string(i), "1", ""));
    }
  } catch (const Varn::vException &) {
    return;
  }

  // fmemopen may refuse a size of 0, so an empty input is read from /dev/null. Otherwise the
  // stream reads from the string itself, which must live until the stream is closed.
  std::FILE *in = input.empty() ? std::fopen("/dev/null", "rb")
                                : fmemopen(const_cast<char *>(input.data()), input.size(), "rb");
  // open_memstream keeps these two up to date only at a flush or close, and the buffer it
  // allocates is the caller's to free.
  char *outText = nullptr;
  size_t outSize = 0;
  std::FILE *out = open_memstream(&outText, &outSize);
  std::FILE *err = std::fopen("/dev/null", "wb");
  FUZZ_CHECK(in != nullptr && out != nullptr && err != nullptr);
  varnproj::Streams streams;
  streams.in = in;
  streams.out = out;
  streams.err = err;
  int status = VarnTools::kFailed;
  try {
    status = varnproj::RunOnLabel(options, label, streams);
  } catch (const Varn::vException &) {
    // An exception counts as a failed run and does not leave the function, so the streams are
    // still closed and the buffer freed.
    status = VarnTools::kFailed;
  }
  std::fclose(in);
  std::fclose(err);
  // Must come before the output is copied: the close sets the final pointer and length.
  std::fclose(out);
  const std::string output(outText, outSize);
  std::free(outText);

  FUZZ_CHECK(status == VarnTools::kSuccess || status == VarnTools::kSomeFailed ||
             status == VarnTools::kFailed);
  // A failed run may stop part way through its input, so its line count says nothing.
  if (status != VarnTools::kFailed &&
      (options.mode == varnproj::Options::Forward || options.mode == varnproj::Options::Inverse)) {
    // One output line for each input line, the last one ended or not.
    size_t lines = static_cast<size_t>(std::count(input.begin(), input.end(), '\n'));
    // "a\nb" holds one newline and ends without one, so it counts as two lines; an empty input
    // counts as none.
    if (!input.empty() && input.back() != '\n')
      ++lines;
    FUZZ_CHECK(static_cast<size_t>(std::count(output.begin(), output.end(), '\n')) == lines);
  }
  if (status == VarnTools::kSuccess && options.mode == varnproj::Options::Range) {
    // Range output must start with four finite numbers. strtod skips the white space between them
    // and leaves end at p when it finds no number, which is how a missing one shows.
    const char *p = output.c_str();
    for (int i = 0; i < 4; ++i) {
      char *end = nullptr;
      FUZZ_CHECK(std::isfinite(std::strtod(p, &end)) && end != p);
      p = end;
    }
  }
}

void OptionText(const uint8_t *data, size_t size) {
  if (size == 0)
    return;
  const std::string_view text(reinterpret_cast<const char *>(data + 1), size - 1);
  std::string error;
  if (data[0] % 2 == 0) {
    varnproj::NumberFormat format;
    if (!varnproj::NumberFormat::Parse(text, format, error)) {
      // A refusal must give its reason, on a single line.
      FUZZ_CHECK(!error.empty() && error.find('\n') == std::string::npos);
      return;
    }
    // The literal text around the conversion, with "%%" read as "%".
    std::string literal;
    // The conversion itself is copied along with the text around it, so this length is never below
    // that of the literal part: "x%%y" gives "x%y".
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == '%')
        ++i;
      literal += text[i];
    }
    for (double v :
         {0.0, -0.0, 1.0, -123.456, 1e308, -1e308, 5e-324, std::numeric_limits<double>::quiet_NaN(),
          std::numeric_limits<double>::infinity()}) {
      std::string out;
      format.Append(v, out);
      // The 512 characters allow for the number. In fixed notation -1e308 takes a sign and 309
      // digits before any decimals.
      FUZZ_CHECK(out.size() <= literal.size() + 512);
    }
  } else {
    Varn::PvlKeyword keyword;
    if (!varnproj::ParseSetting(text, keyword, error)) {
      FUZZ_CHECK(!error.empty() && error.find('\n') == std::string::npos);
      return;
    }
    // An accepted setting must hold an '='. The name is searched for in the part before the first
    // one, not compared with it, so other characters may stand around it there.
    const size_t equals = text.find('=');
    FUZZ_CHECK(equals != std::string_view::npos);
    FUZZ_CHECK(text.substr(0, equals).find(keyword.Name()) != std::string_view::npos);
  }
}

void CommandLine(const uint8_t *data, size_t size) {
  if (size == 0)
    return;
  // Starts with one empty argument, so a lone selector byte still gives one. Each NUL opens a new
  // argument: "a", NUL, "b" gives two, and a NUL at the end adds an empty one.
  std::vector<std::string> args(1);
  for (size_t i = 1; i < size; ++i) {
    if (data[i] == '\0')
      args.emplace_back();
    else
      args.back() += static_cast<char>(data[i]);
  }
  std::string error;
  auto refusedInOneLine = [&] {
    FUZZ_CHECK(!error.empty());
    // The cast matters: where char is signed, bytes from 0x80 up, as in UTF-8 text, would be
    // negative and fail the test. A newline is below 0x20, so this also proves that the message is
    // one line.
    for (const char c : error)
      FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20 && c != 0x7f);
  };
  if (data[0] % 2 == 0) {
    varnproj::Options options;
    if (!varnproj::ParseOptions(args, options, error)) {
      refusedInOneLine();
      return;
    }
    // Help and Version may stand alone; in any other mode the parser must have seen a label or a
    // CRS.
    FUZZ_CHECK(options.mode == varnproj::Options::Help ||
               options.mode == varnproj::Options::Version || !options.label.empty() ||
               !options.crs.empty());
    FUZZ_CHECK(options.threads >= 0 && options.threads <= Varn::kMaxThreads);
    return;
  }
  varnwarp::WarpOptions options;
  if (!varnwarp::ParseWarpOptions(args, options, error)) {
    refusedInOneLine();
    return;
  }
  // Checked before the return for help and version, so the bound holds for those too. 0 is within
  // it.
  FUZZ_CHECK(options.threads >= 0 && options.threads <= Varn::kMaxThreads);
  if (options.help || options.version)
    return;
  FUZZ_CHECK(!(options.grid.resolution > 0.0 && options.grid.sizeWidth > 0));
  if (options.grid.hasExtent) {
    // Strict comparisons, so an extent without width or height must have been refused by the
    // parser, and so must one with a NaN bound.
    FUZZ_CHECK(options.grid.extent[0] < options.grid.extent[1] &&
               options.grid.extent[2] < options.grid.extent[3]);
  }
}

namespace {

// A label holding the group, as the host finds it.
Varn::Pvl LabelOf(const Varn::PvlContainer &group) {
  Varn::Pvl label;
  label.AddGroup(group);
  return label;
}

// Reads the keyword's first value.
double Number(const Varn::PvlContainer &group, const char *keyword) {
  return group.FindKeyword(keyword)[0].ToDouble();
}

// Whether `back` is the map of `group`: the same conventions, and the numbers to the bit
// (`exact`) or, for a PROJ string, within 1e-9 degree and 1e-12 of the radii (its lengths
// pass through metres). Longitudes modulo 360; the ground range and body may differ.
bool SameMap(const Varn::PvlContainer &group, const Varn::PvlContainer &back, bool exact) {
  // On a sphere both latitude types are one map.
  const bool sphere = Number(group, "PolarRadius") == Number(group, "EquatorialRadius");
  // The conventions are compared as text and must be equal even when exact is false. On a sphere a
  // difference in LatitudeType is let through.
  for (const char *keyword : {"LatitudeType", "LongitudeDirection", "LongitudeDomain"}) {
    if (std::string(group.FindKeyword(keyword)[0]) != std::string(back.FindKeyword(keyword)[0]) &&
        !(sphere && std::string(keyword) == "LatitudeType"))
      return false;
  }
  // In exact mode the tolerance is ignored. A NaN on either side fails in both modes, because ==
  // and <= are then false.
  const auto near = [exact](double a, double b, double tolerance) {
    return exact ? a == b : std::fabs(a - b) <= tolerance;
  };
  const double a = Number(group, "EquatorialRadius"), b = Number(group, "PolarRadius");
  const double backB = Number(back, "PolarRadius");
  if (!near(a, Number(back, "EquatorialRadius"), 1e-12 * std::fabs(a)))
    return false;
  // WKT and PROJJSON give the ellipsoid as a and 1 / f. Where the flattening is large (1 / f
  // near 1), neighbouring polar radii share one 1 / f as a double, and the text holds the
  // radius only to within them: the same a / (a - b) is all it can give back.
  if (!near(b, backB, 1e-12 * std::fabs(b)) && !(exact && a / (a - b) == a / (a - backB)))
    return false;
  if (!near(Number(group, "CenterLatitude"), Number(back, "CenterLatitude"), 1e-9))
    return false;
  // remainder brings the difference into -180 to 180, nearest to a whole turn: 180 and -180 differ
  // by 360, which gives 0, and a pair just either side of 0 and 360 gives a tiny value, not almost
  // 360.
  const double turn =
      std::remainder(Number(group, "CenterLongitude") - Number(back, "CenterLongitude"), 360.0);
  return exact ? turn == 0.0 : std::fabs(turn) <= 1e-9;
}

}  // namespace

void CrsText(const uint8_t *data, size_t size) {
  const std::string text(reinterpret_cast<const char *>(data), size);
  Varn::PvlContainer group;
  try {
    group = Varn::Crs::MappingFromCrs(text);
  } catch (const Varn::vException &e) {
    // A refusal must be of this type and carry a message that is not empty.
    FUZZ_CHECK(e.Type() == Varn::vException::InvalidValue && std::strlen(e.what()) > 0);
    return;
  }
  // A label that the plug-in takes, whose own texts read back to the same map.
  const std::unique_ptr<Varn::Projection> projection =
      Varn::ProjectionFactory::Create(LabelOf(group), false);
  // Create ran outside the try, so a CRS that was accepted but gives a group the plug-in refuses
  // is a failure.
  FUZZ_CHECK(projection != nullptr);
  // Writes the group as text, reads that back and compares. Reading the library's own text may not
  // throw. This form and the next must match to the bit; the PROJ string is held to the tolerances
  // in SameMap.
  FUZZ_CHECK(SameMap(group, Varn::Crs::MappingFromCrs(Varn::Crs::Wkt(group)), true));
  FUZZ_CHECK(SameMap(group, Varn::Crs::MappingFromCrs(Varn::Crs::ProjJson(group)), true));
  FUZZ_CHECK(SameMap(group, Varn::Crs::MappingFromCrs(Varn::Crs::ProjString(group)), false));
}

}  // namespace VarnFuzz
