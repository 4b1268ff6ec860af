/*
 * Turns label text into a Pvl tree, in one pass and with one token fetched at a time. FromFile
 * reads a file within a size limit and hands its text to FromString, which runs a Parser; the
 * Parser pulls tokens from its Lexer and builds the tree on a stack of open groups and objects.
 * Line ends are tokens, because they end statements outside lists. The first syntax error ends the
 * parse with an exception that names the source and a line.
 */
#include "PvlReader.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>
#include <vector>

#include "PvlSyntax.h"
#include "Raise.h"
#include "vException.h"

namespace Varn {

namespace {

// Larger files are refused rather than read into memory.
constexpr std::uintmax_t kMaxFileBytes = std::uintmax_t{64} * 1024 * 1024;

// The text is what the parser needs: a quoted string without its quotes, a unit without its
// brackets, nothing for Newline and End. A token that spans lines carries the line it starts on.
struct Token {
  enum Kind { Word, Quoted, Equals, LeftParen, RightParen, Comma, Unit, Newline, End } kind;
  std::string text;
  int line;
};

// Splits the text into tokens, moving p forward and counting lines as it goes. It holds pointers
// into the caller's string, which must outlive it; tokens own copies of their text. After the end
// of the text, Next keeps returning End.
class Lexer {
 public:
  Lexer(const std::string &text, const std::string &source)
      : p(text.data()), end(text.data() + text.size()), source(source) {}

  [[noreturn]] void Fail(int atLine, const std::string &what) const {
    VARN_RAISE(vException::Parse,
               "Label [" + source + "] line " + std::to_string(atLine) + ": " + what);
  }

  Token Next() {
    for (;;) {
      // The line feed is left out because it is a token of its own. Skipping '\r' lets lines
      // ending in "\r\n" read like those ending in "\n".
      while (p < end && (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\f' || *p == '\v'))
        ++p;
      if (p >= end)
        return {Token::End, "", line};
      const unsigned char c = static_cast<unsigned char>(*p);
      if (c == '\n') {
        ++p;
        // The token gets the number of the line it ends; the increment takes effect for what
        // follows.
        return {Token::Newline, "", line++};
      }
      if (c == '#') {
        // Stops before the line feed, so that a statement followed by such a comment still gets
        // its Newline token.
        while (p < end && *p != '\n')
          ++p;
        continue;
      }
      if (PvlSyntax::IsCommentStart(p, end)) {
        const int start = line;
        // A comment over several lines ends the line it started on.
        if (SkipBlockComment())
          return {Token::Newline, "", start};
        continue;
      }
      switch (c) {
        case '=':
          ++p;
          return {Token::Equals, "=", line};
        case '(':
          ++p;
          return {Token::LeftParen, "(", line};
        case ')':
          ++p;
          return {Token::RightParen, ")", line};
        case ',':
          ++p;
          return {Token::Comma, ",", line};
        default:
          break;
      }
      if (c == '<')
        return ReadUnit();
      if (c == '"' || c == '\'')
        return ReadQuoted();
      if (!PvlSyntax::IsWordChar(c))
        FailOnCharacter(c);
      return ReadWord();
    }
  }

 private:
  // Past a comment from /* to */ (else a parse error); whether it broke a line.
  bool SkipBlockComment() {
    const int start = line;
    bool brokeLine = false;
    p += 2;
    for (;;) {
      if (p >= end)
        Fail(start, "unterminated comment (no closing */)");
      if (*p == '*' && p + 1 < end && p[1] == '/') {
        p += 2;
        return brokeLine;
      }
      if (*p == '\n') {
        ++line;
        brokeLine = true;
      }
      ++p;
    }
  }

  // A unit from < to > on one line, its blanks at both ends trimmed.
  Token ReadUnit() {
    const char *start = ++p;
    while (p < end && *p != '>' && *p != '\n')
      ++p;
    if (p >= end || *p != '>')
      Fail(line, "unterminated unit (no closing > on the line)");
    std::string unit(start, p);
    ++p;
    const size_t first = unit.find_first_not_of(" \t");
    const size_t last = unit.find_last_not_of(" \t");
    // A unit of blanks alone becomes empty; without that case substr would throw on npos. For " km
    // ", first is 1 and last is 2, so two characters from index 1 are kept: "km".
    unit = first == std::string::npos ? std::string() : unit.substr(first, last - first + 1);
    return {Token::Unit, unit, line};
  }

  // A string in double or single quotes, over lines if it must; its line is
  // the one it starts on.
  Token ReadQuoted() {
    const int start = line;
    const char quote = *p++;
    // There are no escapes: the string runs to the next quote of the same kind, so '5"' holds a
    // double quote. Line breaks inside are kept as they are.
    const char *begin = p;
    while (p < end && *p != quote) {
      if (*p == '\n')
        ++line;
      ++p;
    }
    if (p >= end) {
      Fail(start, std::string("unterminated string (no closing ") + quote + ")");
    }
    std::string text(begin, p);
    ++p;
    return {Token::Quoted, text, start};
  }

  [[noreturn]] void FailOnCharacter(unsigned char c) const {
    char what[64];
    // Bytes that are not printable ASCII are shown in hexadecimal. The unsigned type matters: a
    // negative char would print as FFFFFFC3 instead of C3.
    if (c < 0x20 || c >= 0x7f) {
      std::snprintf(what, sizeof what, "unexpected byte 0x%02X", c);
    } else {
      std::snprintf(what, sizeof what, "unexpected character '%c'", c);
    }
    Fail(line, what);
  }

  // A word: word characters up to the start of a comment.
  Token ReadWord() {
    const char *begin = p;
    // Next has already ruled out a comment start and a non-word character here, so the word has at
    // least one character and the lexer moves forward.
    while (p < end && PvlSyntax::IsWordChar(static_cast<unsigned char>(*p)) &&
           !PvlSyntax::IsCommentStart(p, end)) {
      ++p;
    }
    return {Token::Word, std::string(begin, p), line};
  }

  const char *p;
  const char *end;
  std::string source;
  int line = 1;
};

// One open group or object on the parser's stack; line is where its opening statement stands, kept
// for error messages.
struct Frame {
  bool isGroup;
  PvlObject object;    // when !isGroup
  PvlContainer group;  // when isGroup
  int line;
};

std::string Describe(const Token &token) {
  switch (token.kind) {
    case Token::Newline:
      return "the end of the line";
    case Token::End:
      return "the end of the label";
    case Token::Quoted:
      return "\"" + token.text + "\"";
    case Token::Unit:
      return "<" + token.text + ">";
    // Words and punctuation both carry their own spelling as text, so one case serves them.
    default:
      return "'" + token.text + "'";
  }
}

// Builds the tree from the statements, one per line. frames.front() is the root and frames.back()
// the innermost open group or object, which receives each new keyword. Open pushes a frame, and
// Close pops it and adds the finished content to its parent, so a child enters the tree when it is
// closed. A group cannot hold a group or object, so any parent is an object.
class Parser {
 public:
  Parser(const std::string &text, const std::string &source) : lexer(text, source) {}

  Pvl Parse() {
    frames.push_back(Frame{false, PvlObject("Root"), PvlContainer(), 0});
    bool sawStatement = false;
    for (;;) {
      Token token = lexer.Next();
      if (token.kind == Token::Newline)
        continue;
      if (token.kind == Token::End)
        break;
      // Set before End is recognised, so a label of just End gives an empty root, while blanks and
      // comments alone are refused.
      sawStatement = true;
      if (token.kind != Token::Word) {
        lexer.Fail(token.line, "expected a keyword name, found " + Describe(token));
      }
      const std::string word = FoldedName(token.text);
      // The closing words are tested before any '=' is looked for, so they cannot serve as keyword
      // names: "End = 3" fails on the '='.
      if (word == "end") {
        ExpectOnlyCommentsAfterEnd();
        break;
      }
      if (word == "end_group" || word == "end_object") {
        Close(token, word == "end_group");
        continue;
      }
      Assignment(token);
    }
    if (!sawStatement)
      lexer.Fail(1, "the label is empty");
    if (frames.size() > 1) {
      const Frame &open = frames.back();
      const std::string kind = open.isGroup ? "Group" : "Object";
      const std::string name = open.isGroup ? open.group.Name() : open.object.Name();
      lexer.Fail(open.line, kind + " [" + name + "] is not closed (End_" + kind +
                                " expected before the end of the label)");
    }
    Pvl label;
    // Only the root frame is left at this point. Assigning through the base reference moves its
    // content into the Pvl, which has no constructor taking a PvlObject.
    static_cast<PvlObject &>(label) = std::move(frames.front().object);
    label.SetName("Root");
    return label;
  }

 private:
  void ExpectOnlyCommentsAfterEnd() {
    for (;;) {
      const Token token = lexer.Next();
      if (token.kind == Token::End)
        return;
      if (token.kind != Token::Newline) {
        lexer.Fail(token.line, "only blanks and comments may follow End, found " + Describe(token));
      }
    }
  }

  // End_Group or End_Object, optionally followed by "= Name".
  void Close(const Token &token, bool group) {
    const std::string kind = group ? "End_Group" : "End_Object";
    Frame &top = frames.back();
    // The root frame cannot be closed, and the innermost frame must be of the matching kind:
    // End_Object inside an open group is refused, with that group named.
    if (frames.size() == 1 || top.isGroup != group) {
      std::string what = kind + " without an open " + (group ? "group" : "object");
      if (frames.size() > 1) {
        what += " (" +
                std::string(top.isGroup ? "Group [" + top.group.Name() + "]"
                                        : "Object [" + top.object.Name() + "]") +
                " is open)";
      }
      lexer.Fail(token.line, what);
    }
    Token next = lexer.Next();
    if (next.kind == Token::Equals) {
      next = lexer.Next();
      if (next.kind != Token::Word && next.kind != Token::Quoted) {
        lexer.Fail(next.line, "a name expected after " + kind + " =");
      }
      // A closing name must be the name of what it closes.
      const std::string &open = top.isGroup ? top.group.Name() : top.object.Name();
      if (!NamesEqual(next.text, open)) {
        lexer.Fail(next.line, kind + " = " + next.text + " does not close " +
                                  (group ? "Group [" : "Object [") + open + "], opened on line " +
                                  std::to_string(top.line));
      }
      next = lexer.Next();
    }
    ExpectLineEnd(next, kind);
    // Moved out before the pop, which destroys the frame and makes the parent the last one. The
    // parent exists, since a stack holding just the root was refused above.
    Frame done = std::move(frames.back());
    frames.pop_back();
    if (done.isGroup) {
      frames.back().object.AddGroup(done.group);
    } else {
      frames.back().object.AddObject(done.object);
    }
  }

  void ExpectLineEnd(const Token &token, const std::string &after) {
    if (token.kind != Token::Newline && token.kind != Token::End) {
      lexer.Fail(token.line,
                 "expected the end of the line after " + after + ", found " + Describe(token));
    }
  }

  void Assignment(const Token &nameToken) {
    const std::string &name = nameToken.text;
    const Token equals = lexer.Next();
    if (equals.kind != Token::Equals) {
      lexer.Fail(nameToken.line, "expected '=' after [" + name + "], found " + Describe(equals));
    }
    const std::string word = FoldedName(name);
    if (word == "group" || word == "object") {
      Open(nameToken, word == "group");
      return;
    }
    PvlKeyword keyword(name);
    Token token = lexer.Next();
    if (token.kind == Token::LeftParen) {
      ReadList(keyword, nameToken.line);
      token = lexer.Next();
    } else if (token.kind == Token::Word || token.kind == Token::Quoted) {
      // Reads one token ahead, as a unit may follow. For "a = 5 <m>" this is the unit and the next
      // token must end the line; for "a = 5" it is already the line end, so it is passed on to the
      // check below.
      Token unit = lexer.Next();
      if (unit.kind == Token::Unit) {
        keyword.AddValue(token.text, unit.text);
        token = lexer.Next();
      } else {
        keyword.AddValue(token.text);
        token = unit;
      }
    } else {
      lexer.Fail(token.line,
                 "a value missing for keyword [" + name + "], found " + Describe(token));
    }
    ExpectLineEnd(token, "keyword [" + name + "]");
    Frame &top = frames.back();
    if (top.isGroup) {
      // Repeated names are all kept, so that KeywordCount can report them later.
      top.group.AddKeyword(keyword, PvlContainer::Append);
    } else {
      top.object.AddKeyword(keyword, PvlContainer::Append);
    }
  }

  // The values of a list, after its '(': value [unit] (',' value [unit])* ')',
  // or '()' for none; line ends may stand anywhere inside.
  void ReadList(PvlKeyword &keyword, int startLine) {
    bool first = true;
    for (;;) {
      Token token = NextInList(keyword, startLine);
      // Accepted as the first token alone, so "()" gives a keyword without values, while "(1,)"
      // fails for want of a value after the comma. A nested '(' fails too.
      if (token.kind == Token::RightParen && first)
        return;  // ()
      if (token.kind != Token::Word && token.kind != Token::Quoted) {
        lexer.Fail(token.line, "a value expected in the list of keyword [" + keyword.Name() +
                                   "], found " + Describe(token));
      }
      const std::string value = token.text;
      Token after = NextInList(keyword, startLine);
      if (after.kind == Token::Unit) {
        keyword.AddValue(value, after.text);
        after = NextInList(keyword, startLine);
      } else {
        keyword.AddValue(value);
      }
      first = false;
      if (after.kind == Token::RightParen)
        return;
      if (after.kind != Token::Comma) {
        lexer.Fail(after.line, "expected ',' or ')' in the list of keyword [" + keyword.Name() +
                                   "], found " + Describe(after));
      }
    }
  }

  // The next token of a list that is not a line end; the end of the label is
  // refused there.
  Token NextInList(const PvlKeyword &keyword, int startLine) {
    Token token = lexer.Next();
    while (token.kind == Token::Newline)
      token = lexer.Next();
    if (token.kind == Token::End) {
      // Reports the line of the keyword, since the end of the label may be far from the list left
      // open.
      lexer.Fail(startLine,
                 "unterminated list for keyword [" + keyword.Name() + "] (no closing ')')");
    }
    return token;
  }

  void Open(const Token &nameToken, bool group) {
    const std::string kind = group ? "Group" : "Object";
    const Token name = lexer.Next();
    if (name.kind != Token::Word && name.kind != Token::Quoted) {
      lexer.Fail(name.line, "a name expected after " + kind + " =, found " + Describe(name));
    }
    ExpectLineEnd(lexer.Next(), kind + " [" + name.text + "]");
    const Frame &top = frames.back();
    if (top.isGroup) {
      lexer.Fail(nameToken.line, kind + " [" + name.text + "] inside Group [" + top.group.Name() +
                                     "], which is not closed (End_Group expected)");
    }
    // The root counts as a frame, so the size equals the level about to be opened. If the limit
    // were 3, three open levels would make 4 frames, and a fourth level would be refused.
    if (static_cast<int>(frames.size()) > PvlReader::kMaxDepth) {
      lexer.Fail(nameToken.line,
                 "nesting deeper than " + std::to_string(PvlReader::kMaxDepth) + " levels");
    }
    if (group) {
      frames.push_back(Frame{true, PvlObject(), PvlContainer(name.text), nameToken.line});
    } else {
      frames.push_back(Frame{false, PvlObject(name.text), PvlContainer(), nameToken.line});
    }
  }

  Lexer lexer;
  std::vector<Frame> frames;
};

}  // namespace

// The lexer points into text, which stays alive because the parser is gone before this returns.
// The source name serves error messages only.
Pvl PvlReader::FromString(const std::string &text, const std::string &sourceName) {
  return Parser(text, sourceName).Parse();
}

Pvl PvlReader::FromFile(const std::string &path) {
  std::error_code ec;
  const std::filesystem::file_status status = std::filesystem::status(path, ec);
  if (ec || !std::filesystem::exists(status)) {
    VARN_RAISE(vException::Io, "Label file [" + path + "] does not exist");
  }
  if (std::filesystem::is_directory(status)) {
    VARN_RAISE(vException::Io, "Label file [" + path + "] is a directory");
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    VARN_RAISE(vException::Io, "Unable to open label file [" + path + "]: " + std::strerror(errno));
  }
  if (std::filesystem::is_regular_file(status)) {
    // Refuses a large regular file before reading it. If the size cannot be had, the limit in the
    // loop below still applies.
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (!ec && size > kMaxFileBytes) {
      VARN_RAISE(vException::Io, "Label file [" + path + "] is too large");
    }
  }
  std::string text;
  char buffer[65536];
  // The last read usually comes up short and fails, yet its bytes count, hence the gcount test. A
  // file of 70000 bytes gives 65536, then 4464, then 0, which ends the loop.
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    text.append(buffer, static_cast<size_t>(in.gcount()));
    // Also covers sources without a known size and files that grow while being read. Testing after
    // each block means the text exceeds the limit by at most one buffer; exactly 64 MiB is
    // accepted.
    if (text.size() > kMaxFileBytes) {
      VARN_RAISE(vException::Io, "Label file [" + path + "] is too large");
    }
  }
  // Reaching the end sets the fail and eof bits but not bad, so this singles out a real read error
  // and keeps a truncated text from being parsed.
  if (in.bad()) {
    VARN_RAISE(vException::Io, "Unable to read label file [" + path + "]");
  }
  return FromString(text, path);
}

}  // namespace Varn
