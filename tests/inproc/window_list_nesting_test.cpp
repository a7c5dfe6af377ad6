// The window list rebuilt while a rebuild runs: the system takes sent messages (an
// activation among them) while the rebuild waits for other programs' windows to hand out
// their icons, and a rebuild asked for there must not be undone by the one it interrupted.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/win32/desktop_win32.h"
#include "platform/win32/win.h"
#include "ui/control_ids.h"
#include "ui/options_window.h"

namespace velmora {
namespace {

class NoActions : public OptionsActions {
 public:
  void ToggleHide() override {}
  void SaveHideList() override {}
  void SaveSettings() override {}
  void ShowAbout() override {}
  void Exit() override {}
  bool ShuttingDown() const override { return false; }
  std::intptr_t CopyDataReceived(WPARAM, const COPYDATASTRUCT*) override { return 0; }
  void HideListEdited(std::u16string_view) override {}
};

class NoObserver : public EngineObserver {
  void HiddenStateChanged(bool) override {}
  void WindowListStale() override {}
};

// Icons that cost nothing; the first question of a rebuild runs what a message loop inside
// a real icon look-up may run: here, a window opened meanwhile and the program activated.
class NestingIcons : public WindowIconSource {
 public:
  static std::function<void()> once;
  std::string InstanceModuleFileName(WindowHandle) override { return Nest(), std::string(); }
  std::optional<std::string> ProcessMainModuleFileName(WindowHandle) override {
    Nest();
    return std::nullopt;
  }
  IconHandle WindowSmallIcon(WindowHandle) override { return Nest(), 0; }
  void RequestWindowSmallIcon(WindowHandle) override { Nest(); }
  IconHandle WindowLargeIcon(WindowHandle) override { return Nest(), 0; }
  bool SmallerThanImages(IconHandle) override { return false; }
  IconHandle ShellSmallIcon(const std::string&) override { return Nest(), 0; }
  IconHandle CopyOfProgramImage(int) override { return 0; }
  bool IsApplicationWindow(WindowHandle) override { return false; }
  void ReleaseIcon(IconHandle) override {}
  int PutIcon(int, IconHandle) override { return 0; }
  void SetImageCount(int) override {}

 private:
  static void Nest() {
    if (auto call = std::exchange(once, nullptr)) call();
  }
};
std::function<void()> NestingIcons::once;

std::vector<std::wstring> Rows(HWND list) {
  std::vector<std::wstring> rows;
  const int n = static_cast<int>(SendMessageW(list, LB_GETCOUNT, 0, 0));
  for (int i = 0; i < n; ++i) {
    wchar_t text[300] = {};
    SendMessageW(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text));
    rows.emplace_back(text);
  }
  return rows;
}

bool Listed(HWND list, const std::wstring& title) {
  for (const std::wstring& row : Rows(list))
    if (row == title) return true;
  return false;
}

TEST(WindowListNesting, AWindowOpenedDuringARebuildIsListedByTheRebuildAskedForMeanwhile) {
  NoActions actions;
  Settings settings;
  Win32Desktop desktop;
  Win32SystemText text;
  NoObserver observer;
  HideList empty{text};
  HideEngine engine{desktop, [&]() -> const HideList& { return empty; }, observer};
  Tray tray{{[] {}, [] {}, [] {}, {}}};
  OptionsWindow options{actions, settings, engine, desktop, empty, tray, [](HIMAGELIST, HWND) {
                          return std::unique_ptr<WindowIconSource>(new NestingIcons);
                        }};
  options.WindowList().CreateScratchObjects();
  ASSERT_TRUE(options.Create(nullptr, nullptr));
  const HWND list = options.Control(kWindowList);
  options.WindowList().Rebuild();

  HWND opened = nullptr;
  const std::wstring title = L"Opened during the rebuild";
  // A window new to the list, so that the next rebuild asks for its icon.
  HWND before =
      CreateWindowExW(0, L"STATIC", L"New before the rebuild", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0,
                      0, 100, 50, nullptr, nullptr, nullptr, nullptr);
  NestingIcons::once = [&] {
    opened = CreateWindowExW(0, L"STATIC", title.c_str(), WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                             100, 50, nullptr, nullptr, nullptr, nullptr);
    SendMessageW(options.Hwnd(), WM_ACTIVATEAPP, TRUE, 0);  // the user came back
  };
  SendMessageW(options.Hwnd(), WM_ACTIVATEAPP, TRUE, 0);
  ASSERT_NE(opened, nullptr);
  EXPECT_TRUE(Listed(list, title));
  EXPECT_TRUE(Listed(list, L"New before the rebuild"));
  DestroyWindow(opened);
  DestroyWindow(before);
  options.WindowList().FreeScratchObjects();
}

}  // namespace
}  // namespace velmora
