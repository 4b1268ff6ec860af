// libFuzzer driver for VarnFuzz::LabelText.
#include "FuzzTargets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  VarnFuzz::LabelText(data, size);
  return 0;
}
