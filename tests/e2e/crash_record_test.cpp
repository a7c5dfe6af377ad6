// The record of hidden windows: windows hidden by a program that was killed are shown again
// at its next start, and only those.
#include <gtest/gtest.h>

#include "hiding/hidden_record.h"
#include "hiding/win32/record_file.h"
#include "platform/win32/desktop_win32.h"  // FromHwnd
#include "tests/e2e/fixtures.h"
#include "tests/e2e/harness.h"

using namespace e2e;
using namespace velmora;

namespace {

class CrashRecord : public LaterStartTest {
 protected:
  void SetUp() override {
    LaterStartTest::SetUp();
    record.Remove();
  }
  void TearDown() override {
    LaterStartTest::TearDown();
    RemoveDirectoryW(record.RecordPath().c_str());
    record.Remove();
  }
  bool RecordExists() const {
    return GetFileAttributesW(record.RecordPath().c_str()) != INVALID_FILE_ATTRIBUTES;
  }
  HiddenRecordFile record;
};

TEST_F(CrashRecord, WindowsHiddenByAKilledProgramAreShownAtTheNextStart) {
  Targets targets({"Draft - Mail", "Mail 2", "Notes"});
  WriteFileBytes(ListPath(), "mail");
  {
    Velmora app;
    ASSERT_TRUE(app.Start());
    app.ClickAndWait(kHideButton);
    ASSERT_TRUE(WaitFor([&] { return !IsWindowVisible(targets[0]) && !IsWindowVisible(targets[1]); }));
    EXPECT_TRUE(RecordExists());
    app.Kill();  // no shutdown steps run
  }
  Settle(300);
  EXPECT_FALSE(IsWindowVisible(targets[0]));
  // Hidden by its own program, not by Velmora: the next start must leave it hidden.
  ShowWindow(targets[2], SW_HIDE);

  Velmora next;
  ASSERT_TRUE(next.Start());
  EXPECT_TRUE(WaitFor([&] { return IsWindowVisible(targets[0]) && IsWindowVisible(targets[1]); }));
  EXPECT_FALSE(IsWindowVisible(targets[2]));  // not hidden by the program: left alone
  EXPECT_FALSE(RecordExists());
  EXPECT_EQ(next.ErrorBox(), nullptr);
  ShowWindow(targets[2], SW_SHOWNA);

  // The new instance behaves as after any start: hidden options window, working hot key.
  EXPECT_FALSE(IsWindowVisible(next.Options()));
  EXPECT_EQ(next.Text(next.Control(kHideButton)), "Hide");
  FocusWindow focus;
  SendKeyCombo({VK_SHIFT}, VK_F12, &next);
  EXPECT_TRUE(WaitFor([&] { return !IsWindowVisible(targets[0]); }));
  SendKeyCombo({VK_SHIFT}, VK_F12, &next);
  EXPECT_TRUE(WaitFor([&] { return IsWindowVisible(targets[0]) != FALSE; }));
  EXPECT_FALSE(RecordExists());  // a restore removes it
}

// The user logs off during a hide: the system ends the program once it has answered the end
// of the session, so the hidden windows come back before that, and no record is left.
TEST_F(CrashRecord, TheEndOfTheSessionDuringAHideShowsTheWindowsAndLeavesNoRecord) {
  Targets targets({"Draft - Mail"});
  WriteFileBytes(ListPath(), "mail");
  Velmora app;
  ASSERT_TRUE(app.Start());
  app.ClickAndWait(kHideButton);
  ASSERT_TRUE(WaitFor([&] { return !IsWindowVisible(targets[0]); }));
  ASSERT_TRUE(RecordExists());
  HWND controller = app.Controller();
  DWORD_PTR answer = 0;
  ASSERT_TRUE(SendMessageTimeoutW(controller, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_BLOCK,
                                  10000, &answer));
  EXPECT_EQ(answer, static_cast<DWORD_PTR>(TRUE));
  ASSERT_TRUE(SendMessageTimeoutW(controller, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_BLOCK,
                                  10000, &answer));
  // The record went by the time the answer came back; the shows were sent on their way.
  EXPECT_FALSE(RecordExists());
  EXPECT_TRUE(WaitFor([&] { return IsWindowVisible(targets[0]) != FALSE; }));
  DWORD code = 1;
  EXPECT_TRUE(app.WaitForExit(&code));
  EXPECT_EQ(code, 0u);
}

TEST_F(CrashRecord, ASecondStartThatRaisesTheRunningInstanceLeavesTheRecordAlone) {
  Targets targets({"Mail"});
  WriteFileBytes(ListPath(), "mail");
  Velmora app;
  ASSERT_TRUE(app.Start());
  app.ClickAndWait(kHideButton);
  ASSERT_TRUE(WaitFor([&] { return !IsWindowVisible(targets[0]); }));
  const auto before = record.Read();
  ASSERT_TRUE(before.has_value());
  Velmora second;
  ASSERT_TRUE(second.Start(SW_SHOWNORMAL, false));
  ASSERT_TRUE(second.WaitForExit(nullptr));
  EXPECT_EQ(record.Read(), before);
  EXPECT_FALSE(IsWindowVisible(targets[0]));
}

TEST_F(CrashRecord, OnlyWindowsOfTheSameProcessInstanceAreShown) {
  // A record left by an earlier run: the window's process id is the same, but the record
  // says the process started at another time, as when a process id is reused.
  Targets targets({"Reused", "Genuine"});
  ShowWindow(targets[0], SW_HIDE);
  ShowWindow(targets[1], SW_HIDE);
  Win32ProcessIdentity processes;
  const std::uint32_t self = GetCurrentProcessId();  // the targets' process
  HiddenRecord leftover = MakeHiddenRecord({FromHwnd(targets[0]), FromHwnd(targets[1])},
                                           {self, self}, CurrentBootId(), processes);
  ASSERT_EQ(leftover.windows.size(), 2u);
  leftover.windows[0].processCreationTime -= 10'000'000;  // one second earlier
  ASSERT_TRUE(record.Write(EncodeHiddenRecord(leftover)));

  Velmora app;
  ASSERT_TRUE(app.Start());
  EXPECT_TRUE(WaitFor([&] { return IsWindowVisible(targets[1]) != FALSE; }));
  Settle(300);
  EXPECT_FALSE(IsWindowVisible(targets[0]));
  EXPECT_FALSE(RecordExists());
}

TEST_F(CrashRecord, ADamagedRecordIsRemovedWithoutAMessage) {
  Targets targets({"Kept hidden"});
  ShowWindow(targets[0], SW_HIDE);
  Win32ProcessIdentity processes;
  std::string bytes = EncodeHiddenRecord(MakeHiddenRecord(
      {FromHwnd(targets[0])}, {GetCurrentProcessId()}, CurrentBootId(), processes));
  bytes.resize(bytes.size() - 3);  // truncated
  ASSERT_TRUE(record.Write(bytes));
  Velmora app;
  ASSERT_TRUE(app.Start());
  Settle(300);
  EXPECT_FALSE(IsWindowVisible(targets[0]));
  EXPECT_FALSE(RecordExists());
  EXPECT_EQ(app.ErrorBox(), nullptr);
}

// A kill while a large hide is under way: the hides already queued land after the next
// start has looked, and the restore must still win, for every window.
TEST_F(CrashRecord, AKillDuringALargeHideLeavesNoWindowHiddenAfterTheRestart) {
  std::vector<std::string> titles;
  for (int i = 0; i < 300; ++i) titles.push_back("Bulk mail " + std::to_string(i));
  Targets targets(titles);
  WriteFileBytes(ListPath(), "bulk mail");
  auto allVisible = [&] {
    for (std::size_t i = 0; i < targets.size(); ++i)
      if (!IsWindowVisible(targets[i])) return false;
    return true;
  };
  for (int delayMs : {0, 5, 20, 60}) {
    SCOPED_TRACE("killed " + std::to_string(delayMs) + " ms after the record was written");
    ASSERT_TRUE(allVisible());
    {
      Velmora app;
      ASSERT_TRUE(app.Start());
      app.Click(kHideButton);
      // The record is written before the first window is hidden: a tight poll catches it.
      const ULONGLONG end = GetTickCount64() + 10000;
      while (!RecordExists() && GetTickCount64() < end) Sleep(1);
      ASSERT_TRUE(RecordExists());
      if (delayMs) Sleep(delayMs);
      app.Kill();
    }
    Velmora next;
    ASSERT_TRUE(next.Start());
    EXPECT_TRUE(WaitFor(allVisible));
    Settle(500);  // any hide still queued has landed by now
    EXPECT_TRUE(allVisible());
    ASSERT_TRUE(next.Exit());
    for (std::size_t i = 0; i < targets.size(); ++i) ShowWindow(targets[i], SW_SHOWNA);
  }
}

// Something that is not a file in the record's place: the user is told once, and the record
// goes under its second name, so that a kill and a restart still bring the windows back.
TEST_F(CrashRecord, AFolderInTheRecordsPlaceIsToldAndTheWindowsStillComeBack) {
  CreateDirectoryW(record.Folder().c_str(), nullptr);
  ASSERT_TRUE(CreateDirectoryW(record.RecordPath().c_str(), nullptr));
  Targets targets({"Mail"});
  WriteFileBytes(ListPath(), "mail");
  {
    Velmora app;
    ASSERT_TRUE(app.Start());
    app.Click(kHideButton);
    EXPECT_TRUE(WaitFor([&] { return !IsWindowVisible(targets[0]); }));
    HWND box = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (box = app.ErrorBox()) != nullptr; }));
    const std::string text = app.ErrorBoxText(box);
    const std::wstring wide = record.RecordPath();
    const std::string path(wide.begin(), wide.end());
    EXPECT_EQ(text.rfind("Cannot create file \"" + path + "\". ", 0), 0u) << text;
    app.Dismiss(box);
    ASSERT_TRUE(WaitFor([&] { return app.ErrorBox() == nullptr; }));
    // Told once per run.
    app.ClickAndWait(kHideButton);
    ASSERT_TRUE(WaitFor([&] { return IsWindowVisible(targets[0]) != FALSE; }));
    app.ClickAndWait(kHideButton);
    ASSERT_TRUE(WaitFor([&] { return !IsWindowVisible(targets[0]); }));
    Settle(300);
    app.Sync();
    EXPECT_EQ(app.ErrorBox(), nullptr);
    app.Kill();
  }
  Velmora next;
  ASSERT_TRUE(next.Start());
  EXPECT_TRUE(WaitFor([&] { return IsWindowVisible(targets[0]) != FALSE; }));
  ASSERT_TRUE(next.Exit());
  RemoveDirectoryW(record.RecordPath().c_str());
}

}  // namespace
