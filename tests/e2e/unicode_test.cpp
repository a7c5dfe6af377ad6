// Text of every script on the real velmora.exe: window titles of other programs read in
// Unicode, matched by hide-list lines typed in any script, and hide-list files in UTF-8 and
// UTF-16 that load, match and save without losing a character, while ANSI files keep their
// bytes.
#include <gtest/gtest.h>

#include <set>

#include "tests/e2e/fixtures.h"
#include "tests/e2e/harness.h"

using namespace e2e;
using namespace velmora;

namespace {

std::string Utf8(const std::wstring& wide) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                    nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), n,
                      nullptr, nullptr);
  return utf8;
}

std::string Utf16Le(const std::wstring& text) {
  std::string bytes = "\xFF\xFE";
  for (wchar_t c : text) {
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>((c >> 8) & 0xFF);
  }
  return bytes;
}

const std::wstring kJapanese = L"\u65E5\u672C\u8A9E\u306E\u30E1\u30FC\u30EB";         // ...mail
const std::wstring kRussian = L"\u041F\u043E\u0447\u0442\u0430 \u2014 \u0432\u0445\u043E\u0434";
const std::wstring kGreek = L"\u0395\u03BB\u03BB\u03B7\u03BD\u03B9\u03BA\u03AC";
const std::wstring kSmile = L"Chat \U0001F600 party";
const std::wstring kGrin = L"Chat \U0001F601";
const std::wstring kQuestions = L"What??? - Mail";
const std::wstring kChinese = L"\u4E2D\u6587\u90AE\u4EF6";

class Unicode : public LaterStartTest {};

// A line typed in any script hides exactly the windows whose titles hold it: no character
// stands in for another, and "???" is three question marks.
TEST_F(Unicode, ALineInAnyScriptHidesExactlyTheWindowsThatHoldIt) {
  const std::vector<std::wstring> titles = {kJapanese, kRussian, kGreek,  kSmile,
                                            kGrin,     kQuestions, kChinese};
  std::vector<std::string> utf8;
  for (const auto& t : titles) utf8.push_back(Utf8(t));
  TargetProcess targets("unicode-targets.exe", utf8);
  const std::vector<HWND> windows = targets.Windows();
  ASSERT_EQ(windows.size(), titles.size());
  auto byTitle = [&](const std::wstring& title) {
    for (HWND w : windows) {
      wchar_t text[256] = {};
      GetWindowTextW(w, text, 256);
      if (title == text) return w;
    }
    return HWND{};
  };
  Velmora app;
  ASSERT_TRUE(app.Start());
  const struct {
    std::wstring line;
    std::set<std::wstring> hidden;
  } cases[] = {
      {L"\u65E5\u672C\u8A9E", {kJapanese}},
      {L"\u043F\u043E\u0447\u0442\u0430", {kRussian}},  // lower case
      {L"\u03B5\u03BB\u03BB\u03B7\u03BD", {kGreek}},    // lower case
      {L"\U0001F600", {kSmile}},
      {L"???", {kQuestions}},
      {L"\u4E2D\u6587\r\nchat \U0001F601", {kChinese, kGrin}},
  };
  for (const auto& c : cases) {
    app.SetTextW(app.Control(kHideListEdit), c.line);
    app.ClickAndWait(kHideButton);
    for (const std::wstring& title : titles) {
      HWND w = byTitle(title);
      const bool hide = c.hidden.count(title) != 0;
      EXPECT_TRUE(WaitFor([&] { return (IsWindowVisible(w) == FALSE) == hide; }))
          << Utf8(c.line) << " and " << Utf8(title);
    }
    app.ClickAndWait(kHideButton);
    for (HWND w : windows) EXPECT_TRUE(WaitFor([&] { return IsWindowVisible(w) != FALSE; }));
  }
}

// A list that the ANSI code page cannot hold is saved as UTF-8 with its mark, and the next
// start reads it back as it was; one that it can hold keeps the bytes older versions wrote.
TEST_F(Unicode, SaveWritesUtf8WhenNeededAndTheNextStartReadsItBack) {
  const std::wstring list = L"\u65E5\u672C\u8A9E\r\nCaf\u00E9 \U0001F600\r\nmail";
  {
    Velmora app;
    ASSERT_TRUE(app.Start());
    app.SetTextW(app.Control(kHideListEdit), list);
    app.ClickAndWait(kSaveButton);
    EXPECT_EQ(ReadFileBytes(ListPath()), "\xEF\xBB\xBF" + Utf8(list));
    app.SetTextW(app.Control(kHideListEdit), L"caf\u00E9\r\nmail\r\n");
    app.ClickAndWait(kSaveButton);
    EXPECT_EQ(ReadFileBytes(ListPath()), "caf\xE9\r\nmail\r\n") << "ANSI, byte for byte";
    app.SetTextW(app.Control(kHideListEdit), list);
    app.ClickAndWait(kSaveButton);
    EXPECT_EQ(app.ErrorBox(), nullptr);
  }
  Velmora next;
  ASSERT_TRUE(next.Start());
  EXPECT_EQ(next.TextW(next.Control(kHideListEdit)), list);
}

// A list another editor saved as UTF-16 loads, matches, and is saved as UTF-16 again.
TEST_F(Unicode, AUtf16ListLoadsMatchesAndSurvivesASave) {
  TargetProcess targets("unicode-targets.exe", {Utf8(kJapanese), Utf8(kChinese)});
  const std::vector<HWND> windows = targets.Windows();
  ASSERT_EQ(windows.size(), 2u);
  const std::string bytes = Utf16Le(L"\u65E5\u672C\u8A9E\r\nmail\r\n");
  WriteFileBytes(ListPath(), bytes);
  Velmora app;
  ASSERT_TRUE(app.Start());
  EXPECT_EQ(app.TextW(app.Control(kHideListEdit)), L"\u65E5\u672C\u8A9E\r\nmail\r\n");
  app.ClickAndWait(kHideButton);
  HWND japanese = nullptr, chinese = nullptr;
  for (HWND w : windows) {
    wchar_t text[256] = {};
    GetWindowTextW(w, text, 256);
    (kJapanese == text ? japanese : chinese) = w;
  }
  EXPECT_TRUE(WaitFor([&] { return !IsWindowVisible(japanese); }));
  EXPECT_TRUE(IsWindowVisible(chinese));
  app.ClickAndWait(kHideButton);
  app.ClickAndWait(kSaveButton);
  EXPECT_EQ(ReadFileBytes(ListPath()), bytes);
}

}  // namespace
