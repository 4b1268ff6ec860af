// Replays the fuzz targets' seed corpora and every input that once found a
// fault (fuzz/regressions/<target>/), through the same bodies the fuzzers run.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "FuzzTargets.h"

namespace {

void Replay(const std::string &target, void (*body)(const uint8_t *, size_t)) {
  int replayed = 0;
  for (const char *kind : {"corpus", "regressions"}) {
    const std::filesystem::path dir = std::filesystem::path(VARN_FUZZ_DIR) / kind / target;
    if (!std::filesystem::is_directory(dir))
      continue;
    for (const auto &entry : std::filesystem::directory_iterator(dir)) {
      if (!entry.is_regular_file() || entry.path().filename().string()[0] == '.')
        continue;
      std::ifstream in(entry.path(), std::ios::binary);
      const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
      SCOPED_TRACE(entry.path().string());
      body(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
      ++replayed;
    }
  }
  EXPECT_GT(replayed, 0) << target;
}

// Each target with its body: one test a target.
struct Target {
  const char *name;
  void (*body)(const uint8_t *, size_t);
};

const Target kTargets[] = {
    {"LabelText", VarnFuzz::LabelText},   {"Projection", VarnFuzz::Projection},
    {"PointLine", VarnFuzz::PointLine},   {"Tool", VarnFuzz::Tool},
    {"OptionText", VarnFuzz::OptionText}, {"CommandLine", VarnFuzz::CommandLine},
    {"CrsText", VarnFuzz::CrsText},
};

// gtest names the case by its target.
void PrintTo(const Target &target, std::ostream *os) {
  *os << target.name;
}

class FuzzReplayTest : public ::testing::TestWithParam<Target> {};

TEST_P(FuzzReplayTest, ReplaysEveryInput) {
  Replay(GetParam().name, GetParam().body);
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzReplayTest, ::testing::ValuesIn(kTargets),
                         [](const ::testing::TestParamInfo<Target> &info) {
                           return std::string(info.param.name);
                         });

}  // namespace
