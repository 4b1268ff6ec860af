#ifndef VARN_TESTS_TESTLABELS_H
#define VARN_TESTS_TESTLABELS_H

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Projection.h"
#include "Pvl.h"
#include "PvlContainer.h"

namespace VarnTest {

/**
 * Keyword name and its value text, in order: "6378137.0 <meters>" is a
 * value with its unit; a value of "<absent>" leaves the keyword out.
 */
using Settings = std::vector<std::pair<std::string, std::string>>;

/**
 * The Mapping group of a label file as Settings: one value each (with its
 * unit), in the file's order. The tests' labels all start from such a file:
 * tests/data's or the bundled examples'.
 */
Settings SettingsOf(const std::string &path);
/** A file of tests/data, by name ("earth-north.map"). */
std::string DataFile(const std::string &name);
/** A bundled example, by name ("earth-south.map"). */
std::string ExampleFile(const std::string &name);

/** tests/data/earth-north.map: the Earth (WGS 84), north polar, true scale at 71. */
Settings EarthNorth();
/** The same with the listed keywords replaced, added or (value "<absent>") removed. */
Settings With(Settings base, const Settings &changes);
/** A label whose one group "Mapping" holds the settings. */
Varn::Pvl MakeLabel(const Settings &settings);
/** The projection the loader makes from MakeLabel(settings), without defaults; raises as it. */
std::unique_ptr<Varn::Projection> MakeProjection(const Settings &settings);

/** A label and the projection the loader made from it. */
struct LabelAndProjection {
  Varn::Pvl label;
  std::unique_ptr<Varn::Projection> projection;
  /** The label's Mapping group. */
  const Varn::PvlContainer &Mapping() const;
};
/** MakeLabel(settings) and the projection made from it without defaults; raises as the loader. */
LabelAndProjection MakeLabelAndProjection(const Settings &settings);
/**
 * The label's text: "Group = Mapping", then `lines` (keyword lines of the
 * caller's, "Name = value\n"), then each setting whose name no line starts
 * with, then "End_Group" and "End".
 */
std::string LabelText(const Settings &settings, const std::string &lines = "");

}  // namespace VarnTest

#endif
