// A hide list of megabytes: in force soon after the start, before the editor holds it, and
// saved whole whatever the editor holds at the moment.
#include <gtest/gtest.h>

#include "platform/contract.h"
#include "tests/e2e/fixtures.h"
#include "tests/e2e/harness.h"

using namespace e2e;
using namespace velmora;

namespace {

class LargeList : public LaterStartTest {
 protected:
  // About `bytes` of distinct made-up names in CR LF lines, with `line` among them halfway
  // and again as the last line, and accented letters of the ANSI code page here and there.
  static std::string MakeList(std::size_t bytes, const std::string& line) {
    std::string list;
    list.reserve(bytes + 64);
    unsigned n = 0;
    bool middleDone = false;
    while (list.size() < bytes) {
      if (!middleDone && list.size() >= bytes / 2) {
        list += line + "\r\n";
        middleDone = true;
      }
      list += "made-up name ";
      list += std::to_string(n * 7919u % 1000003u);
      if (n % 13 == 0) list += " \xe9t\xe9";
      list += "\r\n";
      ++n;
    }
    return list + line;
  }

  // Read with WM_GETTEXT. (GetWindowTextLengthW of another process's editor answers 0 under
  // Wine 8, whatever the editor holds.)
  static bool WholeListInEditor(const Velmora& app, const std::string& list) {
    return app.HideListText() == list;
  }
};

// The hot key hides by a line in the middle of a 5 MB list soon after the start, before the
// editor holds the list.
TEST_F(LargeList, AFiveMegabyteListHidesByItSoonAfterStart) {
  const std::string list = MakeList(5'000'000, "Large List Target");
  WriteFileBytes(ListPath(), list);
  Targets targets({"large list target - window", "Another window"});
  Velmora app;
  const double start = NowMs();
  ASSERT_TRUE(app.Start());
  FocusWindow focus;
  SendKeyCombo({VK_SHIFT}, VK_F12, &app);
  EXPECT_TRUE(WaitFor([&] { return !IsWindowVisible(targets[0]); }, 20000));
  const double hiddenAfter = NowMs() - start;
  EXPECT_TRUE(IsWindowVisible(targets[1]));
  std::printf("hidden %.0f ms after the start\n", hiddenAfter);
  SendKeyCombo({VK_SHIFT}, VK_F12, &app);
  EXPECT_TRUE(WaitFor([&] { return IsWindowVisible(targets[0]) != FALSE; }));
}

// Save right after the start, before the editor holds the list, then while the options window
// fills it, then once it is full: every time the file is the whole list, byte for byte. Once
// full, the editor is the hide list again: editable, and an edit is in force.
TEST_F(LargeList, ASaveRightAfterStartWritesTheWholeListByteForByte) {
  const std::string list = MakeList(1'500'000, "Save target");
  Targets targets({"save target", "Another window"});
  WriteFileBytes(ListPath(), list);
  Velmora app;
  ASSERT_TRUE(app.Start());
  WriteFileBytes(ListPath(), "");  // so that only a save can bring the list back
  app.ClickAndWait(kSaveButton);
  EXPECT_TRUE(ReadFileBytes(ListPath()) == list) << "saved before the options window was shown";

  FocusWindow focus;
  SendKeyCombo({VK_SHIFT}, VK_F11, &app);
  ASSERT_TRUE(WaitFor([&] { return IsWindowVisible(app.Options()) != FALSE; }));
  WriteFileBytes(ListPath(), "");
  app.ClickAndWait(kSaveButton);
  EXPECT_TRUE(ReadFileBytes(ListPath()) == list) << "saved while the editor was being filled";

  ASSERT_TRUE(WaitFor([&] { return WholeListInEditor(app, list); }, 240000));
  WriteFileBytes(ListPath(), "");
  app.ClickAndWait(kSaveButton);
  EXPECT_TRUE(ReadFileBytes(ListPath()) == list) << "saved from the filled editor";

  EXPECT_FALSE(GetWindowLongW(app.Control(kHideListEdit), GWL_STYLE) & ES_READONLY);
  app.SetText(app.Control(kHideListEdit), "another");
  SendKeyCombo({VK_SHIFT}, VK_F12, &app);
  EXPECT_TRUE(WaitFor([&] { return !IsWindowVisible(targets[1]); }));
  EXPECT_TRUE(IsWindowVisible(targets[0]));
  SendKeyCombo({VK_SHIFT}, VK_F12, &app);
  EXPECT_TRUE(WaitFor([&] { return IsWindowVisible(targets[1]) != FALSE; }));
}

}  // namespace
