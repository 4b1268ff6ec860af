// libFuzzer driver for VarnFuzz::CrsText.
#include "FuzzTargets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  VarnFuzz::CrsText(data, size);
  return 0;
}
