// Start-up, single instance, hiding and restoring, the hide-list file, and ending the
// program, on the real velmora.exe.
#include <gtest/gtest.h>

#include <atomic>

#include "tests/e2e/fixtures.h"
#include "platform/contract.h"
#include "tests/e2e/harness.h"

using namespace e2e;
using namespace velmora;

namespace {

class Hiding : public LaterStartTest {};

TEST_F(Hiding, SecondStartRaisesTheRunningInstanceAndExitsWithZero) {
  Velmora first;
  ASSERT_TRUE(first.Start());
  HWND options = first.Options();
  EXPECT_FALSE(IsWindowVisible(options));  // a later start ends with the window hidden
  EXPECT_FALSE(IsWindowVisible(first.AppWindow()));

  Velmora second;
  ASSERT_TRUE(second.Start(SW_SHOWNORMAL, /*waitForTitle=*/false));
  DWORD code = 99;
  ASSERT_TRUE(second.WaitForExit(&code));
  EXPECT_EQ(code, 0u);
  EXPECT_TRUE(WaitFor([&] { return IsWindowVisible(options) != FALSE; }));
  // Shown from outside: no taskbar button.
  EXPECT_FALSE(IsWindowVisible(first.AppWindow()));

  // A second start while the window is shown only brings it forward.
  Velmora third;
  ASSERT_TRUE(third.Start(SW_SHOWNORMAL, false));
  ASSERT_TRUE(third.WaitForExit(&code));
  EXPECT_EQ(code, 0u);
  EXPECT_TRUE(IsWindowVisible(options));
  EXPECT_TRUE(first.Exit(&code));
  EXPECT_EQ(code, 0u);
}

// Counts how often the window the user types into loses the activation or the focus.
std::atomic<int> focusLosses{0};
WNDPROC focusProc = nullptr;
LRESULT CALLBACK CountFocusLosses(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if ((message == WM_ACTIVATE && LOWORD(wParam) == WA_INACTIVE) || message == WM_KILLFOCUS)
    ++focusLosses;
  return CallWindowProcA(focusProc, hwnd, message, wParam, lParam);
}

// A later start shows no window, so it takes no focus, not even for a moment: keys typed while
// it starts go on to the window the user types into.
TEST_F(Hiding, ALaterStartLeavesTheForegroundWindowInTheForeground) {
  FocusWindow focus;
  ASSERT_EQ(GetForegroundWindow(), focus.Hwnd());
  focusLosses = 0;
  focusProc = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(
      focus.Hwnd(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(CountFocusLosses)));
  Velmora app;
  ASSERT_TRUE(app.Start());
  app.Sync();
  Settle(500);
  EXPECT_EQ(focusLosses, 0);
  EXPECT_EQ(GetForegroundWindow(), focus.Hwnd());
  SetWindowLongPtrA(focus.Hwnd(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(focusProc));
}

TEST_F(Hiding, HideButtonHidesExactlyTheMatchingWindowsAndShowsThemAgain) {
  Targets targets({"Inbox - Mail", "Notepad", "mail server", "Calculator"});
  Targets invisible({"Hidden mail"}, /*visible=*/false);
  Velmora app;
  ASSERT_TRUE(app.Start());
  app.SetText(app.Control(kHideListEdit), "MAIL\r\n\r\ncalc");
  app.ClickAndWait(kHideButton);

  EXPECT_TRUE(WaitFor([&] {
    return !IsWindowVisible(targets[0]) && !IsWindowVisible(targets[2]) &&
           !IsWindowVisible(targets[3]);
  }));
  EXPECT_TRUE(IsWindowVisible(targets[1]));
  EXPECT_FALSE(IsWindowVisible(invisible[0]));
  EXPECT_EQ(app.Text(app.Control(kHideButton)), "UnHide");

  // Editing the list while hidden does not change what the restore shows.
  app.SetText(app.Control(kHideListEdit), "Notepad");
  app.ClickAndWait(kHideButton);
  EXPECT_TRUE(WaitFor([&] {
    return IsWindowVisible(targets[0]) && IsWindowVisible(targets[2]) &&
           IsWindowVisible(targets[3]);
  }));
  EXPECT_TRUE(IsWindowVisible(targets[1]));
  EXPECT_FALSE(IsWindowVisible(invisible[0]));
  EXPECT_EQ(app.Text(app.Control(kHideButton)), "Hide");
}

TEST_F(Hiding, EmptyHideListStillEntersTheHiddenState) {
  Targets targets({"Notepad"});
  Velmora app;
  ASSERT_TRUE(app.Start());
  app.ClickAndWait(kHideButton);
  EXPECT_EQ(app.Text(app.Control(kHideButton)), "UnHide");
  EXPECT_TRUE(IsWindowVisible(targets[0]));
  app.ClickAndWait(kHideButton);
  EXPECT_EQ(app.Text(app.Control(kHideButton)), "Hide");
}

TEST_F(Hiding, HideListFileLoadsWithEveryLineEndAndSavesExactlyTheEditorText) {
  WriteFileBytes(ListPath(), std::string("alpha\nbeta\rgamma\r\ndelta\n\rend\0tail", 33));
  Velmora app;
  ASSERT_TRUE(app.Start());
  EXPECT_EQ(app.HideListText(), "alpha\r\nbeta\r\ngamma\r\ndelta\r\n\r\nend");

  struct Case {
    std::string editor;
  } cases[] = {{"one\r\ntwo"}, {"one\r\ntwo\r\n"}, {""}, {"  spaced  \r\n\r\n\xe9t\xe9"}};
  for (const Case& c : cases) {
    app.SetText(app.Control(kHideListEdit), c.editor);
    app.ClickAndWait(kSaveButton);
    EXPECT_EQ(ReadFileBytes(ListPath()), c.editor);
  }
  EXPECT_EQ(app.ErrorBox(), nullptr);
}

TEST_F(Hiding, MissingOrLockedHideListFileShowsNoMessage) {
  {
    Velmora app;  // no file at all
    ASSERT_TRUE(app.Start());
    EXPECT_EQ(app.HideListText(), "");
    Settle(300);
    EXPECT_EQ(app.ErrorBox(), nullptr);
  }
  WriteFileBytes(ListPath(), "locked line");
  HANDLE lock = CreateFileA(ListPath().c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(lock, INVALID_HANDLE_VALUE);
  Velmora app;
  ASSERT_TRUE(app.Start());
  EXPECT_EQ(app.HideListText(), "");
  Settle(300);
  EXPECT_EQ(app.ErrorBox(), nullptr);
  CloseHandle(lock);
}

TEST_F(Hiding, FailedSaveShowsTheMessageAndLeavesTheOldFileWhole) {
  WriteFileBytes(ListPath(), "old line\r\n");
  Velmora app;
  ASSERT_TRUE(app.Start());
  app.SetText(app.Control(kHideListEdit), "new text");

  // Another program holds the file open without sharing: the replacement fails.
  HANDLE lock = CreateFileA(ListPath().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0,
                            nullptr);
  ASSERT_NE(lock, INVALID_HANDLE_VALUE);
  app.Click(kSaveButton);
  HWND box = nullptr;
  ASSERT_TRUE(WaitFor([&] { return (box = app.ErrorBox()) != nullptr; }));
  const std::string text = app.ErrorBoxText(box);
  EXPECT_EQ(text.rfind("Cannot create file \"" + ListPath() + "\". ", 0), 0u) << text;
  EXPECT_EQ(text.back(), '.');
  char caption[64] = {};
  GetWindowTextA(box, caption, sizeof caption);
  EXPECT_STREQ(caption, kProgramTitleText);
  app.Dismiss(box);
  CloseHandle(lock);
  EXPECT_EQ(ReadFileBytes(ListPath()), "old line\r\n");
  EXPECT_EQ(app.HideListText(), "new text");
}

TEST_F(Hiding, SaveIntoAMissingFolderReportsTheFullPath) {
  const std::string missing = folder + "\\no such folder";
  SetString(kSettingsKey, "Path", missing);
  Velmora app;
  ASSERT_TRUE(app.Start());
  app.SetText(app.Control(kHideListEdit), "x");
  const std::string text = app.ClickForError(kSaveButton);
  EXPECT_EQ(text.rfind("Cannot create file \"" + missing + "\\hidelist.txt\". ", 0), 0u) << text;
}

// Without "Path" the list lives beside the program, and a message about it names the file by
// its full, drive-qualified path.
TEST_F(Hiding, WithoutPathTheListLivesBesideTheProgramAndItsErrorsNameTheFullPath) {
  DeleteSettings();
  SetDword("HideIcon", 0);  // a later start, without "Path"
  const std::string beside = VelmoraPath().substr(0, VelmoraPath().find_last_of('\\')) +
                             "\\hidelist.txt";
  DeleteFileA(beside.c_str());
  {
    Velmora app;
    ASSERT_TRUE(app.Start());
    app.SetText(app.Control(kHideListEdit), "beside\r\n");
    app.ClickAndWait(kSaveButton);
    EXPECT_EQ(ReadFileBytes(beside), "beside\r\n");

    HANDLE lock = CreateFileA(beside.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(lock, INVALID_HANDLE_VALUE);
    const std::string text = app.ClickForError(kSaveButton);
    ASSERT_EQ(beside[1], ':');
    EXPECT_EQ(text.rfind("Cannot create file \"" + beside + "\". ", 0), 0u) << text;
    CloseHandle(lock);
    EXPECT_EQ(ReadFileBytes(beside), "beside\r\n");
  }
  Velmora next;
  ASSERT_TRUE(next.Start());
  EXPECT_EQ(next.HideListText(), "beside\r\n");
  ASSERT_TRUE(next.Exit());
  DeleteFileA(beside.c_str());
}

// A message that quotes a very long path keeps its beginning and end and fits the screen.
TEST_F(Hiding, AVeryLongPathIsShortenedInTheMessage) {
  const std::string longFolder = folder + "\\" + std::string(5000, 'p');
  SetString(kSettingsKey, "Path", longFolder);
  Velmora app;
  ASSERT_TRUE(app.Start());
  app.SetText(app.Control(kHideListEdit), "x");
  const std::string text = app.ClickForError(kSaveButton);
  EXPECT_EQ(text.rfind("Cannot create file \"" + folder, 0), 0u) << text;
  EXPECT_NE(text.find("hidelist.txt\". "), std::string::npos) << text;
  EXPECT_LT(text.size(), 500u);
}

TEST_F(Hiding, HungMatchingWindowDoesNotBlockTheToggle) {
  Targets hung({"Hung mail"});
  Targets normal({"Normal mail"});
  Velmora app;
  ASSERT_TRUE(app.Start());
  app.SetText(app.Control(kHideListEdit), "mail");
  hung.Hang();

  const ULONGLONG start = GetTickCount64();
  app.ClickAndWait(kHideButton);
  EXPECT_TRUE(WaitFor([&] { return !IsWindowVisible(normal[0]); }, 3000));
  app.ClickAndWait(kHideButton);
  EXPECT_TRUE(WaitFor([&] { return IsWindowVisible(normal[0]) != FALSE; }, 3000));
  // Both toggles were answered while the other program stayed hung.
  EXPECT_LT(GetTickCount64() - start, 4000u);
  EXPECT_EQ(app.Text(app.Control(kHideButton)), "Hide");

  // Once it answers again, the hung window ends up shown, as it was recorded.
  hung.Release();
  EXPECT_TRUE(WaitFor([&] { return IsWindowVisible(hung[0]) != FALSE; }));
}

TEST_F(Hiding, EndingTheProgramShowsHiddenWindowsAndExitsWithZero) {
  for (int way = 0; way < 2; ++way) {
    Targets targets({"Secret mail"});
    Velmora app;
    ASSERT_TRUE(app.Start());
    app.SetText(app.Control(kHideListEdit), "mail");
    app.ClickAndWait(kHideButton);
    ASSERT_TRUE(WaitFor([&] { return !IsWindowVisible(targets[0]); }));
    DWORD code = 99;
    if (way == 0) {
      ASSERT_TRUE(app.Exit(&code));  // WM_CLOSE to the controller, as Exit does
    } else {
      // Close from the taskbar button's window menu.
      PostMessageA(app.AppWindow(), WM_SYSCOMMAND, SC_CLOSE, 0);
      ASSERT_TRUE(app.WaitForExit(&code));
    }
    EXPECT_EQ(code, 0u);
    EXPECT_TRUE(WaitFor([&] { return IsWindowVisible(targets[0]) != FALSE; })) << way;
  }
}

TEST_F(Hiding, ClosingTheOptionsWindowOnlyHidesIt) {
  Velmora app;
  ASSERT_TRUE(app.Start());
  HWND options = app.Options();
  ShowWindow(options, SW_SHOWNA);
  PostMessageA(options, WM_CLOSE, 0, 0);
  EXPECT_TRUE(WaitFor([&] { return !IsWindowVisible(options); }));
  Settle(200);
  EXPECT_TRUE(IsWindow(options));
  EXPECT_EQ(WaitForSingleObject(app.Process(), 0), static_cast<DWORD>(WAIT_TIMEOUT));
}

}  // namespace
