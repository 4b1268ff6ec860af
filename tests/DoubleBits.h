#ifndef VARN_TESTS_DOUBLEBITS_H
#define VARN_TESTS_DOUBLEBITS_H

// The non-finite doubles the tests feed in, and a double's bits, for tests
// that compare results exactly (NaN and signed zero included).

#include <cstdint>
#include <cstring>
#include <limits>

namespace VarnTest {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

/** The IEEE bits of v. */
inline std::uint64_t Bits(double v) {
  std::uint64_t b = 0;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

/** True when a and b have the same bits (a NaN equals itself, -0 is not +0). */
inline bool SameBits(double a, double b) {
  return Bits(a) == Bits(b);
}

}  // namespace VarnTest

#endif
