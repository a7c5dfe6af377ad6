/*
 * Tests which windows a hide list matches and how the list's own text is kept. The matching tests
 * build a HideList from text, call Matches with a title and, in one test, a program path, and
 * compare the answer with a table. Byte strings are converted to UTF-16 first, so matching works
 * on characters and not on code page bytes. A counter in the fake checks that lines are
 * upper-cased while the list is built and not again for each title. The last tests cover functions
 * on plain text: line ends and added lines.
 */
#include "hiding/hide_list.h"

#include <gtest/gtest.h>

#include <cctype>
#include <optional>

#include "fake_desktop.h"
#include "platform/text.h"

namespace velmora {
namespace {

// Readable test names from each case's description.
template <class Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
  // GoogleTest wants letters, digits and underscores here, and no name twice in a table. "no
  // wildcards" becomes no_wildcards, so two descriptions must differ in more than spacing or
  // punctuation.
  std::string out;
  // The cast below is needed because isalnum is undefined for a negative char other than EOF.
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

// Longer than the 255 characters of a title that are searched. 251 of these plus "xy" make 253, so
// the y is seen and "xxxy" matches; 255 plus "y" put the y at place 256, where it is cut off.
const std::string kLong(300, 'x');

class MatchRule : public ::testing::TestWithParam<MatchCase> {};

// The cases of text a code page can hold, given as its bytes; each side is read as the system
// reads ANSI text, so a double-byte character is one character of the title.
TEST_P(MatchRule, DecidesLikeTheUser) {
  testing::FakeText text;
  const MatchCase& c = GetParam();
  // Converting before the search rules out hits on a trail byte: 81 41 42 becomes U+3041 and B,
  // which does not hold AB, while 81 41 41 42 becomes U+3041, A, B and does.
  EXPECT_EQ(HideList(text.FromAnsi(c.editorText), text).Matches(text.FromAnsi(c.title)), c.matches)
      << c.name;
}

// Empty lines must be skipped, since an empty fragment would be found in any title. Spaces count
// as typed, so three of them need a run of three. Literals such as "\x81" "AB" are in two pieces
// because A and B are hex digits and would join the escape.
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

// Text of any script, given as UTF-8: no line matches a title that does not hold it, and
// nothing stands in for a character that a code page could not show.
TEST(MatchRule, HoldsForEveryScript) {
  // In UTF-16 the two emoji are D83D DE00 and D83D DE01. A plain search for DE00 would hit the
  // middle of the first pair, which must not count.
  const std::string emoji = "\xF0\x9F\x98\x80";        // U+1F600
  const std::string otherEmoji = "\xF0\x9F\x98\x81";   // same first half of the pair
  const std::string lowHalfOfEmoji = "\xED\xB8\x80";    // U+DE00 alone
  // An emoji takes two units. Behind 253 it ends at unit 255 and is kept whole; behind 254 the cut
  // would fall between its halves, so the title is searched without it.
  const std::string x253(253, 'x'), x254(254, 'x');
  const struct {
    const char* name;
    std::string line, title;
    bool matches;
  } cases[] = {
      {"Cyrillic, other case", "\xD0\xBF\xD0\xBE\xD1\x87\xD1\x82\xD0\xB0",
       "\xD0\x92\xD1\x85\xD0\xBE\xD0\xB4 \xE2\x80\x94 \xD0\x9F\xD0\x9E\xD0\xA7\xD0\xA2\xD0\x90", true},
      {"Greek, other case", "\xCE\xB1\xCE\xBB\xCF\x86\xCE\xB1", "\xCE\x91\xCE\x9B\xCE\xA6\xCE\x91 beta", true},
      {"Greek absent", "\xCE\xB1\xCE\xBB\xCF\x86\xCE\xB1", "alpha", false},
      {"CJK present", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E",
       "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE mail", true},
      {"CJK absent from another CJK title", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E",
       "\xE4\xB8\xAD\xE6\x96\x87", false},
      {"CJK line against question marks", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E",
       "What??? - Mail", false},
      {"question marks are plain characters", "???", "What??? - Mail", true},
      {"a question mark matches no CJK title", "?", "\xE6\x97\xA5\xE6\x9C\xAC", false},
      {"emoji present", emoji, "Chat " + emoji + " party", true},
      {"emoji sharing only its first half", emoji, "Chat " + otherEmoji, false},
      {"the second half of a pair is no start", lowHalfOfEmoji, "Chat " + emoji, false},
      {"combining mark sequence present", "e\xCC\x81", "Cafe\xCC\x81", true},
      {"precomposed letter is not its decomposed form", "\xC3\xA9", "Cafe\xCC\x81", false},
      {"Latin-1 letter, other case", "\xC3\x89T\xC3\x89", "\xC3\xA9t\xC3\xA9 2024", true},
      {"pair within the 255-unit cut", emoji, x253 + emoji, true},
      {"pair split by the cut is left out", emoji, x254 + emoji, false},
  };
  testing::FakeText text;
  for (const auto& c : cases)
    EXPECT_EQ(HideList(Utf8ToUtf16(c.line), text).Matches(Utf8ToUtf16(c.title)), c.matches)
        << c.name;
}

// "exe:NAME" lines name a program; every other line is a title fragment as before.
TEST(MatchRule, ProgramLinesNameTheWindowsProgram) {
  const std::string notepad = "C:\\Windows\\notepad.exe";
  // A bare name is compared with the path's last part, extension included, and a line with a
  // folder with the whole path. "exe:" without a name is still no title fragment and matches
  // nothing. The prefix must begin the line: " exe:x" is searched for in titles. One matching line
  // of either kind is enough.
  const struct {
    const char* name;
    std::string list, title;
    std::optional<std::string> program;  // nothing: cannot be named
    bool matches;
  } cases[] = {
      {"the program's file name, any title", "exe:notepad.exe", "Untitled", notepad, true},
      {"case and spaces around the name", "EXE:  NotePad.EXE \t", "x", notepad, true},
      {"another program", "exe:notepad.exe", "Notepad", std::string("C:\\calc.exe"), false},
      {"a name without its extension", "exe:notepad", "x", notepad, false},
      {"a path instead of a name", "exe:c:\\windows\\NOTEPAD.exe", "x", notepad, true},
      {"a path elsewhere", "exe:D:\\notepad.exe", "x", notepad, false},
      {"a program that cannot be named", "exe:notepad.exe", "notepad.exe", std::nullopt, false},
      {"an empty name matches nothing", "exe:", "exe: in a title", notepad, false},
      {"spaces alone are no name", "exe:   ", "x", notepad, false},
      {"a program line is no title fragment", "exe:notepad.exe", "exe:notepad.exe", std::nullopt,
       false},
      {"a space first makes a title fragment", " exe:x", "a exe:x", std::nullopt, true},
      {"mixed with title lines: the title", "exe:calc.exe\r\nmail", "Inbox - Mail", notepad, true},
      {"mixed with title lines: the program", "mail\r\nexe:notepad.exe", "Untitled", notepad,
       true},
      {"a Unicode program name", "exe:\xE8\xA8\x88\xE7\xAE\x97.exe", "x",
       std::string("C:\\\xE8\xA8\x88\xE7\xAE\x97.EXE"), true},
  };
  testing::FakeText text;
  for (const auto& c : cases) {
    const HideList list(Utf8ToUtf16(c.list), text);
    const std::u16string program = c.program ? Utf8ToUtf16(*c.program) : u"";
    // A null program means it is unknown: program lines then fail, while title lines still work.
    EXPECT_EQ(list.Matches(Utf8ToUtf16(c.title), c.program ? &program : nullptr), c.matches)
        << c.name;
  }
  EXPECT_TRUE(HideList(u"mail\r\nexe:a.exe", text).HasProgramLines());
  // A line without a name does not count, as it can match no program.
  EXPECT_FALSE(HideList(u"mail\r\nexe:", text).HasProgramLines());
  // The folders are dropped and the case is kept, so the line matches that file name in any
  // folder.
  EXPECT_EQ(ProgramLine(u"C:\\Tools\\Notepad++.exe"), u"exe:Notepad++.exe");
}

TEST(HideList, UpperCasesEachLineOnceNotPerTitle) {
  testing::FakeText ansi;
  HideList list(u"a\r\nb\r\nc", ansi);
  // Read before the first title, so upper-casing put off until Matches would fail the check for at
  // least one call.
  const int afterBuild = ansi.upperCalls;
  // The title holds none of a, b and c, so no early match hides work. Upper-casing the three lines
  // for each title would add 30 calls or more.
  for (int i = 0; i < 10; ++i) list.Matches(u"title");
  EXPECT_GE(afterBuild, 1);
  EXPECT_LE(afterBuild, 3);  // the lines may be upper-cased together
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
  // A text is taken as it is exactly when normalising would change nothing.
  EXPECT_EQ(HasEditorLineEnds(c.file), c.file == c.editor) << c.name;
  // The UTF-16 overload must agree with the byte one, also in the rows where a NUL ends the text
  // early and the answer is therefore false.
  EXPECT_EQ(HasEditorLineEnds(Utf8ToUtf16(c.file)), c.file == c.editor) << c.name;
}

// CR LF is one line end; any other CR or LF is one by itself. So CR CR LF is a lone CR and then a
// pair, giving two breaks, and LF CR gives two as well.
INSTANTIATE_TEST_SUITE_P(
    Table, LineEnds,
    ::testing::Values(LineEndCase{"empty file", "", ""},
                      LineEndCase{"CR LF kept", "a\r\nb\r\n", "a\r\nb\r\n"},
                      LineEndCase{"lone CR", "a\rb", "a\r\nb"},
                      LineEndCase{"lone CR last", "a\r\nb\r", "a\r\nb\r\n"},
                      LineEndCase{"CR before CR LF", "a\r\r\nb", "a\r\n\r\nb"},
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
  // The new line copies how the text ends. After "a\r\n" or an empty text the title gets its own
  // CR LF; after "a" a CR LF goes in between and none follows, so the title does not run into the
  // last line.
  struct Case {
    std::u16string before, title, after;
  } cases[] = {
      {u"", u"Mail", u"Mail\r\n"},
      {u"a\r\n", u"Mail", u"a\r\nMail\r\n"},
      {u"a", u"Mail", u"a\r\nMail"},
      {u"Mail", u"Mail", u"Mail\r\nMail"},  // a duplicate line is still added
      {u"a", u"\U0001F600 \u65E5\u672C", u"a\r\n\U0001F600 \u65E5\u672C"},  // exactly as titled
  };
  for (const Case& c : cases) EXPECT_EQ(AppendHideListLine(c.before, c.title), c.after);
}

}  // namespace
}  // namespace velmora
