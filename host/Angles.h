#ifndef VARN_ANGLES_H
#define VARN_ANGLES_H

// The angle constants of the host and the plug-ins, each the double nearest
// its value, defined once. A conversion keeps the expression its formula
// writes: degrees x kPi / 180 where the formula divides by 180, degrees x
// kDegToRad and radians x kRadToDeg where it multiplies by one constant. The
// two forms can differ in the last bit, and each result is kept as it is.

namespace Varn {

inline constexpr double kPi = 3.141592653589793;           ///< pi
inline constexpr double kHalfPi = 1.5707963267948966;      ///< pi / 2
inline constexpr double kQuarterPi = 0.78539816339744828;  ///< pi / 4
inline constexpr double kDegToRad = 0.017453292519943295;  ///< pi / 180, radians a degree
inline constexpr double kRadToDeg = 57.29577951308232;     ///< 180 / pi, degrees a radian

}  // namespace Varn

#endif
