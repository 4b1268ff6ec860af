// Outside text in messages: well-formed UTF-8 kept, everything a terminal
// could act on or choke on shown as an escape, nothing cut.
#include <gtest/gtest.h>

#include <string>

#include "EscapedText.h"
#include "vException.h"

TEST(EscapedTextTest, KeepsUtf8AndEscapesTheRest) {
  using namespace std::string_literals;
  const struct {
    std::string in, out;
  } cases[] = {
      {"PolarStereographic", "PolarStereographic"},
      {"Polar\0Stereographic"s, "Polar\\x00Stereographic"},
      {"\x1b]0;title\x07", "\\x1B]0;title\\x07"},
      {"a\tb\nc\x7f", "a\\x09b\\x0Ac\\x7F"},
      {"C:\\maps", "C:\\\\maps"},
      // Two, three and four bytes: é, €, 𝔐 (U+1D510); the edges of the table.
      {"\xc3\xa9\xe2\x82\xac\xf0\x9d\x94\x90", "\xc3\xa9\xe2\x82\xac\xf0\x9d\x94\x90"},
      {"\xc2\xa0\xed\x9f\xbf\xef\xbf\xbd\xf4\x8f\xbf\xbf",
       "\xc2\xa0\xed\x9f\xbf\xef\xbf\xbd\xf4\x8f\xbf\xbf"},
      // The noncharacters XML refuses, and the one beside them it takes (U+FFFD).
      {"\xef\xbf\xbe\xef\xbf\xbf\xef\xbf\xbd", "\\xEF\\xBF\\xBE\\xEF\\xBF\\xBF\xef\xbf\xbd"},
      // C1 controls (U+009B is a terminal's CSI).
      {"\xc2\x9b"
       "31m",
       "\\xC2\\x9B31m"},
      // Not well-formed: a lone continuation, overlong forms, a surrogate,
      // beyond U+10FFFF, a sequence cut short, 0xFF.
      {"\x80", "\\x80"},
      {"\xc0\xaf", "\\xC0\\xAF"},
      {"\xe0\x80\xaf", "\\xE0\\x80\\xAF"},
      {"\xed\xa0\x80", "\\xED\\xA0\\x80"},
      {"\xf4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},
      {"\xe2\x82", "\\xE2\\x82"},
      {"\xe2\x82x", "\\xE2\\x82x"},
      {"unit \xff", "unit \\xFF"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(Varn::EscapedText(c.in), c.out) << c.out;
}

TEST(EscapedTextTest, EveryMessageOfAnErrorIsEscaped) {
  try {
    throw Varn::vException::Message(Varn::vException::InvalidValue,
                                    std::string("Text [1\0\x1b", 9) + "] is not a number", "f", 1);
  } catch (const Varn::vException &e) {
    EXPECT_EQ(e.Text(), "Text [1\\x00\\x1B] is not a number");
    EXPECT_STREQ(e.what(), "Text [1\\x00\\x1B] is not a number");
  }
}

// The reader's inverse: every text, whatever its bytes, back from its escaped form; the
// forms by hand; a backslash that starts neither \\ nor \xHH refused.
TEST(EscapedTextTest, UnescapingGivesEveryTextBack) {
  std::string all;
  for (int c = 0; c < 256; ++c)
    all += static_cast<char>(c);
  for (const std::string &text :
       {all, std::string("caf\xE9\\x41\n\\\\"), std::string("\xC3\xA9\xEF\xBF\xBE\x80", 6),
        std::string("a\0b", 3), std::string()}) {
    std::string back = "untouched";
    ASSERT_TRUE(Varn::UnescapedText(Varn::EscapedText(text), back)) << Varn::EscapedText(text);
    EXPECT_EQ(back, text) << Varn::EscapedText(text);
  }
  const struct {
    std::string shown, text;
  } forms[] = {
      {"caf\\xE9", "caf\xE9"},      {"\\xe9\\x0a", "\xE9\n"},        {"a\\\\xE9", "a\\xE9"},
      {"line\nnext", "line\nnext"}, {"\\x00", std::string(1, '\0')},
  };
  for (const auto &f : forms) {
    std::string back;
    ASSERT_TRUE(Varn::UnescapedText(f.shown, back)) << f.shown;
    EXPECT_EQ(back, f.text) << f.shown;
  }
  for (const char *bad : {"\\", "a\\", "\\x", "\\xE", "\\xG1", "\\n", "\\u00E9", "\\\\\\"}) {
    std::string back = "untouched";
    EXPECT_FALSE(Varn::UnescapedText(bad, back)) << bad;
    EXPECT_EQ(back, "untouched") << bad;
  }
}
