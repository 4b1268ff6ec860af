// libFuzzer driver for VarnFuzz::Projection.
#include "FuzzTargets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  VarnFuzz::Projection(data, size);
  return 0;
}
