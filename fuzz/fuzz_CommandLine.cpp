// libFuzzer driver for VarnFuzz::CommandLine.
#include "FuzzTargets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  VarnFuzz::CommandLine(data, size);
  return 0;
}
