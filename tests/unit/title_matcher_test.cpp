// The prepared hide list against the rule written out as plainly as it reads: every title line,
// upper-cased, searched for in the upper-cased title, over a large generated table.
#include "hiding/title_matcher.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "fake_desktop.h"
#include "hiding/hide_list.h"
#include "hiding/hide_list_file.h"
#include "platform/text.h"

namespace velmora {
namespace {

bool IsHigh(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLow(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// The rule, one line after the other: an empty line, an "exe:" line and a line longer than
// the title match nothing; an occurrence counts where it does not start inside a pair.
class PlainList {
 public:
  PlainList(std::u16string_view editorText, testing::FakeText& text) : text_(text) {
    for (std::u16string line : SplitHideListLines(editorText)) {
      text.UpperCase(line);
      if (!line.empty() && line.compare(0, 4, u"EXE:") != 0) upperLines_.push_back(line);
    }
  }
  bool Matches(std::u16string_view title) const {
    if (title.empty()) return false;
    std::u16string upperTitle(CutTitle(title));
    text_.UpperCase(upperTitle);
    for (const std::u16string& line : upperLines_) {
      if (line.size() > upperTitle.size()) continue;
      for (std::size_t pos = upperTitle.find(line); pos != std::u16string::npos;
           pos = upperTitle.find(line, pos + 1))
        if (!(pos > 0 && IsLow(upperTitle[pos]) && IsHigh(upperTitle[pos - 1]))) return true;
    }
    return false;
  }

 private:
  testing::FakeText& text_;
  std::vector<std::u16string> upperLines_;
};

// Characters of several scripts in both cases, spaces, and both halves of surrogate pairs
// (U+1F600 and U+1F601 share their first half).
const char16_t kAlphabet[] = {u'a',  u'B',   u'c',   u'A',   u'b',   u'C',  u' ',
                              u'-',  u'1',   0xE9,   0xC9,   0x3B1,  0x391, 0x43F,
                              0x41F, 0x65E5, 0x3000, 0xD83D, 0xDE00, 0xDE01};

class Generator {
 public:
  explicit Generator(unsigned seed) : random_(seed) {}

  std::size_t Below(std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(random_);
  }

  std::u16string Text(std::size_t length) {
    std::u16string s;
    while (s.size() < length) {
      const std::size_t pick = Below(sizeof kAlphabet / sizeof kAlphabet[0]);
      // Mostly whole pairs, sometimes a half alone.
      if (kAlphabet[pick] == 0xD83D && Below(4) != 0) {
        s += u'\xD83D';
        s += Below(2) ? u'\xDE00' : u'\xDE01';
      } else {
        s += kAlphabet[pick];
      }
    }
    return s;
  }

  std::u16string Title() {
    const std::size_t kind = Below(10);
    return Text(kind == 0 ? 240 + Below(40) : Below(40));  // some beyond the 255-unit cut
  }

  // A line: often a piece of a title in other case, else made up, empty, overlong, or a
  // program line.
  std::u16string Line(const std::vector<std::u16string>& titles) {
    const std::size_t kind = Below(20);
    if (kind == 0) return u"";
    if (kind == 1) return Text(256 + Below(50));
    if (kind == 2) return u"exe:" + Piece(titles);
    if (kind == 3) return u"EXE:x";
    if (kind < 10) return Piece(titles);
    return Text(1 + Below(kind < 15 ? 4 : 12));
  }

 private:
  std::u16string Piece(const std::vector<std::u16string>& titles) {
    const std::u16string& t = titles[Below(titles.size())];
    if (t.empty()) return u"q";
    const std::size_t start = Below(t.size());
    std::u16string piece = t.substr(start, 1 + Below(std::min<std::size_t>(t.size() - start, 30)));
    // Other case, so that only a case-blind search finds it.
    for (char16_t& c : piece)
      if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
    return piece;
  }

  std::mt19937 random_;
};

TEST(TitleMatcher, AnswersAsThePlainSearchOverAGeneratedTable) {
  testing::FakeText text;
  Generator generate(20261216);
  std::vector<std::u16string> titles;
  for (int i = 0; i < 400; ++i) titles.push_back(generate.Title());
  titles.push_back(u"");

  std::size_t compared = 0, matched = 0;
  for (const std::size_t lineCount : {1, 2, 5, 30, 300, 3000}) {
    for (int round = 0; round < 4; ++round) {
      std::u16string editorText;
      for (std::size_t k = 0; k < lineCount; ++k) {
        if (k) editorText += u"\r\n";
        editorText += generate.Line(titles);
      }
      if (round % 2) editorText += u"\r\n";  // a final line break adds no line
      const HideList list(editorText, text);
      const PlainList plain(editorText, text);
      for (const std::u16string& title : titles) {
        const bool expected = plain.Matches(title);
        ASSERT_EQ(list.Matches(title), expected)
            << lineCount << " lines, round " << round << ", title of " << title.size() << " units";
        ++compared;
        matched += expected;
      }
    }
  }
  // The table holds both answers in good number, or it proves little.
  EXPECT_GT(matched, compared / 5);
  EXPECT_LT(matched, compared * 4 / 5);
}

// Workers that run the parts one after the other, last part first: the parts must not depend
// on each other or on their order.
class BackwardsWorkers : public HideList::Workers {
 public:
  explicit BackwardsWorkers(std::size_t count) : count_(count) {}
  std::size_t Count() const override { return count_; }
  void RunAll(std::size_t count, Task task, void* context) override {
    runs.push_back(count);
    for (std::size_t k = count; k-- > 0;) task(context, k);
  }
  std::vector<std::size_t> runs;  // the parts of each preparation

 private:
  std::size_t count_;
};

// A code page of one byte a character: Latin-1, but for bytes 0x80 (U+20AC) and 0x9A
// (U+0161); U+0161 and U+00FF upper-case to units above U+00FF.
class OneByteText : public testing::FakeText {
 public:
  std::u16string AnsiByteCharacters() override {
    std::u16string units(256, u'\0');
    for (std::size_t b = 0; b < 256; ++b) units[b] = Character(static_cast<unsigned char>(b));
    return units;
  }
  std::u16string FromAnsi(std::string_view bytes) override {
    std::u16string out;
    for (const char b : bytes) out += Character(static_cast<unsigned char>(b));
    return out;
  }
  void UpperCase(std::u16string& text) override {
    FakeText::UpperCase(text);
    for (char16_t& c : text) c = c == 0x161 ? char16_t{0x160} : c == 0xFF ? char16_t{0x178} : c;
  }

 private:
  static char16_t Character(unsigned char b) {
    return b == 0x80 ? char16_t{0x20AC} : b == 0x9A ? char16_t{0x161} : char16_t{b};
  }
};

// Upper-cases as FakeText does, and, only where both halves stand together, the pairs of
// U+10428..U+1044F to U+10400..U+10427, as a system's mapping of a whole text may.
class PairCaseText : public testing::FakeText {
 public:
  void UpperCase(std::u16string& text) override {
    FakeText::UpperCase(text);
    for (std::size_t i = 0; i + 1 < text.size(); ++i)
      if (text[i] == 0xD801 && text[i + 1] >= 0xDC28 && text[i + 1] <= 0xDC4F) text[i + 1] -= 0x28;
  }
};

// The lines as a file: UTF-16 LE behind its mark, each line ended by CR LF.
std::string Utf16File(const std::vector<std::u16string>& lines) {
  std::string bytes = "\xFF\xFE";
  for (const std::u16string& line : lines)
    for (const char16_t c : line + u"\r\n") {
      bytes += static_cast<char>(c & 0xFF);
      bytes += static_cast<char>(c >> 8);
    }
  return bytes;
}

// A list prepared in parts, each on its own worker, keeps every line of every part, title
// lines and program lines alike, whether its parts are decoded (UTF-16) or read a byte at a
// time (ANSI of one byte a character).
TEST(HideList, PartsPreparedApartKeepEveryLine) {
  // Numbered lines of one width, so that a title holding one line's number matches by that
  // line alone; a program line at the start, amid the lines and at the end.
  const auto number = [](std::size_t k) {
    std::u16string digits = u"L";
    for (std::size_t d = 10000; d > 0; d /= 10) digits += static_cast<char16_t>(u'0' + k / d % 10);
    return digits + u";";
  };
  constexpr std::size_t kNumbers = 6000;
  std::vector<std::u16string> lines = {u"exe:first.exe"};
  std::string ansi = "exe:first.exe\r\n";
  for (std::size_t k = 1; k < kNumbers; k += 2) {  // the even numbers are not listed
    lines.push_back(number(k));
    // Every kind of line end in the ANSI file.
    ansi += Utf16ToUtf8(number(k)) + (k % 3 == 0 ? "\r\n" : k % 3 == 1 ? "\n" : "\r");
    if (k == kNumbers / 2 + 1) {
      lines.push_back(u"exe:middle.exe");
      ansi += "exe:middle.exe\n";
    }
  }
  lines.push_back(u"exe:last.exe");
  ansi += "exe:last.exe";

  testing::FakeText decoded;
  OneByteText oneByte;
  const struct {
    const char* name;
    std::string bytes;
    testing::FakeText& text;
  } files[] = {{"UTF-16", Utf16File(lines), decoded}, {"ANSI", ansi, oneByte}};
  for (const auto& f : files) {
    for (const std::size_t parts : {1, 2, 3, 7}) {
      const HideListFileParts cut = CutHideListFile(f.bytes, parts);
      ASSERT_EQ(cut.Count(), parts);
      BackwardsWorkers workers(parts);
      const HideList list(cut, f.text, workers);
      EXPECT_EQ(workers.runs, std::vector<std::size_t>{parts});
      for (std::size_t k = 0; k < kNumbers; ++k)
        ASSERT_EQ(list.Matches(u"mail " + number(k) + u" - draft"), k % 2 == 1)
            << f.name << ", " << parts << " parts, line " << k;
      for (const std::u16string program :
           {u"C:\\first.exe", u"D:\\Tools\\MIDDLE.EXE", u"last.exe"})
        EXPECT_TRUE(list.Matches(u"window", &program)) << f.name << ", " << parts << " parts";
      const std::u16string other = u"C:\\other.exe";
      EXPECT_FALSE(list.Matches(u"window", &other));
    }
  }
}

// Over the generated table, a list prepared in parts answers as the plain search does.
TEST(HideList, PartsAnswerAsThePlainSearchOverAGeneratedTable) {
  testing::FakeText text;
  Generator generate(20261217);
  std::vector<std::u16string> titles;
  for (int i = 0; i < 300; ++i) titles.push_back(generate.Title());
  std::vector<std::u16string> lines;
  for (int k = 0; k < 12; ++k) lines.push_back(generate.Line(titles));
  std::u16string whole;
  for (const std::u16string& line : lines) whole += line + u"\r\n";
  BackwardsWorkers workers(4);
  const HideList list(CutHideListFile(Utf16File(lines), 4), text, workers);
  const PlainList plain(whole, text);
  std::size_t matched = 0;
  for (const std::u16string& title : titles) {
    const bool expected = plain.Matches(title);
    ASSERT_EQ(list.Matches(title), expected) << "title of " << title.size() << " units";
    matched += expected;
  }
  EXPECT_GT(matched, titles.size() / 5);
  EXPECT_LT(matched, titles.size() * 4 / 5);
}

// A file's list prepared in one part and in three answers every title as the plain search over
// the editor's text does and as the list made from that text does, and names the program;
// returns how many of its answers were yes.
std::size_t ExpectPartsAnswerAsTheEditor(const std::string& file, testing::FakeText& text,
                                         const std::vector<std::u16string>& titles,
                                         const std::u16string& program) {
  const std::u16string editor = DecodeHideListFile(file, text).text;
  const PlainList plain(editor, text);
  const HideList fromEditor(editor, text);
  std::size_t matched = 0;
  for (const std::size_t parts : {1, 3}) {
    BackwardsWorkers workers(parts);
    const HideList list(CutHideListFile(file, parts), text, workers);
    for (const std::u16string& title : titles) {
      EXPECT_EQ(list.Matches(title), plain.Matches(title)) << parts << " parts";
      EXPECT_EQ(list.Matches(title), fromEditor.Matches(title)) << parts << " parts";
      matched += list.Matches(title);
    }
    EXPECT_TRUE(list.Matches(u"window", &program)) << parts << " parts";
  }
  return matched;
}

// An ANSI file of one byte a character, read a byte at a time, holds the lines the editor
// would: CR LF, a lone CR and a lone LF each end one, and each byte is upper-cased as its
// character is, also to a unit above U+00FF.
TEST(HideList, OneByteAnsiPartsHoldTheEditorsLines) {
  OneByteText text;
  const std::string file =
      "mail\r\r\n\xE9t\xE9\rexe: tools.exe \n\x9A\x9Ala\r\n\xFF!\n" + std::string(256, 'q') +
      "\r\n\x80 rate\rEXE:\rlast";
  const std::vector<std::u16string> titles = {
      u"Mail",        u"\xC9T\xC9 2026", u"\x160\x160LA", u"\x178! x",  u"\x20AC RATE",
      u"the LAST",    u"exe:",         u"tools.exe",    u"mai",       std::u16string(255, u'q'),
      u"\xE9t"};
  ExpectPartsAnswerAsTheEditor(file, text, titles, u"C:\\TOOLS.EXE");
  const HideList fromEditor(DecodeHideListFile(file, text).text, text);
  EXPECT_TRUE(fromEditor.Matches(u"\x160\x161LA"));
  EXPECT_FALSE(fromEditor.Matches(u"\xC9T"));
}

// A UTF-8 file, read from its bytes a line at a time, holds the lines the editor would: every
// kind of line end, lines of ASCII, of other characters and of pairs (upper-cased whole by the
// system), bad sequences (also one cut short by a line end), a line too long in bytes but not
// in characters, and one too long in characters.
TEST(HideList, Utf8PartsHoldTheEditorsLines) {
  PairCaseText text;
  const std::string file =
      "\xEF\xBB\xBF" "mail\r\r\n\xC3\xA9t\xC3\xA9\rexe: t\xC3\xB6\xC3\xB6ls.exe \n"
      "\xCE\xB1\xCE\xB2\xCE\xB3\r\nx\xF0\x90\x90\xA8y\n\xE6\x97\xA5\x80\xE2\x82\r\n"
      "bad \xFF\xC0\xAF end\r" +
      [] {
        std::string s;
        for (int i = 0; i < 200; ++i) s += "\xE6\x97\xA5";  // 600 bytes, 200 characters
        return s;
      }() +
      "\n" + [] {
        std::string s;
        for (int i = 0; i < 256; ++i) s += "\xC3\xA9";  // 256 characters
        return s;
      }() +
      "\r\nEXE:\rlast";
  const std::u16string editor = DecodeHideListFile(file, text).text;
  ASSERT_EQ(DecodeHideListFile(file, text).encoding, TextEncoding::kUtf8);
  // Each line as a title, in its own case and upper-cased, and titles that match nothing.
  std::vector<std::u16string> titles = {u"nothing here", u"\xC9T", u"X\xD801\xDC01Y",
                                        std::u16string(255, u'\xE9')};
  for (std::u16string line : SplitHideListLines(editor)) {
    titles.push_back(u"a " + line.substr(0, 200) + u" z");
    text.UpperCase(line);
    titles.push_back(line.substr(0, 250));
  }
  const std::size_t matched =
      ExpectPartsAnswerAsTheEditor(file, text, titles, u"C:\\T\xD6\xD6LS.EXE");
  EXPECT_GT(matched, titles.size() / 2);
  EXPECT_LT(matched, 2 * titles.size());
  // The pair's capital form, which only the whole line's upper-casing gives.
  EXPECT_TRUE(HideList(editor, text).Matches(u"X\xD801\xDC00Y"));
}

// A line holding a surrogate pair is upper-cased as the system does the whole line, also where
// the pair has a case of its own; the table of single units alone would miss it.
TEST(HideList, PairsAreUpperCasedAsTheSystemDoesTheWholeLine) {
  PairCaseText text;
  const std::u16string small = u"\xD801\xDC28x", capital = u"\xD801\xDC00X";
  BackwardsWorkers workers(1);
  const HideList fromEditor(small, text);
  const HideList fromFile(CutHideListFile(Utf16File({small}), 1), text, workers);
  for (const HideList* list : {&fromEditor, &fromFile}) {
    EXPECT_TRUE(list->Matches(u"a " + capital));
    EXPECT_TRUE(list->Matches(u"a " + small));
    EXPECT_FALSE(list->Matches(u"a \xD801\xDC01X"));
  }
}

// Many fragments staged are found as those added one by one, and once finished the matcher
// keeps no more memory for them: nothing of the staging stays.
TEST(TitleMatcher, FragmentsStagedTakeNoMoreMemoryThanOneByOne) {
  std::vector<std::u16string> fragments;
  std::size_t units = 0;
  for (int i = 0; i < 20000; ++i) {
    fragments.push_back(u"F" + std::u16string(1, char16_t(0x100 * (i % 3) + 0x41 + i % 26)) +
                        std::u16string(1, char16_t(0x4E00 + i)));
    units += fragments.back().size();
  }
  fragments.push_back(fragments[7]);  // a second copy
  const std::vector<std::u16string_view> views(fragments.begin(), fragments.end());
  TitleMatcher one, many;
  one.Reserve(views.size(), units);
  many.Reserve(views.size(), units);
  for (const std::u16string_view fragment : views) one.Add(fragment);
  one.Finish();
  for (const std::u16string_view fragment : views) many.Stage(fragment);
  many.Finish();
  EXPECT_EQ(many.Count(), 20000u);
  EXPECT_EQ(many.Count(), one.Count());
  for (std::size_t i = 0; i < fragments.size(); i += 97)
    ASSERT_TRUE(many.FoundIn(u"<" + fragments[i] + u">")) << i;
  EXPECT_FALSE(many.FoundIn(u"F" + std::u16string(1, char16_t(0x4E00 + 30000))));
  // The second copy's units stay in the pool: a few bytes.
  EXPECT_LE(many.MemoryBytes(), one.MemoryBytes() + 16);
}

TEST(TitleMatcher, KeepsEachFragmentOnceAndDropsThoseThatCannotMatch) {
  TitleMatcher m;
  m.Add(u"ABC");
  m.Add(u"ABC");
  m.Add(u"");
  m.Add(std::u16string(256, u'A'));
  m.Add(std::u16string(255, u'A'));
  m.Add(u"\x65E5\x672C");
  EXPECT_EQ(m.Count(), 3u);
  EXPECT_TRUE(m.FoundIn(u"XABCX"));
  EXPECT_TRUE(m.FoundIn(std::u16string(255, u'A')));
  EXPECT_FALSE(m.FoundIn(std::u16string(254, u'A')));
  EXPECT_TRUE(m.FoundIn(u"x\x65E5\x672C"));
  EXPECT_FALSE(m.FoundIn(u"x\x65E5"));
  EXPECT_FALSE(m.FoundIn(u"AB"));
  EXPECT_FALSE(TitleMatcher().FoundIn(u"ABC"));
}

// Many fragments sharing hashes' low bits and lengths still answer exactly: the table grows
// past its first size and every fragment is found again, and none that was not added.
TEST(TitleMatcher, FindsEveryOneOfManyFragmentsAfterGrowing) {
  TitleMatcher m;
  m.Reserve(4, 16);  // far too small: the table must grow
  for (int i = 0; i < 50000; ++i)
    m.Add(u"N" + std::u16string(1, char16_t(u'0' + i % 10)) +
          std::u16string(1, char16_t(0x4E00 + i / 10)));
  EXPECT_EQ(m.Count(), 50000u);
  for (int i = 0; i < 50000; i += 7)
    ASSERT_TRUE(m.FoundIn(u"x N" + std::u16string(1, char16_t(u'0' + i % 10)) +
                          std::u16string(1, char16_t(0x4E00 + i / 10)) + u" y"))
        << i;
  // Characters past the last one added, and a second character never added.
  EXPECT_FALSE(m.FoundIn(u"N0" + std::u16string(1, char16_t(0x4E00 + 5000)) + u"Na\x4E00"));
}

}  // namespace
}  // namespace velmora
