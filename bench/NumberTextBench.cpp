// The number text under varnproj: writing a double as its shortest text and
// as %.12g's, and reading one back, by the standard library's to_chars and
// from_chars, by varnproj's own paths (ShortestText on Debian's Dragonbox,
// FixedSignificant), and, where installed, by Debian's libfmt and
// fast_float. Each case takes 65,536 values like varnproj's results (map
// coordinates on Mars in metres, latitudes and longitudes in degrees) and
// checks that every path gives the same text. Items are numbers.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "NumberFormat.h"

#ifdef VARN_BENCH_WITH_FMT
#include <fmt/compile.h>
#include <fmt/format.h>
#endif
#ifdef VARN_BENCH_WITH_FAST_FLOAT
#include <fast_float/fast_float.h>
#endif

namespace {

constexpr size_t kValues = size_t{1} << 16;

// Half map coordinates (metres, up to 2e6), half degrees, as varnproj writes them.
const std::vector<double> &Values() {
  static const std::vector<double> values = [] {
    std::mt19937_64 random(3);
    std::uniform_real_distribution<double> metres(-2e6, 2e6), degrees(-180.0, 180.0);
    std::vector<double> v(kValues);
    for (size_t i = 0; i < kValues; ++i)
      v[i] = i % 2 ? metres(random) : degrees(random);
    return v;
  }();
  return values;
}

// The values' shortest text, one after another, each ended by a blank.
const std::string &Texts() {
  static const std::string texts = [] {
    std::string t;
    char buffer[64];
    for (double v : Values()) {
      t.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, v).ptr);
      t += ' ';
    }
    return t;
  }();
  return texts;
}

template <typename Write>
void Writing(benchmark::State &state, Write write) {
  const std::vector<double> &values = Values();
  std::vector<char> out(values.size() * 32);
  for (auto _ : state) {
    char *to = out.data();
    for (double v : values)
      to = write(v, to);
    benchmark::DoNotOptimize(to);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * values.size()));
}

// Every writer must give the library's text: checked once, before timing.
template <typename Write>
void CheckSame(benchmark::State &state, Write write, int precision) {
  char mine[64], library[64];
  for (double v : Values()) {
    const char *end = write(v, mine);
    const std::string text(mine, static_cast<size_t>(end - mine));
    const char *libraryEnd =
        precision == 0
            ? std::to_chars(library, library + 64, v).ptr
            : std::to_chars(library, library + 64, v, std::chars_format::general, precision).ptr;
    if (text != std::string(library, static_cast<size_t>(libraryEnd - library))) {
      state.SkipWithError("not the library's text");
      return;
    }
  }
}

void ShortestToChars(benchmark::State &state) {
  Writing(state, [](double v, char *to) { return std::to_chars(to, to + 32, v).ptr; });
}

void ShortestDragonbox(benchmark::State &state) {
  const auto write = [](double v, char *to) { return varnproj::ShortestText(v, to); };
  CheckSame(state, write, 0);
  Writing(state, write);
}

void FixedToChars(benchmark::State &state) {
  Writing(state, [](double v, char *to) {
    return std::to_chars(to, to + 32, v, std::chars_format::general, 12).ptr;
  });
}

void FixedExact(benchmark::State &state) {
  const auto write = [](double v, char *to) { return varnproj::FixedSignificant(v, 12, to); };
  CheckSame(state, write, 12);
  Writing(state, write);
}

void FixedSnprintf(benchmark::State &state) {
  Writing(state, [](double v, char *to) { return to + std::snprintf(to, 32, "%.12g", v); });
}

#ifdef VARN_BENCH_WITH_FMT
void ShortestFmt(benchmark::State &state) {
  const auto write = [](double v, char *to) { return fmt::format_to(to, FMT_COMPILE("{}"), v); };
  CheckSame(state, write, 0);
  Writing(state, write);
}

void FixedFmt(benchmark::State &state) {
  const auto write = [](double v, char *to) {
    return fmt::format_to(to, FMT_COMPILE("{:.12g}"), v);
  };
  CheckSame(state, write, 12);
  Writing(state, write);
}
#endif

template <typename Read>
void Reading(benchmark::State &state, Read read) {
  const std::string &texts = Texts();
  for (auto _ : state) {
    const char *p = texts.data();
    const char *end = p + texts.size();
    double sum = 0.0;
    while (p < end) {
      double v = 0.0;
      p = read(p, end, v) + 1;
      sum += v;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * Values().size()));
}

void ReadFromChars(benchmark::State &state) {
  Reading(state,
          [](const char *p, const char *end, double &v) { return std::from_chars(p, end, v).ptr; });
}

void ReadStrtod(benchmark::State &state) {
  Reading(state, [](const char *p, const char *, double &v) {
    char *stop = nullptr;
    v = std::strtod(p, &stop);
    return static_cast<const char *>(stop);
  });
}

#ifdef VARN_BENCH_WITH_FAST_FLOAT
void ReadFastFloat(benchmark::State &state) {
  Reading(state, [](const char *p, const char *end, double &v) {
    return fast_float::from_chars(p, end, v).ptr;
  });
}
#endif

}  // namespace

BENCHMARK(ShortestToChars);
BENCHMARK(ShortestDragonbox);
BENCHMARK(FixedToChars);
BENCHMARK(FixedExact);
BENCHMARK(FixedSnprintf);
#ifdef VARN_BENCH_WITH_FMT
BENCHMARK(ShortestFmt);
BENCHMARK(FixedFmt);
#endif
BENCHMARK(ReadFromChars);
BENCHMARK(ReadStrtod);
#ifdef VARN_BENCH_WITH_FAST_FLOAT
BENCHMARK(ReadFastFloat);
#endif

BENCHMARK_MAIN();
