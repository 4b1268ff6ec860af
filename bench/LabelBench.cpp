// Construction cost of a projection from a label with a large Mapping group:
// the base checks the group for repeated keywords, which must take linear
// time in the size of the group.
#include <benchmark/benchmark.h>

#include <string>

#include "ProjectionFactory.h"
#include "PvlReader.h"

namespace {

std::string LabelWithExtraKeywords(int extra) {
  std::string text =
      "Group = Mapping\n"
      "  ProjectionName = PolarStereographic\n"
      "  EquatorialRadius = 6378137.0 <meters>\n"
      "  PolarRadius = 6356752.314245179 <meters>\n"
      "  LatitudeType = Planetographic\n"
      "  LongitudeDirection = PositiveEast\n"
      "  LongitudeDomain = 360\n"
      "  MinimumLatitude = 60\n"
      "  MaximumLatitude = 90\n"
      "  MinimumLongitude = 0\n"
      "  MaximumLongitude = 360\n"
      "  CenterLongitude = 0\n"
      "  CenterLatitude = 71\n";
  for (int i = 0; i < extra; ++i)
    text += "  Extra" + std::to_string(i) + " = " + std::to_string(i) + "\n";
  return text + "End_Group\nEnd\n";
}

// Construction through the loader from an already parsed label.
void BM_ConstructFromMappingGroup(benchmark::State &state) {
  Varn::Pvl label = Varn::PvlReader::FromString(LabelWithExtraKeywords(state.range(0)));
  for (auto _ : state) {
    auto projection = Varn::ProjectionFactory::Create(label, false);
    benchmark::DoNotOptimize(projection.get());
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ConstructFromMappingGroup)
    ->Arg(0)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
