#ifndef VARN_TOOLS_WARP_PIXELVALUES_H
#define VARN_TOOLS_WARP_PIXELVALUES_H

#include <cmath>
#include <string>

namespace varnwarp {

/**
 * How computed values become values of the output's data type (a
 * GDALDataType: Byte, UInt16, Int16, UInt32, Int32, Float32, Float64).
 * Integer types: rounded to nearest (halves away from zero) and clamped to
 * the type's range. Float32: clamped to its finite range. NaN becomes the
 * nodata value. A value with data that comes out equal to the nodata value
 * is moved one step off it (the next integer towards the range's inside,
 * or the next representable float), so that data never reads as nodata.
 */
class PixelValues {
 public:
  /**
   * `declared` false: `nodata` is only what NaN becomes (an output without a
   * nodata value), and data equal to it stays as it is.
   */
  PixelValues(int dataType, double nodata, bool declared = true);
  inline double Convert(double value) const;
  /** The same, adding 1 to `moved` when data is moved off the nodata value. */
  inline double Convert(double value, long long &moved) const;
  /** Converts n values in place; returns how many were data moved off the nodata value. */
  long long ConvertAll(double *values, long long n) const;
  /** On a Float32 output: n values converted and stored as floats (the same values). */
  long long ConvertToFloat(const double *values, float *out, long long n) const;
  /**
   * n values converted and stored in the type, native byte order, at `out`:
   * what varnwarp writes to its file for them. Returns how many of them were
   * data equal to the declared nodata value, and so moved off it.
   */
  long long Store(const double *values, void *out, long long n) const;
  /** What data equal to the nodata value becomes (the nodata value itself when undeclared). */
  double DataNearNodata() const { return dataNearNodata; }

  /** The lowest and highest value of an integer or float type. */
  static void Range(int dataType, double &lowest, double &highest);
  static bool IsInteger(int dataType);
  /**
   * Whether `nodata` can be stored in the type exactly (NaN on floating
   * types only); false with a message otherwise.
   */
  static bool CheckNodata(int dataType, double nodata, std::string &error);

 private:
  int dataType;
  double nodata;
  bool integer;
  bool nodataIsNan;
  bool floatOutput;
  double lowest, highest;
  double dataNearNodata;  // where a value equal to nodata goes
  long long moves = 0;    // 1 when data equal to nodata is moved (declared, finite nodata)
};

double PixelValues::Convert(double value) const {
  long long moved = 0;
  return Convert(value, moved);
}

double PixelValues::Convert(double value, long long &moved) const {
  if (std::isnan(value))
    return nodata;
  if (integer)
    value = std::round(value);
  if (integer || std::isfinite(value)) {  // infinities stay on floating types
    if (value < lowest)
      value = lowest;
    else if (value > highest)
      value = highest;
  }
  if (floatOutput)
    value = static_cast<double>(static_cast<float>(value));
  if (value == nodata && !nodataIsNan) {
    value = dataNearNodata;
    moved += moves;
  }
  return value;
}

}  // namespace varnwarp

#endif
