// The tray icon against a fake shell that behaves as Windows' does: a refused add is tried
// again on a growing timer until the icon is there, the icon asks for version 4, and version
// 4's events (keyboard ones included) drive the left-click action and the menu at the icon.
#include <gtest/gtest.h>
#include <windows.h>
// after windows.h, which it needs
#include <shellapi.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/contract.h"
#include "tests/inproc/pump.h"
#include "ui/tray.h"

namespace velmora {
namespace {

// A notification area: refuses the first adds it is told to (Explorer not ready at log-on),
// and may keep an icon it reported as refused (Explorer too busy to answer in time).
struct FakeShell {
  int refuseAdds = 0;
  bool keepRefused = false;
  bool takesVersion4 = true;
  bool present = false;
  struct Call {
    DWORD command;
    ULONGLONG at;
    NOTIFYICONDATAW data;
    bool result;
  };
  std::vector<Call> calls;

  bool operator()(DWORD command, NOTIFYICONDATAW& data) {
    bool result = false;
    switch (command) {
      case NIM_ADD:
        if (refuseAdds > 0) {
          --refuseAdds;
          present = present || keepRefused;
        } else {
          result = !present;  // a second add of one icon is refused
          present = true;
        }
        break;
      case NIM_MODIFY:
        result = present;
        break;
      case NIM_DELETE:
        result = std::exchange(present, false);
        break;
      case NIM_SETVERSION:
        result = present && takesVersion4 && data.uVersion == 4;
        break;
      case NIM_SETFOCUS:
        result = present;
        break;
      default:
        break;
    }
    calls.push_back({command, GetTickCount64(), data, result});
    return result;
  }
  std::vector<Call> Of(DWORD command) const {
    std::vector<Call> found;
    for (const Call& c : calls)
      if (c.command == command) found.push_back(c);
    return found;
  }
};

Tray* current = nullptr;

LRESULT CALLBACK OwnerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (current && current->HandleMessage(message, wParam, lParam)) return 0;
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

class TrayIcon : public ::testing::Test {
 protected:
  void SetUp() override {
    WNDCLASSW wc{};
    wc.lpfnWndProc = OwnerProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"VelmoraTrayTestOwner";
    RegisterClassW(&wc);
    owner = CreateWindowExW(0, wc.lpszClassName, L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                            wc.hInstance, nullptr);
    ASSERT_NE(owner, nullptr);
    current = &tray;
    tray.Create(owner, 96);
  }
  void TearDown() override {
    current = nullptr;
    DestroyWindow(owner);
  }
  void Event(WORD event, int x = 0, int y = 0) {
    SendMessageW(owner, Tray::kCallbackMessage, MAKEWPARAM(x, y), MAKELPARAM(event, kTrayIconId));
  }

  FakeShell shell;
  int toggles = 0, options = 0;
  Tray tray{{[this] { ++toggles; }, [this] { ++options; }, [] {}, [] {}},
            [this](DWORD command, NOTIFYICONDATAW& data) { return shell(command, data); }};
  HWND owner = nullptr;
};

TEST_F(TrayIcon, ARefusedAddIsTriedAgainOnAGrowingTimerUntilTheIconIsThere) {
  for (const bool kept : {false, true}) {
    SCOPED_TRACE(kept ? "the shell kept the refused icon" : "the shell refused");
    shell = FakeShell{};
    shell.refuseAdds = kept ? 1 : 2;
    shell.keepRefused = kept;
    EXPECT_FALSE(tray.Add());
    EXPECT_EQ(tray.RetryDelayMs(), Tray::kFirstRetryMs);
    ASSERT_TRUE(PumpUntil([&] { return tray.Shown(); }, 15000));
    EXPECT_EQ(tray.RetryDelayMs(), 0u);

    const std::vector<FakeShell::Call> adds = shell.Of(NIM_ADD);
    ASSERT_EQ(adds.size(), kept ? 2u : 3u);
    // Timers never fire early: the waits are at least 1 s, then 2 s.
    EXPECT_GE(adds[1].at - adds[0].at, 950u);
    if (!kept) {
      EXPECT_GE(adds[2].at - adds[1].at, 1950u);
    }
    // The record: our owner, icon 1, callback 1147, the title as tip, shown as a tooltip
    // also under version 4.
    const NOTIFYICONDATAW& record = adds.back().data;
    EXPECT_EQ(record.hWnd, owner);
    EXPECT_EQ(record.uID, kTrayIconId);
    EXPECT_EQ(record.uCallbackMessage, kTrayCallbackMessage);
    EXPECT_EQ(record.uFlags, static_cast<UINT>(NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_SHOWTIP));
    EXPECT_EQ(std::wstring(record.szTip), kProgramTitle);
    // Once there, the icon asks for version 4.
    ASSERT_EQ(shell.Of(NIM_SETVERSION).size(), 1u);
    EXPECT_EQ(shell.calls.back().command, static_cast<DWORD>(NIM_SETVERSION));
    EXPECT_TRUE(tray.Version4());
    // No further tries once it is there.
    const std::size_t callsThen = shell.calls.size();
    PumpUntil([] { return false; }, 1300);
    EXPECT_EQ(shell.calls.size(), callsThen);
    tray.Remove();
  }
}

TEST_F(TrayIcon, TheIconComesBackWhenTheNotificationAreaIsCreatedAgain) {
  ASSERT_TRUE(tray.Add());
  shell.present = false;  // Explorer restarted
  shell.refuseAdds = 1;   // and is not ready at its first notice
  SendMessageW(owner, RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
  EXPECT_FALSE(tray.Shown());
  SendMessageW(owner, RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
  EXPECT_TRUE(tray.Shown());
  EXPECT_TRUE(tray.Version4());
  EXPECT_EQ(tray.RetryDelayMs(), 0u);
  // The Hide Icon option stops the tries: a refused icon the user took away stays away.
  tray.Remove();
  shell.refuseAdds = 5;
  EXPECT_FALSE(tray.Add());
  tray.HideIconOptionChanged(true);
  EXPECT_EQ(tray.RetryDelayMs(), 0u);
}

// Version 4: Enter, Space and a click select (the left-click action, once per press); the
// menu key and Shift+F10 open the menu at the icon's position, which the shell gives.
TEST_F(TrayIcon, VersionFourKeyboardEventsDriveTheLeftClickActionAndTheMenuAtTheIcon) {
  ASSERT_TRUE(tray.Add());
  ASSERT_TRUE(tray.Version4());

  Event(NIN_KEYSELECT);  // Enter
  EXPECT_EQ(toggles, 1);
  Event(NIN_KEYSELECT);  // the same press told twice
  EXPECT_EQ(toggles, 1);
  Event(WM_LBUTTONUP);  // a click: the release, then the selection
  Event(NIN_SELECT);
  EXPECT_EQ(toggles, 2);
  Event(WM_LBUTTONDBLCLK);
  Event(WM_MOUSEMOVE);
  EXPECT_EQ(toggles, 2);
  // A message in the first version's form (no icon number) still acts.
  SendMessageW(owner, Tray::kCallbackMessage, kTrayIconId, WM_LBUTTONUP);
  EXPECT_EQ(toggles, 3);

  // The menu key: the menu opens with its corner at the icon.
  RECT menu{};
  static RECT* seen;
  seen = &menu;
  struct MenuWatch {
    // A timer procedure is stdcall on 32-bit Windows, which a lambda cannot be.
    static void CALLBACK Tick(HWND hwnd, UINT, UINT_PTR id, DWORD) {
      if (HWND popup = FindWindowW(L"#32768", nullptr); popup && IsWindowVisible(popup)) {
        GetWindowRect(popup, seen);
        KillTimer(hwnd, id);
        EndMenu();
      }
    }
  };
  SetTimer(owner, 0x7E57, 200, MenuWatch::Tick);
  const std::size_t callsBefore = shell.calls.size();
  Event(WM_CONTEXTMENU, 300, 200);
  KillTimer(owner, 0x7E57);
  EXPECT_EQ(menu.left, 300);
  EXPECT_EQ(menu.top, 200);
  // Closed from the keyboard, the focus goes back to the notification area.
  ASSERT_GT(shell.calls.size(), callsBefore);
  EXPECT_EQ(shell.calls.back().command, static_cast<DWORD>(NIM_SETFOCUS));
  EXPECT_EQ(toggles, 3);
}

// A shell that does not take version 4 sends the mouse messages of the first version.
TEST_F(TrayIcon, WithoutVersionFourTheMouseMessagesAct) {
  shell.takesVersion4 = false;
  ASSERT_TRUE(tray.Add());
  EXPECT_FALSE(tray.Version4());
  SendMessageW(owner, Tray::kCallbackMessage, kTrayIconId, WM_LBUTTONUP);
  SendMessageW(owner, Tray::kCallbackMessage, kTrayIconId, NIN_SELECT);
  EXPECT_EQ(toggles, 1);
}

}  // namespace
}  // namespace velmora
