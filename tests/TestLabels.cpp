#include "TestLabels.h"

#include "PvlContainer.h"
#include "PvlKeyword.h"

namespace VarnTest {

Settings EarthNorth() {
  return {{"ProjectionName", "PolarStereographic"},
          {"EquatorialRadius", "6378137.0"},
          {"PolarRadius", "6356752.314245179"},
          {"LatitudeType", "Planetographic"},
          {"LongitudeDirection", "PositiveEast"},
          {"LongitudeDomain", "360"},
          {"MinimumLatitude", "60"},
          {"MaximumLatitude", "90"},
          {"MinimumLongitude", "0"},
          {"MaximumLongitude", "360"},
          {"CenterLongitude", "0"},
          {"CenterLatitude", "71"}};
}

Settings With(Settings base, const Settings &changes) {
  for (const auto &change : changes) {
    bool found = false;
    for (auto it = base.begin(); it != base.end(); ++it) {
      if (it->first == change.first) {
        found = true;
        if (change.second == "<absent>") {
          base.erase(it);
        } else {
          it->second = change.second;
        }
        break;
      }
    }
    if (!found && change.second != "<absent>")
      base.push_back(change);
  }
  return base;
}

Varn::Pvl MakeLabel(const Settings &settings) {
  Varn::PvlContainer mapping("Mapping");
  for (const auto &setting : settings) {
    mapping.AddKeyword(Varn::PvlKeyword(setting.first, setting.second, ""));
  }
  Varn::Pvl label;
  label.AddGroup(mapping);
  return label;
}

}  // namespace VarnTest
