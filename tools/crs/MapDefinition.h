#ifndef VARN_TOOLS_CRS_MAPDEFINITION_H
#define VARN_TOOLS_CRS_MAPDEFINITION_H

// A polar stereographic map as the label's own values define it: what every
// CRS text and the scale factors are made from. Internal to the CRS library.

#include <string>

#include "PvlContainer.h"

namespace Varn::Crs {

/** A length unit as PROJ and WKT name it; projName null: PROJ knows it only by +to_meter. */
struct LengthUnit {
  const char *projName = nullptr;
  const char *wktName = nullptr;
  double metres = 0.0;
};

/** The metre, the unit of a label that gives its radii without one. */
const LengthUnit &Metre();

/** The unit a label writes ("m", "km", "meters", ...), or null if PROJ and WKT cannot name it. */
const LengthUnit *FindLengthUnit(const std::string &text);

struct MapDefinition {
  std::string body;         ///< "Target", else "TargetName", as written; "" when neither
  double a = 0.0, b = 0.0;  ///< the radii as written, in `unit`
  const LengthUnit *unit = nullptr;
  bool unitAssumed = false;  ///< the label gives no unit: metres
  std::string unitText;      ///< the unit as the label writes it
  bool planetocentric = false;
  bool positiveWest = false;
  int domain = 360;
  double labelCenterLatitude = 0.0;   ///< "CenterLatitude" as written, degrees
  double labelCenterLongitude = 0.0;  ///< "CenterLongitude" as written, degrees
  bool north = true;
  /** Scale factor 1 at the pole (EPSG's variant A); else true scale along `trueScale`. */
  bool variantA = false;
  /** The latitude of true scale, planetographic degrees, signed (the label's own value when
   * the label is planetographic, its conversion when planetocentric). */
  double trueScale = 0.0;
  /** The center meridian, positive east, degrees: the label's value (negated for a
   * positive-west label), not brought into a domain. */
  double centerEast = 0.0;
};

/**
 * Reads the map from a Mapping group: the base keywords as the host reads
 * them (and with its errors), "ProjectionName" PolarStereographic (else a
 * vException, category InvalidGroup, naming it), "CenterLatitude" and
 * "CenterLongitude" present (as FindKeyword raises otherwise), numbers,
 * finite, the latitude not 0 (InvalidValue naming the keyword); a radius unit
 * PROJ and WKT can name (InvalidValue naming [EquatorialRadius]).
 */
MapDefinition ReadMapDefinition(const PvlContainer &mapping);

/** The shortest decimal text that reads back as the same double; -0 as 0. */
std::string ShortestDecimal(double value);

/**
 * Shown text (label text already through EscapedText, or a database's name)
 * inside a WKT quoted name: its quotes doubled, so that it cannot leave them.
 */
std::string WktQuoted(const std::string &shown);

}  // namespace Varn::Crs

#endif
