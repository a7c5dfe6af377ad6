#include "hiding/hide_list.h"

#include <gtest/gtest.h>

#include <cctype>

#include "fake_desktop.h"

namespace velmora {
namespace {

// Readable test names from each case's description.
template <class Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
  std::string out;
  for (const char* p = info.param.name; *p; ++p)
    out += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  return out;
}

struct MatchCase {
  const char* name;
  std::string editorText;
  std::string title;
  bool matches;
};

const std::string kLong(300, 'x');

class MatchRule : public ::testing::TestWithParam<MatchCase> {};

TEST_P(MatchRule, DecidesLikeTheUser) {
  testing::FakeAnsi ansi;
  ansi.leadBytes = {0x81};
  const MatchCase& c = GetParam();
  EXPECT_EQ(TitleMatchesHideList(c.title, c.editorText, ansi), c.matches) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Table, MatchRule,
    ::testing::Values(
        MatchCase{"empty list", "", "Notepad", false},
        MatchCase{"lower-case line, mixed-case title", "notepad", "Untitled - NotePad", true},
        MatchCase{"upper-case line, lower-case title", "CALC", "my calculator", true},
        MatchCase{"fragment absent", "word", "Notepad", false},
        MatchCase{"trailing space at the title's end", "pad ", "Notepad", false},
        MatchCase{"trailing space inside the title", "pad ", "Notepad - x", true},
        MatchCase{"spaces-only line needs that many spaces", "   ", "a  b", false},
        MatchCase{"spaces-only line matches a run of spaces", "   ", "a   b", true},
        MatchCase{"empty lines between others", "\r\n\r\nmail\r\n\r\n", "Inbox - Mail", true},
        MatchCase{"only empty lines", "\r\n\r\n\r\n", "anything", false},
        MatchCase{"final line break adds no empty line", "zzz\r\n", "anything", false},
        MatchCase{"second line matches", "zzz\r\nthing", "anything", true},
        MatchCase{"line longer than the title", "Notepad++", "Notepad", false},
        MatchCase{"line equal to the title", "Notepad", "notepad", true},
        MatchCase{"no wildcards", "Note*", "Notepad", false},
        MatchCase{"within the first 255 characters", "xxxy", kLong.substr(0, 251) + "xy", true},
        MatchCase{"beyond the 255-character cut", "xxxy", kLong.substr(0, 255) + "y", false},
        MatchCase{"occurrence on a trail byte does not count", "AB", "\x81" "AB", false},
        MatchCase{"occurrence on a boundary after a double-byte character", "AB",
                  "\x81" "AAB", true},
        MatchCase{"search goes on behind a trail-byte hit", "AB", "\x81" "ABxAB", true},
        MatchCase{"double-byte line itself", "\x81" "A", "x\x81" "Ay", true}),
    CaseName<MatchCase>);

TEST(HideList, UpperCasesEachLineOnceNotPerTitle) {
  testing::FakeAnsi ansi;
  HideList list("a\r\nb\r\nc", ansi);
  const int afterBuild = ansi.upperCalls;
  for (int i = 0; i < 10; ++i) list.Matches("title");
  EXPECT_EQ(afterBuild, 3);
  EXPECT_EQ(ansi.upperCalls, afterBuild + 10);  // one per title
}

struct LineEndCase {
  const char* name;
  std::string file;
  std::string editor;
};

class LineEnds : public ::testing::TestWithParam<LineEndCase> {};

TEST_P(LineEnds, BecomeCrLf) {
  const LineEndCase& c = GetParam();
  EXPECT_EQ(NormaliseLineEnds(c.file), c.editor) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Table, LineEnds,
    ::testing::Values(LineEndCase{"empty file", "", ""},
                      LineEndCase{"CR LF kept", "a\r\nb\r\n", "a\r\nb\r\n"},
                      LineEndCase{"lone CR", "a\rb", "a\r\nb"},
                      LineEndCase{"lone LF", "a\nb\n", "a\r\nb\r\n"},
                      LineEndCase{"LF CR is two line ends", "a\n\rb", "a\r\n\r\nb"},
                      LineEndCase{"mixed", "a\r\n\nb\rc", "a\r\n\r\nb\r\nc"},
                      LineEndCase{"no final break added", "a\r\nb", "a\r\nb"},
                      LineEndCase{"text ends at the first NUL", std::string("ab\ncd\0ef\n", 9),
                                  "ab\r\ncd"},
                      LineEndCase{"NUL first", std::string("\0abc", 4), ""},
                      LineEndCase{"high bytes untouched", "\xe9\xff\n", "\xe9\xff\r\n"}),
    CaseName<LineEndCase>);

TEST(AppendHideListLine, FollowsTheLineBreakRule) {
  struct Case {
    std::string before, title, after;
  } cases[] = {
      {"", "Mail", "Mail\r\n"},
      {"a\r\n", "Mail", "a\r\nMail\r\n"},
      {"a", "Mail", "a\r\nMail"},
      {"Mail", "Mail", "Mail\r\nMail"},  // a duplicate line is still added
  };
  for (const Case& c : cases) EXPECT_EQ(AppendHideListLine(c.before, c.title), c.after) << c.before;
}

}  // namespace
}  // namespace velmora
