/*
 * Builds label text by appending to one string, from the top down. An object's body is its
 * keywords, then its groups, then its child objects; WriteObject and WriteObjectBody call each
 * other for the nesting, with two more blanks of indent per level. Every keyword passes through
 * KeywordText, which settles quotes and units. Text that cannot be written throws from the
 * helpers, so ToString gives a whole text or none.
 */
#include "PvlWriter.h"

#include "PvlSyntax.h"
#include "Raise.h"
#include "vException.h"

namespace Varn {

namespace {

bool IsReserved(const std::string &word) {
  for (const char *reserved : {"end", "group", "object", "end_group", "end_object"}) {
    if (NamesEqual(word, reserved))
      return true;
  }
  return false;
}

// True when the text reads back as one bare word.
bool IsBareWord(const std::string &text) {
  // Written bare, empty text would leave nothing after the `=`, and a value such as End could be
  // taken for the label's structure.
  if (text.empty() || IsReserved(text))
    return false;
  const char *end = text.data() + text.size();
  for (const char *p = text.data(); p < end; ++p) {
    if (!PvlSyntax::IsWordChar(static_cast<unsigned char>(*p)) || PvlSyntax::IsCommentStart(p, end))
      return false;
  }
  return true;
}

std::string Value(const std::string &text) {
  if (IsBareWord(text))
    return text;
  // There is no escape sequence, so the text is wrapped in a quote it does not hold: `5" lens`
  // comes out as `'5" lens'`.
  if (text.find('"') == std::string::npos)
    return "\"" + text + "\"";
  if (text.find('\'') == std::string::npos)
    return "'" + text + "'";
  VARN_RAISE(vException::InvalidValue, "The value [" + text +
                                           "] holds both kinds of quote and cannot be "
                                           "written");
}

std::string Name(const std::string &name) {
  if (!IsBareWord(name)) {
    VARN_RAISE(vException::InvalidValue,
               "The name [" + name + "] cannot be written as a label name");
  }
  return name;
}

std::string Unit(const std::string &unit) {
  if (unit.empty())
    return "";
  // A '>' inside the unit would close it early.
  if (unit.find_first_of(">\n") != std::string::npos) {
    VARN_RAISE(vException::InvalidValue, "The unit [" + unit + "] cannot be written");
  }
  return " <" + unit + ">";
}

void WriteGroup(std::string &out, const PvlContainer &group, const std::string &indent) {
  out += indent + "Group = " + Value(group.Name()) + "\n";
  for (const PvlKeyword &keyword : group.KeywordList()) {
    out += indent + "  " + PvlWriter::KeywordText(keyword) + "\n";
  }
  out += indent + "End_Group\n";
}

void WriteObjectBody(std::string &out, const PvlObject &object, const std::string &indent);

void WriteObject(std::string &out, const PvlObject &object, const std::string &indent) {
  out += indent + "Object = " + Value(object.Name()) + "\n";
  WriteObjectBody(out, object, indent + "  ");
  out += indent + "End_Object\n";
}

void WriteObjectBody(std::string &out, const PvlObject &object, const std::string &indent) {
  for (const PvlKeyword &keyword : object.KeywordList()) {
    out += indent + PvlWriter::KeywordText(keyword) + "\n";
  }
  for (const PvlContainer &group : object.Groups())
    WriteGroup(out, group, indent);
  for (const PvlObject &child : object.Objects())
    WriteObject(out, child, indent);
}

}  // namespace

std::string PvlWriter::KeywordText(const PvlKeyword &keyword) {
  std::string out = Name(keyword.Name()) + " = ";
  // One value stands without parentheses; two give `(a <u>, b)`, each with its own unit, and none
  // gives `()`.
  if (keyword.Size() == 1) {
    return out + Value(keyword[0]) + Unit(keyword.Unit(0));
  }
  out += "(";
  for (int i = 0; i < keyword.Size(); ++i) {
    if (i > 0)
      out += ", ";
    out += Value(keyword[i]) + Unit(keyword.Unit(i));
  }
  return out + ")";
}

std::string PvlWriter::ToString(const PvlContainer &group) {
  std::string out;
  WriteGroup(out, group, "");
  return out;
}

std::string PvlWriter::ToString(const Pvl &label) {
  std::string out;
  // The label itself gets no Object line, so its contents start at the margin.
  WriteObjectBody(out, label, "");
  out += "End\n";
  return out;
}

}  // namespace Varn
