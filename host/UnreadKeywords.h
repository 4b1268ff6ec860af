#ifndef VARN_UNREADKEYWORDS_H
#define VARN_UNREADKEYWORDS_H

#include <string>
#include <vector>

#include "Projection.h"
#include "PvlContainer.h"

namespace Varn {

/** A keyword that sets a map's false origin or scale in other systems' labels. */
struct MapChangingKeyword {
  const char *name;
  double neutral;  ///< the value that changes nothing: 0 for an offset, 1 for a scale
};

/**
 * FalseEasting (neutral 0), FalseNorthing (0) and ScaleFactor (1), in the
 * order UnreadMapKeywords lists them.
 */
const std::vector<MapChangingKeyword> &MapChangingKeywords();

/**
 * The keywords of MapChangingKeywords that `mapping` (the Mapping group the
 * projection was built from) holds with a value other than the neutral one
 * (a first value that is not that number, or no number at all) but that
 * `projection` does not read, so that they change nothing although a user
 * would expect them to change the map (the polar stereographic projection
 * puts the pole at the origin and has no scale factor besides its center
 * latitude). What a projection reads is what its Mapping() reports. Names as
 * the group spells them, in the list's order; no other keyword is ever
 * listed (a map label's Target, PixelResolution and the rest stay quiet, and
 * so does FalseEasting = 0). Raises nothing: a projection whose Mapping()
 * raises (one built with defaults and not rebuilt, see
 * CompletedProjection.h) is taken to read none of them.
 */
std::vector<std::string> UnreadMapKeywords(Projection &projection, const PvlContainer &mapping);

/**
 * The warning for UnreadMapKeywords' list, "" when it is empty:
 * "keyword [FalseEasting] of group [Mapping] is not read by PolarStereographic
 * and changes nothing", or for several "keywords [FalseEasting], [ScaleFactor]
 * ... are not read ... and change nothing". Names escaped (EscapedText).
 */
std::string UnreadMapKeywordsWarning(Projection &projection, const PvlContainer &mapping);

}  // namespace Varn

#endif
