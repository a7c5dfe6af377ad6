/*
 * Checks the UTF-8/UTF-16 conversions and the shortening of quoted text in messages. Tables hold
 * ordinary input and the boundary cases, while single checks cover malformed sequences. The last
 * shortening check decodes its result with the conversion tested first, so a fault there can show
 * up here too.
 */
#include "platform/text.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

TEST(Utf, ConvertsBothWaysAndReplacesWhatIsMalformed) {
  const struct {
    const char* name;
    std::string utf8;
    std::u16string utf16;
  } cases[] = {
      {"empty", "", u""},
      {"ASCII", "Inbox - Mail", u"Inbox - Mail"},
      {"Latin, Cyrillic, CJK", "caf\xC3\xA9 \xD0\x9F\xD1\x80\xD0\xB8 \xE6\x97\xA5\xE6\x9C\xAC",
       u"caf\u00E9 \u041F\u0440\u0438 \u65E5\u672C"},
      {"emoji as a surrogate pair", "\xF0\x9F\x98\x80!", u"\U0001F600!"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Utf8ToUtf16(c.utf8), c.utf16) << c.name;
    EXPECT_EQ(Utf16ToUtf8(c.utf16), c.utf8) << c.name;
  }
  EXPECT_EQ(Utf16ToUtf8(std::u16string(1, u'\xD83D')), "\xEF\xBF\xBD") << "lone surrogate";
  EXPECT_EQ(Utf8ToUtf16("a\xC3"), u"a\uFFFD") << "cut sequence";
  // Both bytes together give a single U+FFFD, as do the three bytes of the encoded surrogate
  // below.
  EXPECT_EQ(Utf8ToUtf16("\xC0\xAF"), u"\uFFFD") << "overlong form";
  EXPECT_EQ(Utf8ToUtf16("\xED\xA0\x80x"), u"\uFFFDx") << "encoded surrogate";
}

TEST(ShortenQuotedParts, CutsTheMiddleOfLongQuotesOnly) {
  const std::string longPath = "C:\\" + std::string(5000, 'a') + "\\hidelist.txt";
  const std::string shortened = ShortenQuotedParts(
      "Cannot create file \"" + longPath + "\". Access is denied", 20);
  // The limit of 20 counts the ellipsis: 10 characters kept in front, 1 for it, 9 behind. The
  // literal is split because the e after \xA6 would otherwise be read as another hex digit.
  EXPECT_EQ(shortened, "Cannot create file \"C:\\aaaaaaa\xE2\x80\xA6" "elist.txt\". Access is denied");

  const struct {
    const char* name;
    std::string in, out;
  } cases[] = {
      {"short quotes stay", "Invalid data type for 'HideKey'", "Invalid data type for 'HideKey'"},
      {"exactly the limit stays", "\"" + std::string(20, 'x') + "\"",
       "\"" + std::string(20, 'x') + "\""},
      {"one over the limit", "\"" + std::string(21, 'x') + "\"",
       "\"" + std::string(10, 'x') + "\xE2\x80\xA6" + std::string(9, 'x') + "\""},
      {"an apostrophe opens nothing", "can't " + std::string(40, 'y') + "'",
       "can't " + std::string(40, 'y') + "'"},
      {"unclosed quote stays", "\"" + std::string(40, 'z'), "\"" + std::string(40, 'z')},
  };
  for (const auto& c : cases) EXPECT_EQ(ShortenQuotedParts(c.in, 20), c.out) << c.name;
  // Multi-byte characters count as one each and are kept whole.
  std::string cyrillic;
  for (int i = 0; i < 30; ++i) cyrillic += "\xD0\x96";
  const std::string cut = ShortenQuotedParts("'" + cyrillic + "'", 20);
  // 20 characters plus the two quotes; counting bytes would give fewer, as each letter takes two.
  EXPECT_EQ(Utf8ToUtf16(cut).size(), 22u);
  // A letter cut between its two bytes would decode to U+FFFD.
  EXPECT_EQ(Utf8ToUtf16(cut).find(u'\uFFFD'), std::u16string::npos);
}

}  // namespace
}  // namespace velmora
