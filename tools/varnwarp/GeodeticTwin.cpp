/*
 * Makes a second projection from a private copy of a label, after turning its planetocentric
 * latitudes and positive-west longitudes into planetographic and positive-east ones. The original
 * projection does the conversions, so it must be the one built from that label. The caller's label
 * is left untouched; the factory sees only the rewritten copy.
 */
#include "GeodeticTwin.h"

#include <algorithm>

#include "ProjectionFactory.h"
#include "PvlContainer.h"
#include "PvlKeyword.h"
#include "vString.h"

namespace varnwarp {

namespace {

void Set(Varn::PvlContainer &group, const char *name, const Varn::vString &value,
         const std::string &unit = "") {
  group.AddKeyword(Varn::PvlKeyword(name, value, unit), Varn::PvlContainer::Replace);
}

void SetNumber(Varn::PvlContainer &group, const char *name, double value) {
  Set(group, name, Varn::vString(value, 17));
}

}  // namespace

std::unique_ptr<Varn::Projection> GeodeticTwin(const Varn::Projection &projection,
                                               const Varn::Pvl &label,
                                               const std::vector<std::string> &pluginDirectories) {
  Varn::Pvl copy = label;
  Varn::PvlContainer &group = copy.FindGroup("Mapping", Varn::Pvl::Traverse);
  if (projection.LatitudeTypeValue() == Varn::Projection::Planetocentric) {
    for (const char *name : {"CenterLatitude", "MinimumLatitude", "MaximumLatitude"}) {
      // A keyword the label lacks stays absent in the copy instead of gaining a value of its own.
      if (group.HasKeyword(name)) {
        SetNumber(group, name,
                  projection.PlanetographicLatitude(group.FindKeyword(name)[0].ToDouble()));
      }
    }
    Set(group, "LatitudeType", "Planetographic");
  }
  if (projection.LongitudeDirectionValue() == Varn::Projection::PositiveWest) {
    if (group.HasKeyword("CenterLongitude")) {
      SetNumber(group, "CenterLongitude",
                projection.EastLongitude(group.FindKeyword("CenterLongitude")[0].ToDouble()));
    }
    // Reversing the direction swaps which limit is the smaller, so both are converted before
    // either is written, and min and max put them back in order.
    const double a = projection.EastLongitude(projection.MaximumLongitude());
    const double b = projection.EastLongitude(projection.MinimumLongitude());
    SetNumber(group, "MinimumLongitude", std::min(a, b));
    SetNumber(group, "MaximumLongitude", std::max(a, b));
    Set(group, "LongitudeDirection", "PositiveEast");
  }
  // Set whichever conventions the label started with, even when neither branch above ran.
  Set(group, "LongitudeDomain", "360");
  return Varn::ProjectionFactory::Create(copy, false, pluginDirectories);
}

}  // namespace varnwarp
