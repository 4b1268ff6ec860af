// libFuzzer driver for VarnFuzz::Tool.
#include "FuzzTargets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  VarnFuzz::Tool(data, size);
  return 0;
}
