// Labels in memory, text and errors: the host facilities the plug-in relies on.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

#include "Pvl.h"
#include "PvlContainer.h"
#include "PvlKeyword.h"
#include "PvlObject.h"
#include "vException.h"
#include "vString.h"

using Varn::Pvl;
using Varn::PvlContainer;
using Varn::PvlKeyword;
using Varn::PvlObject;
using Varn::vException;
using Varn::vString;

// Precision counts significant digits, not decimals. An exponent form appears once the decimal
// exponent is below -4 or not below the precision: 4.5e7 has exponent 7, under 14, and stays
// "45000000", while 123.456 at precision 2 has exponent 2 and turns into "1.2e+02". Trailing zeros
// are dropped, so 90.0 gives "90".
TEST(vStringTest, NumberTextFollowsPrintfG) {
  const struct {
    double value;
    int precision;
    const char *text;
  } cases[] = {
      {90.0, 14, "90"},
      {180.0, 14, "180"},
      {-90.0, 14, "-90"},
      {4.5e7, 14, "45000000"},
      {22.5, 14, "22.5"},
      {0.1, 14, "0.1"},
      {1.0 / 3.0, 14, "0.33333333333333"},
      {1e-20, 14, "1e-20"},
      {123.456, 2, "1.2e+02"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(vString(c.value, c.precision), c.text) << c.value;
  }
}

// Blanks around the number, a leading plus and a missing digit run on one side of the point are
// all accepted. A magnitude too small for a double is no error: 1e-320 stays a subnormal and
// 1e-400 becomes 0. EXPECT_EQ holds -0.0 and 0.0 equal, so the last row checks acceptance, not the
// sign.
TEST(vStringTest, ToDoubleAcceptsOneDecimalNumber) {
  const struct {
    const char *text;
    double value;
  } cases[] = {
      {"0", 0.0},         {"+12.5", 12.5},    {"-12.5", -12.5},   {"1e-5", 1e-5},
      {"4.5E+07", 4.5e7}, {"  71  ", 71.0},   {"\t-90\n", -90.0}, {"5.", 5.0},
      {".25", 0.25},      {"1e-320", 1e-320}, {"1e-400", 0.0},    {"-0", -0.0},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(vString(c.text).ToDouble(), c.value) << c.text;
  }
}

// The whole text has to be one finite decimal number, so trailing characters, hexadecimal, and the
// nan and inf words that strtod would take are refused. Overflow is treated unlike underflow:
// 1e400 raises, where 1e-400 above reads as 0.
TEST(vStringTest, ToDoubleRefusesOtherTextQuotingIt) {
  for (const char *text :
       {"",     "  ", "abc", "12abc", "1 2", "nan", "NaN",   "inf", "-inf", "infinity",
        "0x10", "1e", "1e+", "+",     "-",   ".",   "1e400", "--1", "1,5",  "e5"}) {
    try {
      vString(text).ToDouble();
      ADD_FAILURE() << "accepted [" << text << "]";
    } catch (const vException &e) {
      EXPECT_EQ(e.Type(), vException::InvalidValue);
      // The text is quoted as given, blanks included: two spaces must show up as "[  ]".
      EXPECT_NE(e.Text().find(std::string("[") + text + "]"), std::string::npos) << e.what();
    }
  }
}

TEST(vStringTest, PrecisionFourteenRoundTripsThroughAKeyword) {
  for (double value : {180.0, 22.5, -67.25, 1.0 / 3.0, 359.99999999999}) {
    PvlContainer group("Mapping");
    group.AddKeyword(PvlKeyword("CenterLongitude", vString(value, 14), ""));
    const double back = group.FindKeyword("CenterLongitude")[0].ToDouble();
    // Rounding to 14 significant digits moves a value by at most 5e-14 of its size, half the
    // tolerance here. 1/3 is written as 0.33333333333333, off by about 3.3e-15 where 3.3e-14 is
    // allowed.
    EXPECT_NEAR(back, value, std::fabs(value) * 1e-13) << value;
  }
}

TEST(vExceptionTest, MessageOutsideAHandlerHasNoCause) {
  // Message looks for an error being handled at the time of the call. There is none here, so the
  // chain holds just the new entry, and Type, Text, File and Line report that entry.
  const vException e = vException::Message(vException::Conversion, "outer", "File.cpp", 12);
  ASSERT_EQ(e.Chain().size(), 1u);
  EXPECT_EQ(e.Type(), vException::Conversion);
  EXPECT_EQ(e.Text(), "outer");
  EXPECT_EQ(e.File(), "File.cpp");
  EXPECT_EQ(e.Line(), 12);
  EXPECT_STREQ(e.what(), "outer");
}

// Unlike Message, Raised does not look at the handler it is called from: the cause is the pointer
// argument, and nullptr means none.
TEST(vExceptionTest, RaisedTakesItsCauseOnlyExplicitly) {
  const vException first =
      vException::Raised(vException::InvalidValue, "first", "A.cpp", 1, nullptr);
  try {
    throw first;
  } catch (const vException &) {
    // Inside a handler, but no cause given: none taken.
    const vException plain = vException::Raised(vException::Math, "plain", "B.cpp", 2, nullptr);
    EXPECT_EQ(plain.Chain().size(), 1u);
  }
  const vException second = vException::Raised(vException::Math, "second", "B.cpp", 2, &first);
  const vException third =
      vException::Raised(vException::InvalidGroup, "third", "C.cpp", 3, &second);
  // second already carries first, so naming second as the cause brings both along: index 0 is the
  // newest entry and index 2 the oldest.
  ASSERT_EQ(third.Chain().size(), 3u);
  EXPECT_STREQ(third.what(), "third\nsecond\nfirst");
  EXPECT_EQ(third.Chain()[2].file, "A.cpp");
}

TEST(vExceptionTest, MessageInsideAHandlerCarriesTheWholeChainNewestFirst) {
  try {
    try {
      try {
        throw vException::Message(vException::InvalidValue, "first", "A.cpp", 1);
      } catch (const vException &) {
        // Message returns a reference, and throw copies the object it refers to. The copy takes
        // the chain built so far out to the next handler, where the following Message call picks
        // it up.
        throw vException::Message(vException::Math, "second", "B.cpp", 2);
      }
    } catch (const vException &) {
      throw vException::Message(vException::InvalidGroup, "third", "C.cpp", 3);
    }
  } catch (const vException &e) {
    ASSERT_EQ(e.Chain().size(), 3u);
    EXPECT_STREQ(e.what(), "third\nsecond\nfirst");
    EXPECT_EQ(e.Chain()[1].type, vException::Math);
    EXPECT_EQ(e.Chain()[1].file, "B.cpp");
    EXPECT_EQ(e.Chain()[2].line, 1);
  }
  // A handled error leaves nothing behind for the next one.
  const vException later = vException::Message(vException::Io, "later", nullptr, 0);
  // The outer handler has ended by this call, so the three entries from before must not reappear.
  EXPECT_EQ(later.Chain().size(), 1u);
  // A null file name is stored as empty text.
  EXPECT_EQ(later.File(), "");
}

TEST(vExceptionTest, AnotherExceptionBeingHandledIsNoCause) {
  try {
    throw std::runtime_error("not ours");
  } catch (const std::exception &) {
    // The handler is active, but the error in it is a std::runtime_error. Only a vException can
    // become a cause, so the chain stays at one entry.
    const vException e = vException::Message(vException::Io, "mine", "F", 1);
    EXPECT_EQ(e.Chain().size(), 1u);
  }
}

TEST(vExceptionTest, EachThreadHasItsOwnErrorObject) {
  // Kept as a reference on purpose of the check: a copy would hold its text whatever the other
  // thread did, while an object shared between threads would read "other thread" at the end.
  vException &mine = vException::Message(vException::Io, "main thread", "M", 1);
  std::thread other([] {
    vException &theirs = vException::Message(vException::Math, "other thread", "O", 2);
    EXPECT_EQ(theirs.Text(), "other thread");
  });
  // Joining first makes sure the other thread's Message call has finished before mine is read
  // again.
  other.join();
  EXPECT_EQ(mine.Text(), "main thread");
}

TEST(PvlKeywordTest, IndexOutsideTheValuesRaises) {
  PvlKeyword keyword("Radii", "1", "km");
  // A value added without a unit has an empty one; it does not inherit "km" from the value before
  // it.
  keyword.AddValue("2");
  EXPECT_EQ(keyword[0], "1");
  EXPECT_EQ(keyword.Unit(0), "km");
  EXPECT_EQ(keyword[1], "2");
  EXPECT_EQ(keyword.Unit(1), "");
  // Two values make 0 and 1 the valid indexes. The list covers one below the range, one just past
  // it and one far outside.
  for (int index : {-1, 2, 1000}) {
    EXPECT_THROW(keyword[index], vException) << index;
  }
  // With no values even index 0 is out of range, and the message has to name the keyword.
  const PvlKeyword empty("Empty");
  try {
    empty[0];
    FAIL();
  } catch (const vException &e) {
    EXPECT_NE(e.Text().find("[Empty]"), std::string::npos);
  }
}

TEST(PvlContainerTest, KeywordsMatchIgnoringCaseAndKeepTheirCase) {
  PvlContainer group("Mapping");
  group.AddKeyword(PvlKeyword("CenterLatitude", "71", ""));
  EXPECT_TRUE(group.HasKeyword("centerlatitude"));
  EXPECT_TRUE(group.HasKeyword("CENTERLATITUDE"));
  EXPECT_FALSE(group.HasKeyword("CenterLatitud"));
  // The lookup returns the stored keyword, so its name has the spelling it was added with, not the
  // one asked for.
  EXPECT_EQ(group.FindKeyword("centerLATITUDE").Name(), "CenterLatitude");
  // Append keeps both copies; Replace replaces the first.
  group.AddKeyword(PvlKeyword("centerlatitude", "72", ""), PvlContainer::Append);
  EXPECT_EQ(group.KeywordCount("CenterLatitude"), 2);
  // The group holds 71 and 72 at this point. Replace turns 71 into 73 and leaves 72, so the count
  // stays at 2 and FindKeyword, which returns the first match, gives 73.
  group.AddKeyword(PvlKeyword("CenterLatitude", "73", ""), PvlContainer::Replace);
  EXPECT_EQ(group.FindKeyword("CenterLatitude")[0], "73");
  EXPECT_EQ(group.Keywords(), 2);
}

TEST(PvlContainerTest, FindKeywordOnAMissingNameRaisesNamingIt) {
  PvlContainer group("Mapping");
  try {
    group.FindKeyword("CenterLongitude");
    FAIL();
  } catch (const vException &e) {
    EXPECT_EQ(e.Type(), vException::InvalidGroup);
    // The full text is compared, so changing the wording, or either quoted name, breaks this test.
    EXPECT_EQ(e.Text(), "Unable to find keyword [CenterLongitude] in group [Mapping]");
  }
}

TEST(PvlObjectTest, FindGroupWithTraverseSearchesNestedObjects) {
  PvlObject inner("DataCube");
  PvlContainer mapping("Mapping");
  mapping.AddKeyword(PvlKeyword("ProjectionName", "PolarStereographic", ""));
  PvlObject deeper("Deeper");
  // The label is built from the inside out, each level filled before it is added to the next:
  // root, DataCube, Deeper, Mapping.
  deeper.AddGroup(mapping);
  inner.AddObject(deeper);
  Pvl label;
  label.AddGroup(PvlContainer("Other"));
  label.AddObject(inner);

  // HasGroup without options and FindGroup with None look at the root's own groups, where only
  // Other is found. Traverse goes down two levels to reach Mapping.
  EXPECT_FALSE(label.HasGroup("Mapping"));
  EXPECT_THROW(label.FindGroup("Mapping", Pvl::None), vException);
  PvlContainer &found = label.FindGroup("mapping", Pvl::Traverse);
  found.AddKeyword(PvlKeyword("CenterLatitude", "90", ""));
  // The reference is into the label itself.
  EXPECT_TRUE(label.FindObject("DataCube")
                  .FindObject("Deeper")
                  .FindGroup("Mapping")
                  .HasKeyword("CenterLatitude"));
  try {
    label.FindGroup("Nowhere", Pvl::Traverse);
    FAIL();
  } catch (const vException &e) {
    EXPECT_NE(e.Text().find("[Nowhere]"), std::string::npos);
  }
}

// Whether a name is ambiguous depends on the scope searched. In nested, Traverse counts one group
// at the root and one in DataCube, while None counts the root's alone and succeeds. Names are
// compared ignoring case, so "MAPPING" and "Mapping" count together.
TEST(PvlObjectTest, AGroupNameGivenTwiceWithinTheSearchIsAmbiguous) {
  // Two Mapping groups side by side; and one at the root besides one inside an
  // object, which a search that looks at the root first would pick silently.
  PvlObject cube("DataCube");
  cube.AddGroup(PvlContainer("Mapping"));
  Pvl nested;
  nested.AddObject(cube);
  nested.AddGroup(PvlContainer("MAPPING"));
  Pvl twice;
  twice.AddGroup(PvlContainer("Mapping"));
  twice.AddGroup(PvlContainer("Mapping"));
  const struct {
    Pvl *label;
    PvlObject::FindOptions options;
    const char *message;  // nullptr: found
  } cases[] = {
      {&twice, Pvl::None,
       "Group [Mapping] is given 2 times in object [Root]: which one is meant is "
       "ambiguous"},
      {&twice, Pvl::Traverse,
       "Group [Mapping] is given 2 times in object [Root] and the objects inside it: which one is "
       "meant is ambiguous"},
      {&nested, Pvl::Traverse,
       "Group [Mapping] is given 2 times in object [Root] and the objects inside it: which one is "
       "meant is ambiguous"},
      {&nested, Pvl::None, nullptr},  // only the root's own groups are searched
  };
  for (const auto &c : cases) {
    try {
      c.label->FindGroup("Mapping", c.options);
      // Reached when a group was returned, which is right only for a row without a message.
      EXPECT_EQ(c.message, nullptr);
    } catch (const vException &e) {
      // A fatal assertion, because the next check compares with c.message as a C string, which
      // must not be null.
      ASSERT_NE(c.message, nullptr) << e.what();
      EXPECT_EQ(e.Text(), c.message);
      EXPECT_EQ(e.Type(), vException::InvalidGroup);
    }
  }
  // HasGroup answers yes or no, so two matches give true instead of raising.
  EXPECT_TRUE(twice.HasGroup("Mapping"));
  Pvl objects;
  objects.AddObject(cube);
  objects.AddObject(cube);
  try {
    // The message quotes the name as asked for, "datacube", though the objects are stored as
    // "DataCube".
    objects.FindObject("datacube");
    FAIL();
  } catch (const vException &e) {
    EXPECT_EQ(
        e.Text(),
        "Object [datacube] is given 2 times in object [Root]: which one is meant is ambiguous");
  }
}
