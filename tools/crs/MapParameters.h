#ifndef VARN_TOOLS_CRS_MAPPARAMETERS_H
#define VARN_TOOLS_CRS_MAPPARAMETERS_H

#include <limits>
#include <string>

#include "PvlContainer.h"

namespace Varn::Crs {

/** A polar stereographic map by its parameters, for a label made in code. */
struct MapParameters {
  double equatorialRadius = 0.0;
  double polarRadius = 0.0;      ///< 0: the equatorial radius (a sphere)
  double centerLatitude = 90.0;  ///< degrees, the label's latitude type; +-90: scale 1 at the pole
  double centerLongitude = 0.0;  ///< degrees, the label's direction
  bool planetocentric = false;
  bool positiveWest = false;
  int longitudeDomain = 0;  ///< 180 or 360; 0: 180 for east longitudes, 360 for west ones
  /** The ground range, degrees; NaN: the center latitude's hemisphere, every longitude of the
   * domain (-180 to 180, or 0 to 360). */
  double minimumLatitude = std::numeric_limits<double>::quiet_NaN();
  double maximumLatitude = std::numeric_limits<double>::quiet_NaN();
  double minimumLongitude = std::numeric_limits<double>::quiet_NaN();
  double maximumLongitude = std::numeric_limits<double>::quiet_NaN();
  std::string radiusUnit = "meters";
  std::string target;  ///< the body; "" for none
};

/**
 * The Mapping group of those parameters, every number written so that it
 * reads back as the same double. Raises the vException the host's label
 * reader gives for a value it refuses (naming the keyword), and as
 * CrsText.h's functions do for what the map cannot be.
 */
PvlContainer MappingFromParameters(const MapParameters &parameters);

}  // namespace Varn::Crs

#endif
