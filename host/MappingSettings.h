#ifndef VARN_MAPPINGSETTINGS_H
#define VARN_MAPPINGSETTINGS_H

// The base's settings, read and checked from a label's Mapping group.
// Internal to the host library; not installed.

#include <string>

#include "Projection.h"
#include "PvlContainer.h"

namespace Varn {

/** The Mapping group's base keywords, as Projection documents them. */
struct MappingSettings {
  std::string projectionName;
  double equatorialRadius = 0.0;
  double polarRadius = 0.0;
  std::string equatorialUnit;  ///< EquatorialRadius's unit, "" for none
  std::string polarUnit;       ///< PolarRadius's unit, "" for none
  std::string radiusUnit;      ///< the unit of either radius, "" when neither gives one
  Projection::LatitudeType latitudeType = Projection::Planetographic;
  Projection::LongitudeDirection longitudeDirection = Projection::PositiveEast;
  int longitudeDomain = 360;
  double minimumLatitude = 0.0;
  double maximumLatitude = 0.0;
  double minimumLongitude = 0.0;
  double maximumLongitude = 0.0;
};

/**
 * Reads the settings, refusing a repeated keyword (any keyword of the group)
 * and each missing or invalid base keyword with a vException that names it
 * and quotes its value: category InvalidGroup for a missing or repeated
 * keyword, InvalidValue for a bad value. The errors carry the source file
 * "Projection.cpp", where the base's construction raises them.
 */
MappingSettings ReadMappingSettings(const PvlContainer &group);

}  // namespace Varn

#endif
