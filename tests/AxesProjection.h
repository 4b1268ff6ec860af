#ifndef VARN_TESTS_AXESPROJECTION_H
#define VARN_TESTS_AXESPROJECTION_H

#include <string>

#include "Projection.h"
#include "Pvl.h"

namespace VarnTest {

/**
 * A trivial projection for testing the base class: x = longitude,
 * y = latitude. SetGround always succeeds; SetCoordinate and XYRange
 * refuse (return false) unless a test overrides them. Name() is left to
 * the test, so that its messages say which stand-in it is.
 */
class AxesProjection : public Varn::Projection {
 public:
  explicit AxesProjection(Varn::Pvl &label) : Projection(label) {}
  bool SetGround(double lat, double lon) override {
    latitude = lat;
    longitude = lon;
    SetComputedXY(lon, lat);
    good = true;
    return true;
  }
  bool SetCoordinate(double, double) override { return false; }
  bool XYRange(double &, double &, double &, double &) override { return false; }
  std::string Version() const override { return "1.0"; }
};

}  // namespace VarnTest

#endif
