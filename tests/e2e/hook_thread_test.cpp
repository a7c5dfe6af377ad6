// The keyboard never waits for the program: the hook decides on a thread of its own and the
// work of a hot key runs after the key has gone on. Many windows of this process, each noting
// when it is hidden and shown, and a window of its own thread that notes when a typed key
// reaches it.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/fixtures.h"
#include "tests/e2e/harness.h"

using namespace e2e;
using namespace velmora;

namespace {

// Windows titled "Crowd N" on a thread of their own. Each WM_SHOWWINDOW they receive is
// noted with a running number, so that the order of every hide and show can be read back.
class Crowd {
 public:
  struct Change {
    int window;
    bool shown;
  };

  explicit Crowd(int count) {
    HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    thread_ = std::thread([this, count, ready] {
      WNDCLASSA wc{};
      wc.lpfnWndProc = Proc;
      wc.hInstance = GetModuleHandleA(nullptr);
      wc.lpszClassName = "VelmoraTestCrowd";
      RegisterClassA(&wc);
      threadId_ = GetCurrentThreadId();
      for (int i = 0; i < count; ++i) {
        HWND w = CreateWindowExA(0, wc.lpszClassName, ("Crowd " + std::to_string(i)).c_str(),
                                 WS_OVERLAPPEDWINDOW, 30 + (i % 30) * 6, 30 + (i % 30) * 6, 160, 90,
                                 nullptr, nullptr, wc.hInstance, nullptr);
        SetWindowLongPtrA(w, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        windows_.push_back(w);
        ShowWindow(w, SW_SHOWNOACTIVATE);
      }
      SetEvent(ready);
      MSG msg;
      while (GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
      for (HWND w : windows_) DestroyWindow(w);
    });
    WaitForSingleObject(ready, 120000);
    CloseHandle(ready);
    Settle(300);
    Forget();
  }
  ~Crowd() {
    PostThreadMessageA(threadId_, WM_QUIT, 0, 0);
    thread_.join();
  }
  int Size() const { return static_cast<int>(windows_.size()); }
  HWND operator[](int i) const { return windows_[static_cast<std::size_t>(i)]; }
  int VisibleCount() const {
    return static_cast<int>(std::count_if(windows_.begin(), windows_.end(),
                                          [](HWND w) { return IsWindowVisible(w) != FALSE; }));
  }
  std::vector<Change> Changes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return changes_;
  }
  void Forget() {
    std::lock_guard<std::mutex> lock(mutex_);
    changes_.clear();
  }

 private:
  static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_SHOWWINDOW) {
      if (auto* self = reinterpret_cast<Crowd*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA))) {
        const auto at = std::find(self->windows_.begin(), self->windows_.end(), hwnd);
        std::lock_guard<std::mutex> lock(self->mutex_);
        self->changes_.push_back({static_cast<int>(at - self->windows_.begin()), wParam != 0});
      }
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
  }
  std::thread thread_;
  DWORD threadId_ = 0;
  std::vector<HWND> windows_;
  mutable std::mutex mutex_;
  std::vector<Change> changes_;
};

INPUT Key(WORD vk, bool up) {
  INPUT in{};
  in.type = INPUT_KEYBOARD;
  in.ki.wVk = vk;
  in.ki.wScan = static_cast<WORD>(MapVirtualKeyA(vk, MAPVK_VK_TO_VSC));
  in.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
  return in;
}

// Shift goes down and settles; then the hide hot key, pressed times, Shift's release and
// the keys in after, in one stream. Returns the moment the stream was sent.
double PressHideHotKey(const Velmora& app, int times, const std::vector<WORD>& after = {}) {
  app.Sync();
  INPUT shift = Key(VK_SHIFT, false);
  SendInput(1, &shift, sizeof shift);
  WaitFor([] { return (GetAsyncKeyState(VK_SHIFT) & 0x8000) != 0; }, 2000);
  Settle(60);
  std::vector<INPUT> stream;
  for (int i = 0; i < times; ++i) {
    stream.push_back(Key(VK_F12, false));
    stream.push_back(Key(VK_F12, true));
  }
  stream.push_back(Key(VK_SHIFT, true));
  for (WORD vk : after) {
    stream.push_back(Key(vk, false));
    stream.push_back(Key(vk, true));
  }
  const double sent = NowMs();
  SendInput(static_cast<UINT>(stream.size()), stream.data(), sizeof(INPUT));
  return sent;
}

class HookThread : public LaterStartTest {
 protected:
  bool StartWithList(Velmora& app, const std::string& list) {
    WriteFileBytes(ListPath(), list);
    return app.Start();
  }
};

// With 800 windows to hide, a key typed right after the hide key, and right after the
// restore key, reaches its window long before the work is done (with the hook on the
// user-interface thread it waited for all of it).
TEST_F(HookThread, AKeyTypedRightAfterTheHotKeyArrivesLongBeforeTheHideOrRestoreEnds) {
  Crowd crowd(800);
  Velmora app;
  ASSERT_TRUE(StartWithList(app, "crowd"));
  KeyArrivals pad;
  for (const bool hide : {true, false}) {
    SCOPED_TRACE(hide ? "hide" : "restore");
    const int before = pad.Received();
    const double sent = PressHideHotKey(app, 1, {VK_F13});
    const int wanted = hide ? 0 : crowd.Size();
    ASSERT_TRUE(WaitFor([&] { return crowd.VisibleCount() == wanted; }, 60000));
    const double done = NowMs();
    ASSERT_TRUE(WaitFor([&] { return pad.Received() > before; }, 10000));
    const double arrived = pad.ReceivedAt(before) - sent, finished = done - sent;
    EXPECT_LT(arrived, finished / 2)
        << "key after " << arrived << " ms, work done after " << finished << " ms";
  }
}

// The hide key held down for 1.5 s while the keyboard repeats its key-down 30 times a second,
// with 800 windows to hide: the windows go on toggling while it is held, and stop changing
// within one toggle's time (at least 3 s) after it is let go (before repeats were dropped,
// they went on for 9 s and more).
TEST_F(HookThread, AHeldHotKeySettlesSoonAfterItIsLetGo) {
  Crowd crowd(800);
  Velmora app;
  ASSERT_TRUE(StartWithList(app, "crowd"));
  FocusWindow focus;
  // One toggle's time on this machine now: a hide of the 800, from the key to the last change.
  const double pressed = PressHideHotKey(app, 1);
  ASSERT_TRUE(WaitFor([&] { return crowd.VisibleCount() == 0; }, 60000));
  const double oneToggle = NowMs() - pressed;
  PressHideHotKey(app, 1);
  ASSERT_TRUE(WaitFor([&] { return crowd.VisibleCount() == crowd.Size(); }, 60000));
  crowd.Forget();
  app.Sync();
  INPUT shift = Key(VK_SHIFT, false);
  SendInput(1, &shift, sizeof shift);
  WaitFor([] { return (GetAsyncKeyState(VK_SHIFT) & 0x8000) != 0; }, 2000);
  Settle(60);
  const double start = NowMs();
  for (int i = 0; NowMs() - start < 1500; ++i) {
    INPUT down = Key(VK_F12, false);
    SendInput(1, &down, sizeof down);
    while (NowMs() - start < (i + 1) * 1000.0 / 30) Sleep(2);
  }
  INPUT release[] = {Key(VK_F12, true), Key(VK_SHIFT, true)};
  SendInput(2, release, sizeof release[0]);
  const double released = NowMs();
  const std::size_t changesWhileHeld = crowd.Changes().size();
  // Settled: no window changed for longer than a toggle takes.
  const double quietMs = std::max(3000.0, 1.5 * oneToggle);
  std::size_t seen = changesWhileHeld;
  double lastChange = released;
  while (NowMs() - lastChange < quietMs && NowMs() - released < 60000) {
    const std::size_t now = crowd.Changes().size();
    if (now != seen) {
      seen = now;
      lastChange = NowMs();
    }
    Sleep(10);
  }
  EXPECT_GT(seen, 0u);  // the held key toggled (under load its first change may come late)
  // At most the toggle under way at the release: one toggle's time, and at least 3 s.
  EXPECT_LT(lastChange - released, std::max(3000.0, oneToggle))
      << "still changing " << lastChange - released << " ms after the release; one toggle "
      << oneToggle << " ms";
  // Whatever state it settled in, the windows agree with it.
  app.Sync();
  const bool hidden = app.Text(app.Control(kHideButton)) != "Hide";
  EXPECT_EQ(crowd.VisibleCount(), hidden ? 0 : crowd.Size());
}

// Two presses in quick succession: the second waits for the first hide, then restores
// exactly the windows it hid. Every window is hidden once and shown once, and no show comes
// before the last hide.
TEST_F(HookThread, AHotKeyPressedTwiceQuicklyHidesThenRestoresExactly) {
  Crowd crowd(400);
  Targets others({"Unrelated editor"});
  Velmora app;
  ASSERT_TRUE(StartWithList(app, "crowd"));
  FocusWindow focus;
  PressHideHotKey(app, 2);
  ASSERT_TRUE(WaitFor([&] { return crowd.Changes().size() == 2u * crowd.Size(); }, 60000));
  app.Sync();
  const std::vector<Crowd::Change> changes = crowd.Changes();
  std::vector<int> hides(crowd.Size()), shows(crowd.Size());
  std::size_t lastHide = 0, firstShow = changes.size();
  for (std::size_t i = 0; i < changes.size(); ++i) {
    if (changes[i].shown) {
      ++shows[static_cast<std::size_t>(changes[i].window)];
      firstShow = std::min(firstShow, i);
    } else {
      ++hides[static_cast<std::size_t>(changes[i].window)];
      lastHide = i;
    }
  }
  EXPECT_EQ(std::count(hides.begin(), hides.end(), 1), crowd.Size());
  EXPECT_EQ(std::count(shows.begin(), shows.end(), 1), crowd.Size());
  EXPECT_LT(lastHide, firstShow);
  EXPECT_EQ(crowd.VisibleCount(), crowd.Size());
  EXPECT_TRUE(IsWindowVisible(others[0]));
  EXPECT_EQ(app.Text(app.Control(kHideButton)), "Hide");
}

// Windows is known to drop low-level hooks across a lock and a sleep; the program installs
// its hook afresh at the unlock and the resume, and the hot key works on, whichever program
// has the focus: one of this process, or the program's own window.
TEST_F(HookThread, TheHotKeyWorksAfterAnUnlockAndAResumeWhereverTheFocusIs) {
  Targets targets({"Ledger - Accounts", "Editor"});
  Velmora app;
  ASSERT_TRUE(StartWithList(app, "ledger"));
  DWORD_PTR result = 0;
  ASSERT_TRUE(SendMessageTimeoutA(app.Controller(), WM_WTSSESSION_CHANGE, WTS_SESSION_UNLOCK, 0,
                                  SMTO_NORMAL, 10000, &result));
  ASSERT_TRUE(SendMessageTimeoutA(app.Controller(), WM_POWERBROADCAST, PBT_APMRESUMEAUTOMATIC, 0,
                                  SMTO_NORMAL, 10000, &result));
  EXPECT_EQ(result, static_cast<DWORD_PTR>(TRUE));
  {
    FocusWindow focus;
    SendKeyCombo({VK_SHIFT}, VK_F12, &app);
    EXPECT_TRUE(WaitFor([&] { return !IsWindowVisible(targets[0]); }));
    SendKeyCombo({VK_SHIFT}, VK_F12, &app);
    EXPECT_TRUE(WaitFor([&] { return IsWindowVisible(targets[0]) != FALSE; }));
  }
  // The program's own hide-list editor has the focus: its thread takes the keys, while the
  // hook's thread decides.
  ASSERT_TRUE(OpenOptionsAndClick(app, kHideListEdit));
  SendKeyCombo({VK_SHIFT}, VK_F12, &app);
  EXPECT_TRUE(WaitFor([&] { return !IsWindowVisible(targets[0]); }));
  EXPECT_TRUE(IsWindowVisible(targets[1]));
  SendKeyCombo({VK_SHIFT}, VK_F12, &app);
  EXPECT_TRUE(WaitFor([&] { return IsWindowVisible(targets[0]) != FALSE; }));
  EXPECT_EQ(app.HideListText(), "ledger");  // the key went on to the editor, and typed nothing
}

// Ending the program while a hide of many windows runs: the hide ends, the shutdown shows
// every window again, and the program exits with 0.
TEST_F(HookThread, EndingTheProgramDuringAHideOfManyWindowsShowsThemAllAndExitsWith0) {
  Crowd crowd(800);
  Velmora app;
  ASSERT_TRUE(StartWithList(app, "crowd"));
  FocusWindow focus;
  PressHideHotKey(app, 1);
  ASSERT_TRUE(WaitFor([&] { return !crowd.Changes().empty(); }, 30000));  // the hide began
  PostMessageA(app.Controller(), WM_CLOSE, 0, 0);
  DWORD exitCode = 1;
  ASSERT_TRUE(app.WaitForExit(&exitCode, 60000));
  EXPECT_EQ(exitCode, 0u);
  EXPECT_TRUE(WaitFor([&] { return crowd.VisibleCount() == crowd.Size(); }, 30000))
      << crowd.VisibleCount() << " of " << crowd.Size() << " visible";
}

}  // namespace
