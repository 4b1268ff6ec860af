/*
 * Builds map labels and projections for the tests from a list of keyword names and values. A test
 * usually takes the settings of the base map file, changes some with With(), and turns the result
 * into a label, a projection, both together, or label text. Values travel as plain strings with a
 * unit appended as " <unit>": SettingsOf() joins the two and MakeLabel() splits them again.
 */
#include "TestLabels.h"

#include "ProjectionFactory.h"
#include "PvlContainer.h"
#include "PvlKeyword.h"
#include "PvlReader.h"

namespace VarnTest {

namespace {

// "TEXT <UNIT>" as its text and unit; other values as they are, without a unit.
std::pair<std::string, std::string> ValueAndUnit(const std::string &value) {
  const size_t open = value.rfind(" <");
  // The first condition also covers an empty value, for which back() must not be called.
  if (open == std::string::npos || value.back() != '>')
    return {value, ""};
  // For "71.0 <degrees>" the bracket is found at 4 and the size is 14, so the unit is the 7
  // characters from position 6.
  return {value.substr(0, open), value.substr(open + 2, value.size() - open - 3)};
}

}  // namespace

Settings SettingsOf(const std::string &path) {
  const Varn::Pvl label = Varn::PvlReader::FromFile(path);
  const Varn::PvlContainer &mapping = label.FindGroup("Mapping", Varn::Pvl::Traverse);
  Settings settings;
  for (int i = 0; i < mapping.Keywords(); ++i) {
    const Varn::PvlKeyword &keyword = mapping[i];
    const std::string unit = keyword.Unit(0);
    // Only a keyword's first value is carried over.
    settings.emplace_back(keyword.Name(), keyword[0] + (unit.empty() ? "" : " <" + unit + ">"));
  }
  return settings;
}

std::string DataFile(const std::string &name) {
  return std::string(VARN_TEST_DATA_DIR) + "/" + name;
}

std::string ExampleFile(const std::string &name) {
  return std::string(VARN_TEST_EXAMPLES_DIR) + "/" + name;
}

Settings EarthNorth() {
  // The file is read on the first call only; callers get a copy they may change.
  static const Settings settings = SettingsOf(DataFile("earth-north.map"));
  return settings;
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
        // Needed after an erase, which invalidates the iterator; it also means that only the first
        // keyword of that name is changed.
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
    const auto [value, unit] = ValueAndUnit(setting.second);
    mapping.AddKeyword(Varn::PvlKeyword(setting.first, value, unit));
  }
  Varn::Pvl label;
  label.AddGroup(mapping);
  return label;
}

std::unique_ptr<Varn::Projection> MakeProjection(const Settings &settings) {
  Varn::Pvl label = MakeLabel(settings);
  return Varn::ProjectionFactory::Create(label, false);
}

const Varn::PvlContainer &LabelAndProjection::Mapping() const {
  return label.FindGroup("Mapping", Varn::Pvl::Traverse);
}

LabelAndProjection MakeLabelAndProjection(const Settings &settings) {
  LabelAndProjection made{MakeLabel(settings), nullptr};
  // Created from the member label, so that label is the one the projection was built with.
  made.projection = Varn::ProjectionFactory::Create(made.label, false);
  return made;
}

// The given lines come first and replace settings of the same name. They must end in a newline, or
// the next setting would run on from the last line.
std::string LabelText(const Settings &settings, const std::string &lines) {
  std::string text = "Group = Mapping\n" + lines;
  for (const auto &[name, value] : settings) {
    // The trailing blank keeps a name from matching a longer one that begins with it.
    const std::string start = name + " ";
    const bool named = lines.rfind(start, 0) == 0 || lines.find("\n" + start) != std::string::npos;
    if (!named)
      text += name + " = " + value + "\n";
  }
  return text + "End_Group\nEnd\n";
}

}  // namespace VarnTest
