#ifndef VARN_TESTS_POLARPROBE_H
#define VARN_TESTS_POLARPROBE_H

#include <utility>
#include <vector>

#include "PolarStereographic.h"

namespace VarnTest {

/**
 * White-box access to a PolarStereographic built from the plug-in's source:
 * reads its fields, lets a test force one, and records the ground points
 * that reach SetGround (so the points XYRange checks can be listed).
 */
class PolarProbe : public Varn::PolarStereographic {
 public:
  using PolarStereographic::PolarStereographic;

  double CenterLongitude() const { return centerLongitude; }
  double CenterLatitude() const { return centerLatitude; }
  double Tc() const { return tc; }
  double Mc() const { return mc; }
  double E4() const { return e4; }
  double SignFactor() const { return signFactor; }
  double PoleFlag() const { return poleFlag; }

  void ForceTc(double value) { tc = value; }
  void ForceCenterLatitude(double value) { centerLatitude = value; }
  void SetExtent(double minX, double maxX, double minY, double maxY) {
    minimumX = minX;
    maximumX = maxX;
    minimumY = minY;
    maximumY = maxY;
  }

  bool SetGround(double lat, double lon) override {
    if (recording)
      groundPoints.emplace_back(lat, lon);
    return PolarStereographic::SetGround(lat, lon);
  }

  bool recording = false;
  std::vector<std::pair<double, double>> groundPoints;
};

}  // namespace VarnTest

#endif
