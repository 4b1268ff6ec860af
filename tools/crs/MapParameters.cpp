/*
 * Builds a Mapping group from plain parameters, filling in what the caller left out, and passes it
 * through ReadMapDefinition before returning it. Parameters that make no valid map therefore raise
 * an exception instead of giving a group.
 */
#include "MapParameters.h"

#include <cmath>

#include "MapDefinition.h"
#include "vString.h"

namespace Varn::Crs {

PvlContainer MappingFromParameters(const MapParameters &p) {
  const bool north = p.centerLatitude > 0.0;
  // A domain of 0 means not given: 360 for positive-west longitudes, 180 otherwise.
  const int domain = p.longitudeDomain != 0 ? p.longitudeDomain : (p.positiveWest ? 360 : 180);
  // NaN marks a limit as not given, since 0 is a valid limit.
  const auto given = [](double value, double otherwise) {
    return std::isnan(value) ? otherwise : value;
  };
  // The shortest exact text keeps each double unchanged when the label is read back, which the
  // database's exact comparison relies on.
  const auto number = [](const char *name, double value, const std::string &unit = "") {
    return PvlKeyword(name, vString(ShortestDecimal(value)), unit);
  };
  PvlContainer group("Mapping");
  group.AddKeyword(PvlKeyword("ProjectionName", vString("PolarStereographic"), ""));
  if (!p.target.empty())
    group.AddKeyword(PvlKeyword("Target", vString(p.target), ""));
  group.AddKeyword(number("EquatorialRadius", p.equatorialRadius, p.radiusUnit));
  // A polar radius of 0 stands for a sphere.
  group.AddKeyword(number("PolarRadius", p.polarRadius == 0.0 ? p.equatorialRadius : p.polarRadius,
                          p.radiusUnit));
  group.AddKeyword(PvlKeyword("LatitudeType",
                              vString(p.planetocentric ? "Planetocentric" : "Planetographic"), ""));
  group.AddKeyword(PvlKeyword("LongitudeDirection",
                              vString(p.positiveWest ? "PositiveWest" : "PositiveEast"), ""));
  group.AddKeyword(PvlKeyword("LongitudeDomain", vString(std::to_string(domain)), ""));
  // The default range is the center's own hemisphere: 0 to 90 in the north, -90 to 0 in the south.
  group.AddKeyword(number("MinimumLatitude", given(p.minimumLatitude, north ? 0.0 : -90.0)));
  group.AddKeyword(number("MaximumLatitude", given(p.maximumLatitude, north ? 90.0 : 0.0)));
  group.AddKeyword(
      number("MinimumLongitude", given(p.minimumLongitude, domain == 360 ? 0.0 : -180.0)));
  group.AddKeyword(
      number("MaximumLongitude", given(p.maximumLongitude, domain == 360 ? 360.0 : 180.0)));
  group.AddKeyword(number("CenterLongitude", p.centerLongitude));
  group.AddKeyword(number("CenterLatitude", p.centerLatitude));
  ReadMapDefinition(group);  // the host's checks of every keyword, and the map's own
  return group;
}

}  // namespace Varn::Crs
