// The hot keys over administrator windows, with the real hook, the real WinEvent hook and
// the system's hot-key service, in this process. Wine runs every process at one integrity
// level, so a fake probe names a window of this test an administrator's; what Wine shows for
// real is the rest: the foreground followed, the registration, WM_HOTKEY, and that the hook,
// which under Wine hears the key while it is registered too (as Windows' hook does when the
// program's news of the foreground is late), leaves such a press to the system.
#include "hotkeys/win32/elevated_hot_keys.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "hotkeys/win32/keyboard_hook.h"
#include "platform/contract.h"
#include "tests/inproc/pump.h"

namespace velmora {
namespace {

void PressShifted(WORD vk) { SendKeys({{VK_SHIFT, false}, {vk, false}, {vk, true}, {VK_SHIFT, true}}); }

// Brings the window to the foreground. Windows reports that to WinEvent hooks as
// EVENT_SYSTEM_FOREGROUND; Wine 8 does not (measured: it reports EVENT_OBJECT_CREATE and
// EVENT_OBJECT_FOCUS, never EVENT_SYSTEM_FOREGROUND), so where the report has not come in
// soon, the test raises it as Windows would, and the program's WinEvent hook takes it.
void ForegroundAndReport(HWND window, const std::function<bool()>& heard) {
  SetForegroundWindow(window);
  if (!PumpUntil(heard, 1000))
    NotifyWinEvent(EVENT_SYSTEM_FOREGROUND, window, OBJID_WINDOW, CHILDID_SELF);
}

// A plain visible window of this thread that can take the foreground.
class FrontWindow {
 public:
  explicit FrontWindow(const wchar_t* title) {
    WNDCLASSW wc{};
    if (!GetClassInfoW(GetModuleHandleW(nullptr), L"VelmoraFrontWindow", &wc)) {
      wc.lpfnWndProc = DefWindowProcW;
      wc.hInstance = GetModuleHandleW(nullptr);
      wc.lpszClassName = L"VelmoraFrontWindow";
      RegisterClassW(&wc);
    }
    hwnd_ = CreateWindowExW(0, L"VelmoraFrontWindow", title, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50,
                            50, 300, 200, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  }
  ~FrontWindow() { DestroyWindow(hwnd_); }
  HWND Hwnd() const { return hwnd_; }
  bool BringToFront() const {
    SetForegroundWindow(hwnd_);
    return PumpUntil([&] { return GetForegroundWindow() == hwnd_; }, 5000);
  }

 private:
  HWND hwnd_ = nullptr;
};

constexpr HotKeyDef kShiftF9{VK_F9, true};
constexpr HotKeyDef kShiftF8{VK_F8, true};

// The hook and the system's service wired as the application wires them.
TEST(ElevatedHotKeysOnWindows, AdministratorsWindowInFrontRegistersAndEachPressActsOnce) {
  FrontWindow ordinary(L"Ordinary window");
  FrontWindow elevated(L"Administrator window");
  const HWND elevatedHwnd = elevated.Hwnd();
  int hides = 0, options = 0;
  std::vector<std::string> told;
  KeyboardHook hook({[&] { ++hides; }, [&] { ++options; }, {}});
  Win32ElevatedHotKeys keys(
      {[&](HotKeyHits hits) { hook.Deliver(hits); },
       [&](bool hide, bool opts) { hook.LeaveToSystem(hide, opts); },
       [&](const std::string& line) { told.push_back(line); }},
      [&](HWND w) -> std::optional<std::uint32_t> {
        return w == elevatedHwnd ? kIntegrityHigh : kIntegrityMedium;
      },
      kIntegrityMedium);
  hook.SetHotKeys(kShiftF9, kShiftF8);
  keys.SetHotKeys(kShiftF9, kShiftF8);
  ASSERT_EQ(hook.Install(), 0u);
  ASSERT_TRUE(ordinary.BringToFront());
  ASSERT_TRUE(keys.Start());
  EXPECT_FALSE(keys.Registered());

  auto pressAndCount = [&](WORD vk, int& counter, int expected) {
    PressShifted(vk);
    // Long enough for a second action of the same press to come in, too.
    PumpUntil([&] { return counter >= expected; }, 3000);
    PumpUntil([] { return false; }, 300);
    return counter;
  };
  EXPECT_EQ(pressAndCount(VK_F9, hides, 1), 1) << "over an ordinary window, through the hook";

  ForegroundAndReport(elevated.Hwnd(), [&] { return keys.Registered(); });
  EXPECT_TRUE(PumpUntil([&] { return keys.Registered(); }, 5000))
      << "the foreground change came in and the hot keys were registered";
  EXPECT_EQ(pressAndCount(VK_F9, hides, 2), 2) << "over the administrator's window, once";
  EXPECT_EQ(pressAndCount(VK_F8, options, 1), 1);

  ForegroundAndReport(ordinary.Hwnd(), [&] { return !keys.Registered(); });
  EXPECT_TRUE(PumpUntil([&] { return !keys.Registered(); }, 5000)) << "given back";
  EXPECT_EQ(pressAndCount(VK_F9, hides, 3), 3);
  EXPECT_TRUE(told.empty());

  keys.Stop();
  hook.Remove();
}

TEST(ElevatedHotKeysOnWindows, ACombinationAnotherProgramHoldsIsNamedOnce) {
  FrontWindow ordinary(L"Ordinary window");
  FrontWindow elevated(L"Administrator window");
  const HWND elevatedHwnd = elevated.Hwnd();
  // Another holder of Shift + F9 (a window of its own: the service refuses a combination that
  // any window holds).
  FrontWindow holder(L"Holder");
  ASSERT_TRUE(RegisterHotKey(holder.Hwnd(), 1, MOD_SHIFT, VK_F9));
  std::vector<std::string> told;
  Win32ElevatedHotKeys keys(
      {{}, {}, [&](const std::string& line) { told.push_back(line); }},
      [&](HWND w) -> std::optional<std::uint32_t> {
        if (w == elevatedHwnd) return std::nullopt;  // unreadable
        return kIntegrityMedium;
      },
      kIntegrityMedium);
  keys.SetHotKeys(kShiftF9, kShiftF8);
  ASSERT_TRUE(ordinary.BringToFront());
  ASSERT_TRUE(keys.Start());
  // Shift + F9 refused, the other combinations taken: registered all the same.
  for (int round = 0; round < 2; ++round) {
    ForegroundAndReport(elevated.Hwnd(), [&] { return keys.Registered(); });
    EXPECT_TRUE(PumpUntil([&] { return keys.Registered(); }, 5000));
    ForegroundAndReport(ordinary.Hwnd(), [&] { return !keys.Registered(); });
    EXPECT_TRUE(PumpUntil([&] { return !keys.Registered(); }, 5000));
  }
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0],
            "Shift + F9 cannot work while an administrator's window is in front: another "
            "program holds it.");
  UnregisterHotKey(holder.Hwnd(), 1);
}

// The application: Shift + F11 over an administrator's window opens the options window, and
// Shift + F12 there hides once (twice would have shown the windows again).
TEST(ElevatedHotKeysOnWindows, TheApplicationActsOnTheSystemsHotKeyAsOnTheHooks) {
  FrontWindow elevated(L"Administrator window");
  const HWND elevatedHwnd = elevated.Hwnd();
  App app(
      KeyboardHook::InstallLowLevelHook, AudioWorker::SystemSessions(),
      [&](HWND w) -> std::optional<std::uint32_t> {
        return w == elevatedHwnd ? kIntegrityHigh : kIntegrityMedium;
      },
      kIntegrityMedium);
  bool registered = false, optionsShown = false, hiddenOnce = false;
  bool stillHiddenLater = false;
  // The foreground as the user changes it, from another thread; its report as in
  // ForegroundAndReport.
  auto toFront = [&] {
    SetForegroundWindow(elevatedHwnd);
    for (int i = 0; i < 50 && !app.ElevatedHotKeys().Registered(); ++i) Sleep(20);
    if (!app.ElevatedHotKeys().Registered())
      NotifyWinEvent(EVENT_SYSTEM_FOREGROUND, elevatedHwnd, OBJID_WINDOW, CHILDID_SELF);
  };
  // The application's work runs on this thread, from its own message loop.
  std::thread user([&] {
    HWND options = nullptr;
    for (int i = 0; i < 500 && !options; ++i, Sleep(20))
      options = FindWindowW(kOptionsClass, kProgramTitle);
    // A first start shows the options window: it is closed first.
    for (int i = 0; i < 250 && !IsWindowVisible(options); ++i) Sleep(20);
    PostMessageW(options, WM_CLOSE, 0, 0);
    for (int i = 0; i < 250 && IsWindowVisible(options); ++i) Sleep(20);
    toFront();
    for (int i = 0; i < 250 && !(registered = app.ElevatedHotKeys().Registered()); ++i) Sleep(20);
    PressShifted(VK_F11);
    for (int i = 0; i < 250 && !(optionsShown = IsWindowVisible(options) != FALSE); ++i) Sleep(20);
    toFront();
    for (int i = 0; i < 250 && !app.ElevatedHotKeys().Registered(); ++i) Sleep(20);
    PressShifted(VK_F12);
    for (int i = 0; i < 250 && !(hiddenOnce = app.Engine().IsHidden()); ++i) Sleep(20);
    Sleep(500);
    stillHiddenLater = app.Engine().IsHidden();
    PostMessageW(FindWindowW(L"TForm2", L"Form2"), WM_CLOSE, 0, 0);
  });
  EXPECT_EQ(app.Run(SW_SHOWNORMAL), 0);
  user.join();
  EXPECT_TRUE(registered);
  EXPECT_TRUE(optionsShown);
  EXPECT_TRUE(hiddenOnce);
  EXPECT_TRUE(stillHiddenLater) << "the press acted twice";
  EXPECT_FALSE(app.ElevatedHotKeys().Registered()) << "the shutdown gave the hot keys back";
  RegDeleteTreeW(HKEY_CURRENT_USER, L"software\\Tarnwell\\Velmora");
}

}  // namespace
}  // namespace velmora
