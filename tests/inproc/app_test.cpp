// The window code on its own: the options window with fake actions, without an application
// (its buttons, tray menu and status bar), and the keyboard hook's failures, in this process.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "hotkeys/win32/keyboard_hook.h"
#include "platform/win32/desktop_win32.h"
#include "platform/win32/win.h"
#include "ui/options_window.h"
#include "tests/inproc/pump.h"

namespace velmora {
namespace {

class FakeActions : public OptionsActions {
 public:
  std::vector<std::string> calls;
  void ToggleHide() override { calls.push_back("toggle hide"); }
  void SaveHideList() override { calls.push_back("save the hide list"); }
  void SaveSettings() override { calls.push_back("save the settings"); }
  void ShowAbout() override { calls.push_back("show About"); }
  void Exit() override { calls.push_back("exit"); }
  bool ShuttingDown() const override { return false; }
  std::intptr_t CopyDataReceived(WPARAM, const COPYDATASTRUCT*) override {
    calls.push_back("copy data");
    return 0;
  }
  void HideListEdited(std::u16string_view text) override {
    editedText = text;
    ++edits;
  }
  std::u16string editedText;
  int edits = 0;
};

class NoObserver : public EngineObserver {
  void HiddenStateChanged(bool) override {}
  void WindowListStale() override {}
};

// Waits on another thread for a message box of this process, takes its text, and presses OK.
class BoxWatcher {
 public:
  explicit BoxWatcher(std::function<void()> atShow = {}) : atShow_(std::move(atShow)) {
    thread_ = std::thread([this] {
      const ULONGLONG end = GetTickCount64() + 20000;
      while (GetTickCount64() < end && !done_) {
        if (HWND box = FindBox()) {
          wchar_t text[512] = {};
          GetWindowTextW(GetDlgItem(box, 0xFFFF), text, 512);
          if (text[0]) {
            if (atShow_) atShow_();
            text_ = win::WideToUtf8(text);
            PostMessageW(box, WM_COMMAND, IDOK, 0);
            done_ = true;
            return;
          }
        }
        Sleep(20);
      }
    });
  }
  ~BoxWatcher() {
    done_ = true;
    thread_.join();
  }
  bool Done() const { return done_; }
  const std::string& Text() const { return text_; }

 private:
  static BOOL CALLBACK IsBox(HWND w, LPARAM out) {
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    wchar_t cls[16] = {};
    GetClassNameW(w, cls, 16);
    if (pid == GetCurrentProcessId() && std::wstring(cls) == L"#32770" && IsWindowVisible(w)) {
      *reinterpret_cast<HWND*>(out) = w;
      return FALSE;
    }
    return TRUE;
  }
  static HWND FindBox() { return Find(); }

 public:
  // A visible message box of this process, or null.
  static HWND Find() {
    HWND found = nullptr;
    EnumWindows(IsBox, reinterpret_cast<LPARAM>(&found));
    return found;
  }

 private:
  std::function<void()> atShow_;
  std::atomic<bool> done_{false};
  std::string text_;
  std::thread thread_;
};

class OptionsWindowAlone : public ::testing::Test {
 protected:
  FakeActions actions;
  Settings settings;
  Win32Desktop desktop;
  Win32SystemText text;
  NoObserver observer;
  HideList empty{text};
  HideEngine engine{desktop, [this]() -> const HideList& { return empty; }, observer};
  Tray tray{{[this] { actions.ToggleHide(); },
             [this] { options.Show(); },
             [this] { actions.Exit(); },
             {}}};
  OptionsWindow options{actions, settings, engine, desktop, empty, tray, [](HIMAGELIST, HWND) {
                          return std::unique_ptr<WindowIconSource>();
                        }};
};

TEST_F(OptionsWindowAlone, ItsButtonsAndMenuItemsCallTheirActions) {
  ASSERT_TRUE(options.Create(nullptr, nullptr));
  const struct {
    const char* name;
    std::function<void()> press;
    std::vector<std::string> calls;
  } cases[] = {
      {"Hide", [&] { SendMessageW(options.Control(kHideButton), BM_CLICK, 0, 0); }, {"toggle hide"}},
      {"Save Hide list", [&] { SendMessageW(options.Control(kSaveButton), BM_CLICK, 0, 0); },
       {"save the hide list"}},
      {"About", [&] { SendMessageW(options.Control(kAboutButton), BM_CLICK, 0, 0); }, {"show About"}},
      {"OK", [&] { SendMessageW(options.Control(kOkButton), BM_CLICK, 0, 0); },
       {"save the settings"}},
      {"the tray menu's Hide", [&] { SendMessageW(options.Hwnd(), WM_COMMAND, kHideMenuItem, 0); },
       {"toggle hide"}},
      {"the tray menu's Exit", [&] { SendMessageW(options.Hwnd(), WM_COMMAND, kExitMenuItem, 0); },
       {"exit"}},
      {"a left click on the tray icon",
       [&] { SendMessageW(options.Hwnd(), Tray::kCallbackMessage, 1, WM_LBUTTONUP); },
       {"toggle hide"}},
      {"a double click's notification on the tray icon",
       [&] { SendMessageW(options.Hwnd(), Tray::kCallbackMessage, 1, WM_LBUTTONDBLCLK); }, {}},
  };
  for (const auto& c : cases) {
    actions.calls.clear();
    c.press();
    EXPECT_EQ(actions.calls, c.calls) << c.name;
  }

  // The tray menu's Options item shows the window itself; OK closes it again.
  SendMessageW(options.Hwnd(), WM_COMMAND, kOptionsMenuItem, 0);
  EXPECT_TRUE(IsWindowVisible(options.Hwnd()));
  SendMessageW(options.Control(kOkButton), BM_CLICK, 0, 0);
  EXPECT_FALSE(IsWindowVisible(options.Hwnd()));

  // A key pressed in a key field edits the settings it was given.
  SendMessageW(options.Control(kHideKeyField), WM_KEYDOWN, VK_F9, 0);
  EXPECT_EQ(settings.hideHotKey.Key, static_cast<std::uint32_t>(VK_F9));
  EXPECT_EQ(win::HwndGetText(options.Control(kHideKeyField)), u"F9");
}

// The list that a hide matches against is prepared from the editor's text at every change,
// however it changes: set as a whole (which under Wine sends no EN_CHANGE) or typed.
TEST_F(OptionsWindowAlone, EveryChangeOfTheEditorsTextGoesToTheApplication) {
  ASSERT_TRUE(options.Create(nullptr, nullptr));
  const HWND editor = options.Control(kHideListEdit);
  SendMessageW(editor, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"mail\r\nnotes"));
  EXPECT_EQ(actions.editedText, u"mail\r\nnotes");

  const int end = GetWindowTextLengthW(editor);
  SendMessageW(editor, EM_SETSEL, end, end);
  SendMessageW(editor, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(L"\r\ncalc"));
  EXPECT_EQ(actions.editedText, u"mail\r\nnotes\r\ncalc");

  SendMessageW(editor, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L""));
  EXPECT_EQ(actions.editedText, u"");
}

// Typing into a long list does not prepare the whole list at every key: the edits are taken
// together once the typing pauses, and at once when a hide asks for the list meanwhile.
TEST_F(OptionsWindowAlone, EditsOfALongListAreTakenOnceTypingPausesOrAHideNeedsThem) {
  ASSERT_TRUE(options.Create(nullptr, nullptr));
  const HWND editor = options.Control(kHideListEdit);
  std::wstring longList;
  while (longList.size() < 100000) longList += L"some program's title\r\n";
  SendMessageW(editor, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(longList.c_str()));
  ASSERT_TRUE(PumpUntil([&] { return actions.editedText.size() == longList.size(); }));
  const int before = actions.edits;

  const auto type = [&](const wchar_t* text) {
    const int end = GetWindowTextLengthW(editor);
    SendMessageW(editor, EM_SETSEL, end, end);
    SendMessageW(editor, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(text));
  };
  type(L"c");
  type(L"a");
  type(L"l");
  EXPECT_EQ(actions.edits, before);
  EXPECT_TRUE(options.HideListEditPending());
  ASSERT_TRUE(PumpUntil([&] { return actions.edits > before; }));
  EXPECT_EQ(actions.edits, before + 1);
  EXPECT_EQ(actions.editedText, win::HwndGetText(editor));
  EXPECT_FALSE(options.HideListEditPending());

  // A hide in the middle of the typing matches by the text as it stands.
  type(L"c");
  EXPECT_EQ(actions.edits, before + 1);
  options.FlushHideListEdit();
  EXPECT_EQ(actions.edits, before + 2);
  EXPECT_EQ(actions.editedText.substr(actions.editedText.size() - 4), u"calc");
  // The pause that edit started has nothing left to take.
  PumpUntil([] { return false; }, 600);
  EXPECT_EQ(actions.edits, before + 2);

  // A short list again follows every change at once.
  SendMessageW(editor, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"mail"));
  EXPECT_EQ(actions.editedText, u"mail");
  type(L"s");
  EXPECT_EQ(actions.editedText, u"mails");
}

// A hot key's action that fails is shown in the error box, but only once the hook has
// returned: a modal box inside the callback would hold up every key of the desktop.
TEST_F(OptionsWindowAlone, AnErrorInTheHooksActionIsShownAfterTheHookReturned) {
  ASSERT_TRUE(options.Create(nullptr, nullptr));
  const HotKeyDef f9{VK_F9}, none{};
  int runs = 0;
  KeyboardHook hook({[&] {
                       ++runs;
                       throw std::runtime_error("The action failed");
                     },
                     {},
                     [&](const std::string& message) { options.ShowErrorLater(message); }});
  hook.SetHotKeys(f9, none);
  ASSERT_EQ(hook.Install(), 0u);
  std::atomic<bool> shownInsideTheHook{false};
  BoxWatcher watcher([&] { shownInsideTheHook = KeyboardHook::InsideCallback(); });
  std::thread typist([] {
    INPUT in[2] = {};
    in[0].type = in[1].type = INPUT_KEYBOARD;
    in[0].ki.wVk = in[1].ki.wVk = VK_F9;
    in[1].ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(2, in, sizeof(INPUT));
  });
  EXPECT_TRUE(PumpUntil([&] { return watcher.Done(); }));
  typist.join();
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(watcher.Text(), "The action failed.");
  EXPECT_FALSE(shownInsideTheHook);
}

// Errors that come while another waits or is shown: every one is shown, once, in order, and
// never two boxes at a time.
OptionsWindow* errorTarget = nullptr;

// A window of the test's own thread whose message reports an error, as a failure on the
// user-interface thread would, while a box's loop runs.
LRESULT CALLBACK ReportingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_APP) {
    errorTarget->ShowErrorLater("A third one");
    return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

// The visible message boxes of this process (a named stdcall function, so that the i686
// build takes it as an enumeration callback).
BOOL CALLBACK CollectOwnMessageBoxes(HWND w, LPARAM out) {
  DWORD pid = 0;
  GetWindowThreadProcessId(w, &pid);
  wchar_t cls[16] = {};
  GetClassNameW(w, cls, 16);
  if (pid == GetCurrentProcessId() && std::wstring(cls) == L"#32770" && IsWindowVisible(w))
    reinterpret_cast<std::vector<HWND>*>(out)->push_back(w);
  return TRUE;
}

TEST_F(OptionsWindowAlone, EveryPendingErrorIsShownOnceInOrderOneBoxAtATime) {
  ASSERT_TRUE(options.Create(nullptr, nullptr));
  errorTarget = &options;
  WNDCLASSW wc{};
  wc.lpfnWndProc = ReportingProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"VelmoraTestReporter";
  RegisterClassW(&wc);
  const HWND reporter = CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                        nullptr, wc.hInstance, nullptr);
  ASSERT_NE(reporter, nullptr);
  options.ShowErrorLater("Cannot install the keyboard hook");
  options.ShowErrorLater("Cannot write the record of hidden windows");
  std::vector<std::string> shown;
  int mostBoxesAtOnce = 0;
  std::atomic<bool> done{false};
  std::thread user([&] {
    const ULONGLONG end = GetTickCount64() + 20000;
    while (shown.size() < 3 && GetTickCount64() < end) {
      std::vector<HWND> boxes;
      EnumWindows(CollectOwnMessageBoxes, reinterpret_cast<LPARAM>(&boxes));
      mostBoxesAtOnce = std::max(mostBoxesAtOnce, static_cast<int>(boxes.size()));
      wchar_t text[512] = {};
      if (boxes.size() == 1 && GetWindowTextW(GetDlgItem(boxes[0], 0xFFFF), text, 512) > 0) {
        shown.push_back(win::WideToUtf8(text));
        // A third error while the first box is open: it waits for its turn.
        if (shown.size() == 1) SendMessageW(reporter, WM_APP, 0, 0);
        PostMessageW(boxes[0], WM_COMMAND, IDOK, 0);
        while (IsWindow(boxes[0]) && GetTickCount64() < end) Sleep(10);
      }
      Sleep(20);
    }
    done = true;
  });
  EXPECT_TRUE(PumpUntil([&] { return done.load(); }, 25000));
  user.join();
  EXPECT_EQ(shown, (std::vector<std::string>{"Cannot install the keyboard hook.",
                                             "Cannot write the record of hidden windows.",
                                             "A third one."}));
  EXPECT_EQ(mostBoxesAtOnce, 1);
  DestroyWindow(reporter);
}

// The hot key's work runs on this thread, posted by the hook's thread. A second press that
// arrives while the first one's work runs a message loop of its own (a modal box's, say) is
// not carried out inside it: it waits, and runs once that work has returned.
TEST(KeyboardHookAlone, AHotKeyPressedDuringTheWorkOfTheLastWaitsForIt) {
  std::vector<std::string> log;
  bool nested = false;
  int depth = 0;
  auto work = [&] {
    nested = nested || depth > 0;
    ++depth;
    log.push_back("begin " + std::to_string(log.size() / 2 + 1));
    if (log.size() == 1) {
      // The second press, then F10 as a marker: once the system reports F10 down, the hook
      // has taken both F9 events before it and posted the second hot key.
      SendKeys({{VK_F9, false}, {VK_F9, true}, {VK_F10, false}});
      PumpUntil([] { return (GetAsyncKeyState(VK_F10) & 0x8000) != 0; }, 5000);
      PumpUntil([&] { return nested; }, 500);  // a loop inside the work, as a modal box runs
      SendKeys({{VK_F10, true}});
    }
    log.push_back("end");
    --depth;
  };
  KeyboardHook hook({work, {}, {}});
  hook.SetHotKeys({VK_F9}, {});
  ASSERT_EQ(hook.Install(), 0u);
  SendKeys({{VK_F9, false}, {VK_F9, true}});
  EXPECT_TRUE(PumpUntil([&] { return log.size() == 4; }));
  EXPECT_EQ(log, (std::vector<std::string>{"begin 1", "end", "begin 2", "end"}));
  EXPECT_FALSE(nested);
}

// The box of a hook installation that the system refused with access denied: it names the
// system's reason and what is lost.
bool IsTheRefusedHookBox(const std::string& text) {
  return text.rfind("Cannot install the keyboard hook. " +
                        win::SystemErrorText(ERROR_ACCESS_DENIED) + ". The hot keys",
                    0) == 0;
}

// Without the hook the program goes on: the box names the system's reason, and the tray menu
// and the options window still work.
TEST(App, AFailedHookInstallationIsShownAndTheProgramStaysUsable) {
  App app([](HOOKPROC, HINSTANCE) -> HHOOK {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  });
  std::string shown;
  bool hiddenByTheMenu = false;
  std::thread user([&] {
    {
      BoxWatcher watcher;
      while (!watcher.Done()) Sleep(20);
      shown = watcher.Text();
    }
    HWND options = nullptr;
    for (int i = 0; i < 500 && !options; ++i, Sleep(20))
      options = FindWindowW(kOptionsClass, kProgramTitle);
    // The tray menu's Hide works, and so does the options window's.
    SendMessageW(options, WM_COMMAND, kHideMenuItem, 0);
    hiddenByTheMenu = app.Engine().IsHidden();
    SendMessageW(options, WM_COMMAND, kOptionsMenuItem, 0);
    PostMessageW(FindWindowW(L"TForm2", L"Form2"), WM_CLOSE, 0, 0);
  });
  EXPECT_EQ(app.Run(SW_SHOWNORMAL), 0);
  user.join();
  EXPECT_TRUE(IsTheRefusedHookBox(shown)) << shown;
  EXPECT_TRUE(hiddenByTheMenu);
  EXPECT_FALSE(app.Engine().IsHidden());  // the restore at the end ran
  RegDeleteTreeW(HKEY_CURRENT_USER, L"software\\Tarnwell\\Velmora");
}

// A failed installation is told once and retried on a timer until it succeeds; the unlock
// of the workstation and the resume from sleep install the hook afresh, other session and
// power events do not; the shutdown ends the hook's thread.
TEST(App, TheHookIsRetriedAfterAFailureAndInstalledAfreshAtUnlockAndResume) {
  std::atomic<int> installs{0};
  App app([&](HOOKPROC proc, HINSTANCE module) -> HHOOK {
    if (++installs <= 2) {  // the start-up's and the first retry's
      SetLastError(ERROR_ACCESS_DENIED);
      return nullptr;
    }
    return KeyboardHook::InstallLowLevelHook(proc, module);
  });
  std::string shown;
  bool installedByRetry = false, secondBox = true;
  std::vector<int> installsAfter;
  std::thread user([&] {
    {
      BoxWatcher watcher;
      while (!watcher.Done()) Sleep(20);
      shown = watcher.Text();
    }
    for (int i = 0; i < 1000 && !app.Hook().Installed(); ++i) Sleep(20);
    installedByRetry = app.Hook().Installed();
    // A box for the second failure would have been posted before the retry that succeeded.
    secondBox = BoxWatcher::Find() != nullptr;
    HWND controller = FindWindowW(L"TForm2", L"Form2");
    const struct {
      UINT message;
      WPARAM code;
    } events[] = {{WM_WTSSESSION_CHANGE, WTS_SESSION_UNLOCK},
                  {WM_WTSSESSION_CHANGE, WTS_SESSION_LOCK},
                  {WM_POWERBROADCAST, PBT_APMRESUMEAUTOMATIC},
                  {WM_POWERBROADCAST, PBT_APMSUSPEND}};
    for (const auto& e : events) {
      SendMessageW(controller, e.message, e.code, 0);
      installsAfter.push_back(installs.load());
    }
    PostMessageW(controller, WM_CLOSE, 0, 0);
  });
  EXPECT_EQ(app.Run(SW_SHOWNORMAL), 0);
  user.join();
  EXPECT_TRUE(IsTheRefusedHookBox(shown)) << shown;
  EXPECT_TRUE(installedByRetry);
  EXPECT_FALSE(secondBox);
  EXPECT_EQ(installsAfter, (std::vector<int>{4, 4, 5, 5}));
  EXPECT_FALSE(app.Hook().Installed());  // the shutdown ended the hook's thread
  RegDeleteTreeW(HKEY_CURRENT_USER, L"software\\Tarnwell\\Velmora");
}

}  // namespace
}  // namespace velmora
