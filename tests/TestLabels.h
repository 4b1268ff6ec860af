#ifndef VARN_TESTS_TESTLABELS_H
#define VARN_TESTS_TESTLABELS_H

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Pvl.h"

namespace VarnTest {

/** Keyword name and its value text, in order; a value of "<absent>" leaves the keyword out. */
using Settings = std::vector<std::pair<std::string, std::string>>;

/** The Mapping keywords of a north polar Earth (WGS 84) map, true scale at 71. */
Settings EarthNorth();
/** The same with the listed keywords replaced, added or (value "<absent>") removed. */
Settings With(Settings base, const Settings &changes);
/** A label whose one group "Mapping" holds the settings. */
Varn::Pvl MakeLabel(const Settings &settings);

}  // namespace VarnTest

#endif
