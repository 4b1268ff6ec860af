// Label text: the reader's language and errors, and the writer's round trip.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Pvl.h"
#include "PvlReader.h"
#include "PvlWriter.h"
#include "vException.h"

using Varn::Pvl;
using Varn::PvlContainer;
using Varn::PvlKeyword;
using Varn::PvlObject;
using Varn::PvlReader;
using Varn::PvlWriter;
using Varn::vException;

// One label mixes the accepted forms: group and object words in any case, closing words with or
// without a name, comments before, between and after statements, and values running over several
// lines.
TEST(PvlReaderTest, ReadsTheLanguage) {
  const Pvl label = PvlReader::FromString(R"(# a comment line
Title = "Polar map = (north) /* not a comment */ # not either"
object = DataCube   /* a comment
                       over two lines */
  Group = Mapping
    EquatorialRadius = 3396190.0 <meters>
    Radii = (3396190 <m>, 3376200
             <m>, 1)
    Empty = ()
    Note = 'say "hi"'
    Multi = "line one
line two"
    minimumLatitude = -90
  END_GROUP
  Object = Nested
    Group = Inner
      A = b
    End_Group = Inner
  End_Object
End_Object
END
/* trailing comment */
# and another
)");
  // Inside quotes the signs for assignment, lists and comments are plain text; the # after the
  // closing quote starts a comment again.
  EXPECT_EQ(label.FindKeyword("Title")[0], "Polar map = (north) /* not a comment */ # not either");
  // Mapping lies inside the object DataCube, hence the search with Pvl::Traverse. The lower-case
  // name also shows that lookup ignores case.
  const PvlContainer &mapping = label.FindGroup("mapping", Pvl::Traverse);
  // Values are kept as the text that was read, so the trailing .0 survives.
  EXPECT_EQ(mapping.FindKeyword("EquatorialRadius")[0], "3396190.0");
  EXPECT_EQ(mapping.FindKeyword("EquatorialRadius").Unit(0), "meters");
  const PvlKeyword &radii = mapping.FindKeyword("radii");
  ASSERT_EQ(radii.Size(), 3);
  EXPECT_EQ(radii[1], "3376200");
  // The unit stands on the line after its number and still belongs to it.
  EXPECT_EQ(radii.Unit(1), "m");
  EXPECT_EQ(radii.Unit(2), "");
  // An empty list is a keyword with no values, which is valid; a bare "B =" is an error, as the
  // next test shows.
  EXPECT_EQ(mapping.FindKeyword("Empty").Size(), 0);
  EXPECT_EQ(mapping.FindKeyword("Note")[0], "say \"hi\"");
  EXPECT_EQ(mapping.FindKeyword("Multi")[0], "line one\nline two");
  // Lookup ignores case, but the keyword keeps the spelling it was read with.
  EXPECT_EQ(mapping.FindKeyword("MinimumLatitude").Name(), "minimumLatitude");
  EXPECT_TRUE(label.HasGroup("Inner", Pvl::Traverse));
}

TEST(PvlReaderTest, ErrorsNameTheLineAndWhatWasExpected) {
  const struct {
    const char *text;
    const char *expected;
  } cases[] = {
      {"", "line 1: the label is empty"},
      {"  \n# only a comment\n", "line 1: the label is empty"},
      {"Group = Mapping\n  A = 1\n", "line 1: Group [Mapping] is not closed"},
      {"Object = Cube\nGroup = Mapping\nEnd_Group\n", "line 1: Object [Cube] is not closed"},
      {"A = (1, 2,\n3\n", "line 1: unterminated list for keyword [A]"},
      {"A = 1\nB = \"open\n\n", "line 2: unterminated string"},
      {"A = 1\n/* open\n comment", "line 2: unterminated comment"},
      {"A = 1\nEnd_Group\n", "line 2: End_Group without an open group"},
      {"End_Object\n", "line 1: End_Object without an open object"},
      {"Object = X\nEnd_Group\n", "line 2: End_Group without an open group (Object [X] is open)"},
      {"A = 1\nJustAName\n", "line 2: expected '=' after [JustAName]"},
      {"A = 1\n\nB =\n", "line 3: a value missing for keyword [B]"},
      {"A = 1 2\n", "line 1: expected the end of the line after keyword [A]"},
      {"A = (1 2)\n", "line 1: expected ',' or ')' in the list of keyword [A]"},
      {"A = (1, )\n", "line 1: a value expected in the list of keyword [A]"},
      {"A = 1 <m\n", "line 1: unterminated unit"},
      {"Group =\n", "line 1: a name expected after Group ="},
      {"Group = A\nGroup = B\n", "line 2: Group [B] inside Group [A]"},
      {"Group = Mapping\n  A = 1\nEnd_Group = Other\n",
       "line 3: End_Group = Other does not close Group [Mapping], opened on line 1"},
      {"Object = Cube\n\nEnd_Object = \"Cube2\"\n",
       "line 3: End_Object = Cube2 does not close Object [Cube], opened on line 1"},
      {"A = 1\nEnd\nB = 2\n", "line 3: only blanks and comments may follow End"},
      {"= 5\n", "line 1: expected a keyword name"},
      {"A = \x01\x02\n", "line 1: unexpected byte 0x01"},
      {"\x7f"
       "ELF\x02\x01",
       "line 1: unexpected byte 0x7F"},
  };
  for (const auto &c : cases) {
    try {
      PvlReader::FromString(c.text, "test.map");
      // This records the failure without leaving the test, so the remaining cases still run.
      ADD_FAILURE() << "accepted: " << c.expected;
    } catch (const vException &e) {
      EXPECT_EQ(e.Type(), vException::Parse);
      // A search and not an equality, so the exception may carry other text around the message.
      EXPECT_NE(e.Text().find(std::string("Label [test.map] ") + c.expected), std::string::npos)
          << "expected [" << c.expected << "] in: " << e.Text();
    }
  }
}

TEST(PvlReaderTest, ANulByteIsAnError) {
  try {
    // The length is given because a string made from the bare literal would end at the NUL, and
    // the reader would see only "B = x". The 14 counts the NUL and the last line end.
    PvlReader::FromString(std::string("A = 1\nB = x\0y\n", 14), "nul");
    FAIL();
  } catch (const vException &e) {
    EXPECT_NE(e.Text().find("line 2: unexpected byte 0x00"), std::string::npos) << e.Text();
  }
}

TEST(PvlReaderTest, NestingBeyondTheBoundIsRefusedNotRecursed) {
  // Each object opens on a line of its own, so level n opens on line n.
  auto nested = [](int depth) {
    std::string text;
    for (int i = 0; i < depth; ++i)
      text += "Object = O" + std::to_string(i) + "\n";
    text += "A = 1\n";
    for (int i = 0; i < depth; ++i)
      text += "End_Object\n";
    return text;
  };
  // The deepest nesting allowed must still be read; the bound itself is not an error.
  EXPECT_NO_THROW(PvlReader::FromString(nested(PvlReader::kMaxDepth)));
  try {
    PvlReader::FromString(nested(100000));
    FAIL();
  } catch (const vException &e) {
    EXPECT_NE(e.Text().find("line 65: nesting deeper than 64 levels"), std::string::npos)
        << e.Text();
  }
}

TEST(PvlReaderTest, FilesThatCannotBeReadGiveClearErrors) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "varn_label_test";
  std::filesystem::create_directories(dir);
  // A directory is tried as well as a missing file, since on Linux opening a directory for reading
  // can succeed and only the read then fails.
  for (const std::string &path : {(dir / "missing.map").string(), dir.string()}) {
    try {
      PvlReader::FromFile(path);
      FAIL() << path;
    } catch (const vException &e) {
      // The type is Io and not Parse, so a file that cannot be read is not mistaken for an empty
      // label.
      EXPECT_EQ(e.Type(), vException::Io);
      EXPECT_NE(e.Text().find("[" + path + "]"), std::string::npos) << e.Text();
    }
  }
  const std::string good = (dir / "good.map").string();
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before it is read below.
  std::ofstream(good) << "Group = Mapping\n  A = 1\nEnd_Group\nEnd\n";
  EXPECT_EQ(PvlReader::FromFile(good).FindGroup("Mapping").FindKeyword("A")[0], "1");
  std::filesystem::remove_all(dir);
}

TEST(PvlWriterTest, WritesTheDocumentedLayout) {
  Pvl label;
  PvlContainer mapping("Mapping");
  // The last argument is the unit; an empty one is written without angle brackets.
  mapping.AddKeyword(PvlKeyword("ProjectionName", "PolarStereographic", ""));
  mapping.AddKeyword(PvlKeyword("EquatorialRadius", "3396190.0", "meters"));
  label.AddGroup(mapping);
  EXPECT_EQ(PvlWriter::ToString(label),
            "Group = Mapping\n"
            "  ProjectionName = PolarStereographic\n"
            "  EquatorialRadius = 3396190.0 <meters>\n"
            "End_Group\n"
            "End\n");
}

// The label is built in memory from values that are hard to write: each needs the right quoting,
// or the reader would refuse it or read something else.
TEST(PvlWriterTest, ReadingWhatTheWriterWroteGivesTheSameLabel) {
  Pvl label;
  // The double quotes inside the value force single quotes around it, and these also shield the
  // comment and list signs.
  label.AddKeyword(PvlKeyword("Title", "A map: (north) = \"polar\" /* x */ # y", ""));
  label.AddKeyword(PvlKeyword("Word", "end", ""));  // a reserved word as a value
  PvlObject cube("DataCube");
  PvlContainer mapping("Mapping");
  mapping.AddKeyword(PvlKeyword("EquatorialRadius", "3396190.0", "meters"));
  PvlKeyword list("Radii");
  list.AddValue("3396190", "m");
  // An empty value within a list has to be written as a quoted empty string; a bare gap between
  // commas would be read as a missing value.
  list.AddValue("");
  list.AddValue("two words", "km / s");
  mapping.AddKeyword(list);
  // No values at all, as opposed to the one empty value above; the two must stay distinct after
  // reading.
  mapping.AddKeyword(PvlKeyword("Empty"));
  mapping.AddKeyword(PvlKeyword("Lines", "first\nsecond", ""));
  // The apostrophe rules out single quotes, the opposite case to Title.
  mapping.AddKeyword(PvlKeyword("Quote", "it's", ""));
  mapping.AddKeyword(PvlKeyword("Negative", "-0.5e-3", ""));
  cube.AddGroup(mapping);
  PvlObject inner("Inner");
  inner.AddKeyword(PvlKeyword("Depth", "2", ""));
  inner.AddGroup(PvlContainer("EmptyGroup"));
  cube.AddObject(inner);
  label.AddObject(cube);
  label.AddGroup(PvlContainer("Top"));

  const std::string text = PvlWriter::ToString(label);
  const Pvl back = PvlReader::FromString(text);
  EXPECT_EQ(back, label) << text;
  // Writing again must give the same text, so the check does not rest on the labels' == alone.
  EXPECT_EQ(PvlWriter::ToString(back), text);
}

TEST(PvlWriterTest, RefusesWhatItCannotWrite) {
  PvlContainer group("Mapping");
  // A value holding both kinds of quote mark fits inside neither, so writing it must fail rather
  // than give text that reads back differently.
  group.AddKeyword(PvlKeyword("Both", "a'b\"c", ""));
  EXPECT_THROW(PvlWriter::ToString(group), vException);
  // A fresh group, so that the refusal below can come only from the name. Written plainly, "two
  // words = 1" would stop the reader after "two", where it expects the equals sign.
  PvlContainer badName("Mapping");
  badName.AddKeyword(PvlKeyword("two words", "1", ""));
  EXPECT_THROW(PvlWriter::ToString(badName), vException);
}
