// libFuzzer driver for VarnFuzz::OptionText.
#include "FuzzTargets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  VarnFuzz::OptionText(data, size);
  return 0;
}
