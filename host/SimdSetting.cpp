/*
 * Maps the text of VARN_SIMD to a SimdSetting by comparing it with a few fixed words, and keeps
 * the first result in a function-local static that later calls return.
 */
#include "SimdSetting.h"

#include <cstdlib>
#include <initializer_list>

namespace Varn {

namespace {

// ASCII case-insensitive equality, whatever the locale.
bool SameWord(const char *text, const char *word) {
  for (; *text != '\0' && *word != '\0'; ++text, ++word) {
    // Only `text` is lowered, so `word` must be given in lower case.
    const char c = *text >= 'A' && *text <= 'Z' ? static_cast<char>(*text - 'A' + 'a') : *text;
    if (c != *word)
      return false;
  }
  // Both must end together: "of" and "offs" do not match "off".
  return *text == '\0' && *word == '\0';
}

}  // namespace

SimdSetting ParseSimdSetting(const char *text) {
  if (text == nullptr)
    return SimdSetting::Best;
  for (const char *off : {"0", "off", "false", "no"}) {
    if (SameWord(text, off))
      return SimdSetting::Scalar;
  }
  return SameWord(text, "avx2") ? SimdSetting::Avx2 : SimdSetting::Best;
}

SimdSetting ProcessSimdSetting() {
  static const SimdSetting setting = ParseSimdSetting(std::getenv("VARN_SIMD"));
  return setting;
}

}  // namespace Varn
