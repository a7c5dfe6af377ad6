// Global hot keys through the keyboard hook, and the tray icon with its menu, on the real
// velmora.exe. Keys are injected with SendInput while a window of this process has the
// focus, as a user typing into another program would.
#include <gtest/gtest.h>

#include "tests/e2e/fixtures.h"
#include "tests/e2e/harness.h"

#include <shellapi.h>

using namespace e2e;
using namespace velmora;

namespace {

class HotKeysAndTray : public LaterStartTest {
 protected:
  bool StartWithList(Velmora& app, const std::string& list) {
    WriteFileBytes(ListPath(), list);
    return app.Start();
  }
};

// The notification-area icons that Wine shows for a window (it has no taskbar of its own
// here, so each icon is a small window of a system-tray window).
BOOL CALLBACK CountTrayIcons(HWND child, LPARAM count) {
  char cls[64] = {};
  GetClassNameA(child, cls, sizeof cls);
  if (std::string(cls) == "__winex11_tray_icon") ++*reinterpret_cast<int*>(count);
  return TRUE;
}

BOOL CALLBACK CountTrayIconsOf(HWND top, LPARAM count) {
  EnumChildWindows(top, CountTrayIcons, count);
  return TRUE;
}

int TrayIconCount() {
  int count = 0;
  EnumWindows(CountTrayIconsOf, reinterpret_cast<LPARAM>(&count));
  return count;
}

struct MenuSearch {
  DWORD pid;
  HWND found;
};

BOOL CALLBACK FindMenuOf(HWND w, LPARAM data) {
  auto* search = reinterpret_cast<MenuSearch*>(data);
  char cls[16] = {};
  GetClassNameA(w, cls, sizeof cls);
  DWORD owner = 0;
  GetWindowThreadProcessId(w, &owner);
  if (std::string(cls) == "#32768" && IsWindowVisible(w) && owner == search->pid) {
    search->found = w;
    return FALSE;
  }
  return TRUE;
}

HWND FindPopupMenu(DWORD pid) {
  MenuSearch search{pid, nullptr};
  EnumWindows(FindMenuOf, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

TEST_F(HotKeysAndTray, ShiftF12HidesAndShowsTheMatchingWindowsFromAnyProgram) {
  Targets targets({"Report - Mail", "Editor"});
  Velmora app;
  ASSERT_TRUE(StartWithList(app, "mail"));
  FocusWindow focus;

  SendKeyCombo({VK_SHIFT}, VK_F12, &app);
  EXPECT_TRUE(WaitFor([&] { return !IsWindowVisible(targets[0]); }));
  EXPECT_TRUE(IsWindowVisible(targets[1]));
  app.Sync();
  EXPECT_EQ(app.Text(app.Control(kHideButton)), "UnHide");

  SendKeyCombo({VK_SHIFT}, VK_F12, &app);
  EXPECT_TRUE(WaitFor([&] { return IsWindowVisible(targets[0]) != FALSE; }));

  // Modifiers that are not required are ignored.
  SendKeyCombo({VK_CONTROL, VK_SHIFT}, VK_F12, &app);
  EXPECT_TRUE(WaitFor([&] { return !IsWindowVisible(targets[0]); }));
  SendKeyCombo({VK_CONTROL, VK_SHIFT}, VK_F12, &app);
  EXPECT_TRUE(WaitFor([&] { return IsWindowVisible(targets[0]) != FALSE; }));

  // Plain F12 does nothing.
  SendKeyCombo({}, VK_F12, &app);
  Settle(500);
  app.Sync();
  EXPECT_TRUE(IsWindowVisible(targets[0]));
  EXPECT_EQ(app.Text(app.Control(kHideButton)), "Hide");
}

TEST_F(HotKeysAndTray, ShiftF11ShowsTheHiddenOptionsWindowWithItsTaskbarButton) {
  Velmora app;
  ASSERT_TRUE(app.Start());
  ASSERT_FALSE(IsWindowVisible(app.Options()));
  FocusWindow focus;
  SendKeyCombo({VK_SHIFT}, VK_F11, &app);
  EXPECT_TRUE(WaitFor([&] { return IsWindowVisible(app.Options()) != FALSE; }));
  EXPECT_TRUE(IsWindowVisible(app.AppWindow()));
  // Its close box hides both again.
  PostMessageA(app.Options(), WM_CLOSE, 0, 0);
  EXPECT_TRUE(WaitFor([&] { return !IsWindowVisible(app.Options()); }));
  EXPECT_FALSE(IsWindowVisible(app.AppWindow()));
}

TEST_F(HotKeysAndTray, KeyPressedInTheHideKeyFieldBecomesTheHotKeyAtOnce) {
  Targets targets({"Diary"});
  Velmora app;
  ASSERT_TRUE(StartWithList(app, "diary"));
  ASSERT_TRUE(OpenOptionsAndClick(app, kHideKeyField));

  // Keys without a name leave the field alone.
  SendKeyCombo({VK_SHIFT}, VK_SPACE, &app);
  SendKeyCombo({}, VK_NUMPAD5, &app);
  app.Sync();
  EXPECT_EQ(app.Text(app.Control(kHideKeyField)), "Shift + F12");

  // Alt is read from the key message. (A hot key that needs Alt cannot fire here: this
  // system does not report Alt in low-level keyboard events, so that path is covered by
  // the unit tests of the hook's decision.)
  SendKeyCombo({VK_MENU}, '5', &app);
  EXPECT_TRUE(WaitFor([&] { return app.Text(app.Control(kHideKeyField)) == "Alt + 5"; }));

  SendKeyCombo({VK_CONTROL}, '5', &app);
  EXPECT_TRUE(WaitFor([&] { return app.Text(app.Control(kHideKeyField)) == "Ctrl + 5"; }));

  FocusWindow focus;
  SendKeyCombo({VK_CONTROL}, '5', &app);
  EXPECT_TRUE(WaitFor([&] { return !IsWindowVisible(targets[0]); }));
  SendKeyCombo({VK_SHIFT}, VK_F12, &app);  // the old key no longer toggles
  Settle(500);
  EXPECT_FALSE(IsWindowVisible(targets[0]));
  SendKeyCombo({VK_CONTROL}, '5', &app);
  EXPECT_TRUE(WaitFor([&] { return IsWindowVisible(targets[0]) != FALSE; }));
}

TEST_F(HotKeysAndTray, TrayLeftButtonReleaseTogglesAndOtherMessagesDoNothing) {
  Targets targets({"Chat window"});
  Velmora app;
  ASSERT_TRUE(StartWithList(app, "chat"));
  HWND options = app.Options();
  for (LPARAM nothing : {WM_LBUTTONDOWN, WM_LBUTTONDBLCLK, WM_MOUSEMOVE, WM_MBUTTONUP}) {
    PostMessageA(options, kTrayCallbackMessage, 1, nothing);
  }
  app.Sync();
  EXPECT_TRUE(IsWindowVisible(targets[0]));
  EXPECT_EQ(app.Text(app.Control(kHideButton)), "Hide");

  PostMessageA(options, kTrayCallbackMessage, 1, WM_LBUTTONUP);
  EXPECT_TRUE(WaitFor([&] { return !IsWindowVisible(targets[0]); }));
  PostMessageA(options, kTrayCallbackMessage, 1, WM_LBUTTONUP);
  EXPECT_TRUE(WaitFor([&] { return IsWindowVisible(targets[0]) != FALSE; }));
}

TEST_F(HotKeysAndTray, RightClickOpensTheMenuAndExitEndsTheProgramShowingHiddenWindows) {
  Targets targets({"Bank statement"});
  Velmora app;
  ASSERT_TRUE(StartWithList(app, "bank"));
  HWND options = app.Options();
  PostMessageA(options, kTrayCallbackMessage, 1, WM_LBUTTONUP);
  ASSERT_TRUE(WaitFor([&] { return !IsWindowVisible(targets[0]); }));

  MouseMoveTo(400, 300);
  Settle(100);
  PostMessageA(options, kTrayCallbackMessage, 1, WM_RBUTTONUP);
  HWND menu = nullptr;
  ASSERT_TRUE(WaitFor([&] { return (menu = FindPopupMenu(app.Pid())) != nullptr; }));
  RECT r{};
  GetWindowRect(menu, &r);
  EXPECT_EQ(r.left, 400 - 90);
  EXPECT_EQ(r.top, 300);

  // Its captions are checked in-process (menus cannot be read across processes here);
  // this checks what the items do. The first item toggles: it restores the windows.
  SendKeyCombo({}, VK_DOWN, &app);
  SendKeyCombo({}, VK_RETURN, &app);
  EXPECT_TRUE(WaitFor([&] { return IsWindowVisible(targets[0]) != FALSE; }));
  PostMessageA(options, kTrayCallbackMessage, 1, WM_LBUTTONUP);
  ASSERT_TRUE(WaitFor([&] { return !IsWindowVisible(targets[0]); }));

  PostMessageA(options, kTrayCallbackMessage, 1, WM_RBUTTONUP);
  ASSERT_TRUE(WaitFor([&] { return FindPopupMenu(app.Pid()) != nullptr; }));
  // Exit is the last item: Up from nothing wraps to it.
  SendKeyCombo({}, VK_UP, &app);
  SendKeyCombo({}, VK_RETURN, &app);
  DWORD code = 99;
  ASSERT_TRUE(app.WaitForExit(&code));
  EXPECT_EQ(code, 0u);
  EXPECT_TRUE(WaitFor([&] { return IsWindowVisible(targets[0]) != FALSE; }));
  EXPECT_TRUE(WaitFor([] { return TrayIconCount() == 0; }));
}

TEST_F(HotKeysAndTray, HideIconOptionRemovesAndAddsOneAndTheSameIcon) {
  Velmora app;
  ASSERT_TRUE(app.Start());
  EXPECT_TRUE(WaitFor([] { return TrayIconCount() == 1; }));
  for (int round = 0; round < 3; ++round) {
    app.ClickAndWait(kHideIconCheck);
    EXPECT_TRUE(WaitFor([] { return TrayIconCount() == 0; })) << round;
    app.ClickAndWait(kHideIconCheck);
    EXPECT_TRUE(WaitFor([] { return TrayIconCount() == 1; })) << round;
  }
  Settle(300);
  EXPECT_EQ(TrayIconCount(), 1);
}

TEST_F(HotKeysAndTray, ARecreatedNotificationAreaGetsTheIconBack) {
  Targets targets({"Plans"});
  Velmora app;
  ASSERT_TRUE(StartWithList(app, "plans"));
  ASSERT_TRUE(WaitFor([] { return TrayIconCount() == 1; }));
  PostMessageA(app.Options(), kTrayCallbackMessage, 1, WM_LBUTTONUP);  // hidden state
  ASSERT_TRUE(WaitFor([&] { return !IsWindowVisible(targets[0]); }));

  // The shell forgets the icon, as when it restarts, then announces the new taskbar.
  NOTIFYICONDATAA data{};
  data.cbSize = NOTIFYICONDATAA_V1_SIZE;
  data.hWnd = app.Options();
  data.uID = 1;
  Shell_NotifyIconA(NIM_DELETE, &data);
  ASSERT_TRUE(WaitFor([] { return TrayIconCount() == 0; }));
  DWORD_PTR result = 0;
  SendMessageTimeoutA(app.Options(), RegisterWindowMessageA("TaskbarCreated"), 0, 0, SMTO_NORMAL,
                      5000, &result);
  EXPECT_TRUE(WaitFor([] { return TrayIconCount() == 1; }));

  // Not with the Hide Icon option on.
  app.ClickAndWait(kHideIconCheck);
  ASSERT_TRUE(WaitFor([] { return TrayIconCount() == 0; }));
  SendMessageTimeoutA(app.Options(), RegisterWindowMessageA("TaskbarCreated"), 0, 0, SMTO_NORMAL,
                      5000, &result);
  Settle(300);
  EXPECT_EQ(TrayIconCount(), 0);
}

}  // namespace
