#ifndef VARN_TESTS_ACCURACYBODIES_H
#define VARN_TESTS_ACCURACYBODIES_H

// The bodies and labels of the accuracy tables, for the long double reference: the Earth (WGS 84),
// Mars and a sphere the Moon's size; radii in metres.

#include "Reference.h"
#include "TestLabels.h"
#include "vString.h"

namespace VarnTest {

inline const Body kEarth{6378137.0L, 6356752.314245179L};
inline const Body kMars{3396190.0L, 3376200.0L};
inline const Body kSphere{1737400.0L, 1737400.0L};

/** EarthNorth with the body's radii, written to 17 significant digits. */
inline Settings BodySettings(const Body &body) {
  return With(EarthNorth(), {{"EquatorialRadius", Varn::vString(static_cast<double>(body.a), 17)},
                             {"PolarRadius", Varn::vString(static_cast<double>(body.b), 17)}});
}

/** The inverse accuracy tables' labels: changes to BodySettings, and the center latitude. */
struct InverseLabel {
  Settings changes;
  double center;
};
inline const InverseLabel kInverseLabels[] = {
    {{}, 71.0},
    {{{"CenterLatitude", "-71"}, {"LongitudeDomain", "180"}}, -71.0},
    {{{"CenterLatitude", "90"}, {"LongitudeDirection", "PositiveWest"}}, 90.0},
    {{{"CenterLatitude", "-90"}, {"LatitudeType", "Planetocentric"}}, -90.0},
};

}  // namespace VarnTest

#endif
