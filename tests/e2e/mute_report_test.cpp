// "Mute hidden programs" and the report of windows a hide left visible, on the real
// velmora.exe with targets in processes of their own.
#include <gtest/gtest.h>

#include <iostream>

#include "audio/win32/core_audio.h"
#include "audio/win32/processes.h"
#include "hiding/win32/record_file.h"
#include "tests/e2e/fixtures.h"
#include "tests/e2e/harness.h"

using namespace e2e;
using namespace velmora;

namespace {

// The target's report of its own stream (tests/targets/targets.cpp).
enum AudioState { kUnknown = 0, kNoAudio = 1, kPlaying = 2, kPlayingMuted = 3 };

int AudioOf(HWND target) {
  return static_cast<int>(reinterpret_cast<INT_PTR>(GetPropW(target, L"VelmoraAudio")));
}
bool SessionsListed(HWND target) {
  return reinterpret_cast<INT_PTR>(GetPropW(target, L"VelmoraAudioSessions")) == 1;
}

class MuteAndReport : public LaterStartTest {
 protected:
  void Toggle(const Velmora& app) {
    PostMessageA(app.Options(), kTrayCallbackMessage, 1, WM_LBUTTONUP);
  }
  std::string Status(const Velmora& app) { return app.Text(app.Control(kStatusBar)); }
};

// The menu item is the third from the end: Up from nothing reaches Exit, then (past the
// separator) the item.
void ChooseMuteHiddenItem(const Velmora& app) {
  MouseMoveTo(400, 300);
  PostMessageA(app.Options(), kTrayCallbackMessage, 1, WM_RBUTTONUP);
  ASSERT_TRUE(WaitFor([&] {
    HWND menu = FindWindowA("#32768", nullptr);
    return menu != nullptr && IsWindowVisible(menu);
  }));
  SendKeyCombo({}, VK_UP, &app);
  SendKeyCombo({}, VK_UP, &app);
  SendKeyCombo({}, VK_RETURN, &app);
  app.Sync();
}

TEST_F(MuteAndReport, TheMenuItemTurnsTheSettingOverAndEverySaveKeepsIt) {
  for (DWORD expected : {1u, 0u}) {
    Velmora app;
    ASSERT_TRUE(app.Start());
    ChooseMuteHiddenItem(app);
    ASSERT_TRUE(app.Exit());  // the close query saves the settings
    DWORD type = 0;
    std::string bytes;
    ASSERT_TRUE(ReadValue(kSettingsKey, "MuteHidden", type, bytes));
    EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(bytes, std::string(reinterpret_cast<const char*>(&expected), 4));
  }
}

TEST_F(MuteAndReport, AWindowThatShowsItselfAgainIsNamedAndAHideWhereAllWentSaysNothing) {
  WriteFileBytes(ListPath(), "Ledger");
  TargetProcess quiet("ledger.exe", {"Ledger 2024"});
  Velmora app;
  ASSERT_TRUE(app.Start());
  ASSERT_TRUE(OpenOptionsAndClick(app, kHideListEdit));  // the status bar is seen
  MouseMoveTo(5, 5);  // off the window, so that no move of ours replaces the report

  // Every window went: the bar stays empty past the settling time.
  app.SetText(app.Control(kStatusBar), "");
  Toggle(app);
  ASSERT_TRUE(WaitFor([&] { return !IsWindowVisible(quiet.Windows().at(0)); }));
  EXPECT_FALSE(WaitFor([&] { return !Status(app).empty(); }, 1500)) << Status(app);
  Toggle(app);
  ASSERT_TRUE(WaitFor([&] { return IsWindowVisible(quiet.Windows().at(0)) != FALSE; }));

  TargetProcess stubborn("ledgerview.exe", {"Ledger viewer [stubborn]"});
  Toggle(app);
  EXPECT_TRUE(WaitFor([&] {
    return Status(app) == "1 window could not be hidden: Ledger viewer [stubborn]";
  })) << Status(app);
  EXPECT_FALSE(IsWindowVisible(quiet.Windows().at(0)));
  // The report gives way once the pointer moves over the window.
  RECT r{};
  GetWindowRect(app.Control(kHideButton), &r);
  MouseMoveTo((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  EXPECT_TRUE(WaitFor([&] { return Status(app) == "Click to hide / unhide selected windows"; }))
      << Status(app);
  Toggle(app);
}

// With the option on, the hide mutes the sessions of the hidden programs and the restore
// unmutes them; a session muted before stays muted; a kill during the hide and a new start
// unmute too. Wine 8 gives one output device here (scripts/wine-session.sh configures a null
// ALSA device) and a stream plays on it, but it lists no sessions to another program
// (IAudioSessionManager2::GetSessionEnumerator and RegisterSessionNotification return
// E_NOTIMPL), so nothing can be muted: there the test checks that the hide and the restore go
// on untouched, and the muting itself is tested against fakes (tests/inproc/core_audio_test).
TEST_F(MuteAndReport, TheHideMutesTheHiddenProgramsAndTheRestoreUnmutesThem) {
  SetDword("MuteHidden", 1);
  WriteFileBytes(ListPath(), "Movie");
  TargetProcess movie("movie.exe", {"Movie player [audio]"});
  TargetProcess chime("chime.exe", {"Movie chime [audio][muted]"});
  HWND player = movie.Windows().at(0), muted = chime.Windows().at(0);
  ASSERT_TRUE(WaitFor([&] { return AudioOf(player) != kUnknown && AudioOf(muted) != kUnknown; }));
  if (AudioOf(player) == kNoAudio) GTEST_SKIP() << "no audio output device on this machine";
  ASSERT_EQ(AudioOf(player), kPlaying);
  ASSERT_EQ(AudioOf(muted), kPlayingMuted);
  const bool listed = SessionsListed(player);
  if (!listed) std::cout << "This system lists no audio sessions (Wine): nothing can be muted.\n";

  Velmora app;
  ASSERT_TRUE(app.Start());
  Toggle(app);
  ASSERT_TRUE(WaitFor([&] { return !IsWindowVisible(player) && !IsWindowVisible(muted); }));
  if (listed) {
    EXPECT_TRUE(WaitFor([&] { return AudioOf(player) == kPlayingMuted; }));
  }
  app.Sync();  // the program answers: the audio work held nothing up
  Toggle(app);
  ASSERT_TRUE(WaitFor([&] { return IsWindowVisible(player) && IsWindowVisible(muted); }));
  EXPECT_TRUE(WaitFor([&] { return AudioOf(player) == kPlaying; }));
  EXPECT_EQ(AudioOf(muted), kPlayingMuted);

  // Killed during a hide: the next start shows the windows and unmutes the sessions.
  Toggle(app);
  ASSERT_TRUE(WaitFor([&] { return !IsWindowVisible(player); }));
  if (listed) {
    ASSERT_TRUE(WaitFor([&] { return AudioOf(player) == kPlayingMuted; }));
  }
  app.Kill();
  Velmora again;
  ASSERT_TRUE(again.Start());
  EXPECT_TRUE(WaitFor([&] { return IsWindowVisible(player) != FALSE; }));
  EXPECT_TRUE(WaitFor([&] { return AudioOf(player) == kPlaying; }));
  EXPECT_EQ(AudioOf(muted), kPlayingMuted);
}

}  // namespace

namespace {

// A Store app's window is a frame of the frame host's process with the app's core window
// inside it: the sound is the app's. Here the frame is a target's, and the core window one
// of this process, put inside it.
TEST(AudioProcesses, AStoreAppFrameStandsForTheProcessOfItsCoreWindowToo) {
  TargetProcess host("framehost.exe", {"Store app [frame]", "Ordinary window"});
  const std::vector<HWND> windows = host.Windows();
  ASSERT_EQ(windows.size(), 2u);
  HWND frame = windows[0], ordinary = windows[1];
  char cls[64] = {};
  GetClassNameA(frame, cls, sizeof cls);
  if (std::string(cls) != "ApplicationFrameWindow") std::swap(frame, ordinary);
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"Windows.UI.Core.CoreWindow";
  RegisterClassW(&wc);
  HWND core = CreateWindowExW(0, wc.lpszClassName, L"", WS_CHILD, 0, 0, 10, 10, frame, nullptr,
                              wc.hInstance, nullptr);
  ASSERT_NE(core, nullptr);
  const std::uint32_t hostPid = host.Pid(), self = GetCurrentProcessId();
  const auto handle = [](HWND w) { return reinterpret_cast<velmora::WindowHandle>(w); };
  velmora::Win32ProcessIdentity identity;
  const std::uint64_t hostCreated = identity.ProcessCreationTime(hostPid).value_or(0);
  const std::uint64_t selfCreated = identity.ProcessCreationTime(self).value_or(0);
  ASSERT_NE(hostCreated, 0u);
  const velmora::RecordedWindow hostOwner{0, hostPid, hostCreated};
  using Keys = std::vector<velmora::ProcessKey>;

  EXPECT_EQ(
      velmora::HiddenProgramsOf({handle(frame), handle(ordinary)}, {hostOwner, hostOwner}, identity)
          .processes,
      (Keys{{hostPid, hostCreated}, {self, selfCreated}}));
  EXPECT_EQ(velmora::HiddenProgramsOf({handle(ordinary)}, {hostOwner}, identity).processes,
            (Keys{{hostPid, hostCreated}}));
  // An owner that could not be told adds nothing; the core window still counts.
  EXPECT_EQ(velmora::HiddenProgramsOf({handle(frame)}, {{}}, identity).processes,
            (Keys{{self, selfCreated}}));
  DestroyWindow(core);
}

}  // namespace
