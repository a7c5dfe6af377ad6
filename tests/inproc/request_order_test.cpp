// The order of the user's requests in this process: hot keys posted by the hook's thread
// against commands a second start sends, a held key's repeats, and the hook's thread that
// watches over its hook, answers within its limits and is started again when it ended.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "cli/command_line.h"
#include "hotkeys/win32/keyboard_hook.h"
#include "platform/contract.h"
#include "platform/win32/win.h"
#include "tests/inproc/pump.h"

namespace velmora {
namespace {

// What a second start sends; returns the answer.
std::intptr_t SendCommand(HWND running, Command command) {
  CommandRequest request;
  request.command = static_cast<std::uint32_t>(command);
  COPYDATASTRUCT data{kRequestTag, sizeof request, &request};
  DWORD_PTR answer = 0;
  SendMessageTimeoutW(running, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_NORMAL, 20000,
                      &answer);
  return static_cast<std::intptr_t>(answer);
}

// Hot keys posted by the hook's thread and not yet carried out when a command arrives (a
// sent message, which overtakes posted ones) run before it: the final state is the one the
// order of arrival gives, and the command's answer comes once it has run.
TEST(RequestOrder, HotKeysPressedBeforeACommandRunBeforeIt) {
  enum Step { kKey, kHide, kShow, kToggle };
  const struct {
    const char* name;
    std::vector<Step> steps;
    bool hidden;  // after the last step
  } cases[] = {
      {"key, /hide", {kKey, kHide}, true},
      {"key, /show", {kKey, kShow}, false},
      {"key, key, /show", {kKey, kKey, kShow}, false},
      {"key, /toggle", {kKey, kToggle}, false},
      {"key, key, key, /hide", {kKey, kKey, kKey, kHide}, true},
      {"/hide, key", {kHide, kKey}, false},
  };
  App app;
  std::vector<std::string> failures;
  std::thread user([&] {
    HWND options = nullptr, hotKeys = nullptr;
    for (int i = 0; i < 500 && !(options && hotKeys); ++i, Sleep(20)) {
      options = FindWindowW(kOptionsClass, kProgramTitle);
      hotKeys = FindWindowExW(HWND_MESSAGE, nullptr, L"VelmoraHotKeys", nullptr);
    }
    for (const auto& c : cases) {
      SendCommand(options, Command::kShow);
      std::intptr_t answer = -1;
      for (const Step step : c.steps) {
        if (step == kKey) PostMessageW(hotKeys, WM_APP + 1, 1, 0);  // the hook's own message
        if (step == kHide) answer = SendCommand(options, Command::kHide);
        if (step == kShow) answer = SendCommand(options, Command::kShow);
        if (step == kToggle) answer = SendCommand(options, Command::kToggle);
      }
      // Whatever is still posted runs before the state is asked.
      const std::intptr_t expected = c.hidden ? kAnswerHidden : kAnswerNormal;
      std::intptr_t status = -1;
      for (int i = 0; i < 100 && status != expected; ++i, Sleep(20))
        status = SendCommand(options, Command::kStatus);
      if (status != expected) failures.push_back(std::string(c.name) + ": wrong final state");
      if (c.steps.back() != kKey && answer != expected)
        failures.push_back(std::string(c.name) + ": answered " + std::to_string(answer));
    }
    SendCommand(options, Command::kExit);
  });
  EXPECT_EQ(app.Run(SW_SHOWNORMAL), 0);
  user.join();
  EXPECT_TRUE(failures.empty()) << ::testing::PrintToString(failures);
  RegDeleteTreeW(HKEY_CURRENT_USER, L"software\\Tarnwell\\Velmora");
}

// A held hot key: the keyboard repeats its key-down about 30 times a second while each
// toggle takes 150 ms. It keeps toggling while held, never has more than one toggle waiting,
// and at most the toggle under way when it is let go runs after that.
TEST(RequestOrder, AHeldKeysRepeatsAddAtMostOnePendingToggle) {
  std::atomic<int> runs{0}, runsAtRelease{-1};
  KeyboardHook hook({[&] {
                       ++runs;
                       Sleep(150);
                     },
                     {},
                     {}});
  hook.SetHotKeys({VK_F9}, {});
  ASSERT_EQ(hook.Install(), 0u);
  std::atomic<int> mostOutstanding{0};
  std::atomic<bool> released{false};
  std::thread keyboard([&] {
    for (int i = 0; i < 45; ++i) {  // 1.5 s
      SendKeys({{VK_F9, false}});
      for (int j = 0; j < 33; ++j, Sleep(1))
        mostOutstanding =
            std::max(mostOutstanding.load(), hook.Backlog().Outstanding(HotKeyBacklog::kHide));
    }
    SendKeys({{VK_F9, true}});
    runsAtRelease = runs.load();
    released = true;
  });
  EXPECT_TRUE(PumpUntil([&] { return released.load(); }, 20000));
  keyboard.join();
  PumpUntil([] { return false; }, 600);  // what is left runs
  EXPECT_LE(mostOutstanding.load(), 1);
  EXPECT_GE(runs.load(), 4);  // toggled while held
  EXPECT_LE(runs.load() - runsAtRelease.load(), 1);
  // A second press after the release counts.
  const int before = runs.load();
  SendKeys({{VK_F9, false}, {VK_F9, true}});
  EXPECT_TRUE(PumpUntil([&] { return runs.load() == before + 1; }, 5000));
}

// A hook that Windows removed without notice: the hook's thread sees the keys typed after
// it through raw input, installs the hook afresh, and the hot key works again.
std::atomic<HHOOK> lastHook{nullptr};
std::atomic<int> installs{0};
HHOOK RecordingInstaller(HOOKPROC proc, HINSTANCE module) {
  ++installs;
  HHOOK hook = SetWindowsHookExW(WH_KEYBOARD_LL, proc, module, 0);
  lastHook = hook;
  return hook;
}

TEST(HookThreadAlone, AHookThatSilentlyStoppedIsInstalledAgain) {
  installs = 0;
  int runs = 0;
  KeyboardHook hook({[&] { ++runs; }, {}, {}}, RecordingInstaller);
  hook.SetHotKeys({VK_F9}, {});
  ASSERT_EQ(hook.Install(), 0u);
  SendKeys({{VK_F9, false}, {VK_F9, true}});
  ASSERT_TRUE(PumpUntil([&] { return runs == 1; }, 5000));

  // What the system does to a hook whose call took too long.
  ASSERT_TRUE(UnhookWindowsHookEx(lastHook.load()));
  SendKeys({{VK_F9, false}, {VK_F9, true}});
  PumpUntil([] { return false; }, 300);
  EXPECT_EQ(runs, 1);  // lost, as it is on Windows
  for (int i = 0; i < 4 && hook.Replacements() == 0; ++i) {
    SendKeys({{VK_F13, false}, {VK_F13, true}});
    PumpUntil([&] { return hook.Replacements() > 0; }, 300);
  }
  // Wine (8.0) sends no raw input for keys injected with SendInput, which is all this test
  // can type: there the check is shown only against its model (the unit tests of HookHealth).
  if (hook.RawKeyDowns() == 0) GTEST_SKIP() << "no raw input for injected keys (Wine)";
  EXPECT_EQ(hook.Replacements(), 1);
  EXPECT_EQ(installs.load(), 2);
  SendKeys({{VK_F9, false}, {VK_F9, true}});
  EXPECT_TRUE(PumpUntil([&] { return runs == 2; }, 5000));
}

// A modifier's key-down that the system did not pass to the hook (a call that outran its time
// limit) still counts for the hot key: the second view of the keyboard saw it go down.
HOOKPROC passedOverProc = nullptr;
std::atomic<int> shiftDownsPassedOver{0};
LRESULT CALLBACK PassingOverShiftOnce(int code, WPARAM message, LPARAM event) {
  const auto* data = reinterpret_cast<const KBDLLHOOKSTRUCT*>(event);
  if (code == HC_ACTION && message == WM_KEYDOWN &&
      (data->vkCode == VK_LSHIFT || data->vkCode == VK_SHIFT) && shiftDownsPassedOver == 0) {
    ++shiftDownsPassedOver;
    return CallNextHookEx(nullptr, code, message, event);
  }
  return passedOverProc(code, message, event);
}
HHOOK PassingOverInstaller(HOOKPROC proc, HINSTANCE module) {
  passedOverProc = proc;
  return SetWindowsHookExW(WH_KEYBOARD_LL, PassingOverShiftOnce, module, 0);
}

TEST(HookThreadAlone, AModifierDownTheHookWasPassedOverForStillCounts) {
  shiftDownsPassedOver = 0;
  int runs = 0;
  KeyboardHook hook({[&] { ++runs; }, {}, {}}, PassingOverInstaller);
  hook.SetHotKeys({VK_F9, true}, {});
  ASSERT_EQ(hook.Install(), 0u);
  SendKeys({{VK_SHIFT, false}});
  PumpUntil([&] { return hook.RawKeyDowns() > 0; }, 1000);
  SendKeys({{VK_F9, false}, {VK_F9, true}, {VK_SHIFT, true}});
  PumpUntil([&] { return runs == 1; }, 3000);
  EXPECT_EQ(shiftDownsPassedOver.load(), 1);
  // Wine (8.0) sends no raw input for keys this process injects: there the second view has
  // nothing to tell, and the press is lost as it was before.
  if (hook.RawKeyDowns() == 0) GTEST_SKIP() << "no raw input for injected keys (Wine)";
  EXPECT_EQ(runs, 1);
}

// An installation the hook's thread does not answer is reported as a time-out, and Remove
// waits for that thread no longer than its limit.
HANDLE installerGate = nullptr;
HHOOK StuckInstaller(HOOKPROC, HINSTANCE) {
  WaitForSingleObject(installerGate, 20000);
  SetLastError(ERROR_ACCESS_DENIED);
  return nullptr;
}

TEST(HookThreadAlone, WaitsForTheHooksThreadHaveLimits) {
  installerGate = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  {
    KeyboardHook hook({[] {}, {}, {}}, StuckInstaller);
    ULONGLONG start = GetTickCount64();
    EXPECT_EQ(hook.Install(), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_LT(GetTickCount64() - start, KeyboardHook::kAnswerTimeoutMs + 1000);
    EXPECT_EQ(win::SystemErrorText(WAIT_TIMEOUT).find("memory"), std::string::npos);
    start = GetTickCount64();
    EXPECT_FALSE(hook.Remove());
    EXPECT_LT(GetTickCount64() - start, KeyboardHook::kRemoveTimeoutMs + 1000);
  }
  // The thread left behind ends once its installer returns, with what it uses.
  SetEvent(installerGate);
  Sleep(200);
}

// A hook thread that ended unasked is started again, and the user told once.
TEST(HookThreadAlone, AnEndedThreadIsStartedAgainAndToldOnce) {
  int runs = 0;
  std::vector<std::string> told;
  KeyboardHook hook({[&] { ++runs; }, {}, [&](const std::string& m) { told.push_back(m); }});
  hook.SetHotKeys({VK_F9}, {});
  ASSERT_EQ(hook.Install(), 0u);
  for (int i = 0; i < 2; ++i) {
    const DWORD before = hook.ThreadId();
    PostThreadMessageW(before, WM_QUIT, 0, 0);
    EXPECT_TRUE(PumpUntil([&] { return hook.ThreadId() != before && hook.Installed(); }, 8000));
  }
  EXPECT_EQ(told.size(), 1u);
  SendKeys({{VK_F9, false}, {VK_F9, true}});
  EXPECT_TRUE(PumpUntil([&] { return runs == 1; }, 5000));
}

}  // namespace
}  // namespace velmora
