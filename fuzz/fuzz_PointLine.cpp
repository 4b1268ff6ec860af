// libFuzzer driver for VarnFuzz::PointLine.
#include "FuzzTargets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  VarnFuzz::PointLine(data, size);
  return 0;
}
