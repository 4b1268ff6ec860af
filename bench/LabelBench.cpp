// Construction cost of a projection from a label with a large Mapping group:
// the base checks the group for repeated keywords, which must take linear
// time in the size of the group.
#include <benchmark/benchmark.h>

#include <string>

#include "ProjectionFactory.h"
#include "PvlReader.h"

namespace {

// The bundled south polar Earth map, with `extra` keywords more in its Mapping group.
Varn::Pvl LabelWithExtraKeywords(int extra) {
  Varn::Pvl label = Varn::PvlReader::FromFile(VARN_EXAMPLES_DIR "/earth-south.map");
  Varn::PvlContainer &mapping = label.FindGroup("Mapping", Varn::Pvl::Traverse);
  for (int i = 0; i < extra; ++i)
    mapping.AddKeyword(Varn::PvlKeyword("Extra" + std::to_string(i), std::to_string(i), ""));
  return label;
}

// Construction through the loader from an already built label.
void BM_ConstructFromMappingGroup(benchmark::State &state) {
  Varn::Pvl label = LabelWithExtraKeywords(static_cast<int>(state.range(0)));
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
