#include "hiding/request_queue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "hotkeys/hotkeys.h"

namespace velmora {
namespace {

// A request made while another runs (from a message loop inside it) runs after it, in the
// order made, and never inside it; a failing request does not stop the ones behind it.
TEST(RequestQueue, RequestsRunOneAtATimeInTheOrderTheyArrived) {
  std::vector<std::string> log;
  int depth = 0, deepest = 0;
  RequestQueue* self = nullptr;
  RequestQueue queue(
      [&](Request r) {
        deepest = std::max(deepest, ++depth);
        log.push_back("begin " + std::to_string(static_cast<int>(r)));
        if (r == Request::kHideKey) {
          // The nested requests, as a message loop inside the work would bring them.
          self->Submit(Request::kHide);
          self->Submit(Request::kShow);
          EXPECT_TRUE(self->Running());
          EXPECT_EQ(self->Waiting(), 2u);
        }
        if (r == Request::kHide) throw std::runtime_error("refused");
        log.push_back("end");
        --depth;
      },
      [&](const std::string& message) {
        log.push_back("failed: " + message);
        --depth;
      });
  self = &queue;
  queue.Submit(Request::kHideKey);
  EXPECT_FALSE(queue.Running());
  EXPECT_EQ(deepest, 1);
  EXPECT_EQ(log, (std::vector<std::string>{"begin 0", "end", "begin 3", "failed: refused",
                                           "begin 4", "end"}));
}

TEST(RequestQueue, AClosedQueueDropsWhatWaitsAndTakesNothingMore) {
  std::vector<Request> ran;
  RequestQueue* self = nullptr;
  RequestQueue queue(
      [&](Request r) {
        ran.push_back(r);
        if (r == Request::kExit) {
          self->Submit(Request::kToggle);  // came in during the shutdown
          self->Close();
        }
      },
      {});
  self = &queue;
  queue.Submit(Request::kExit);
  queue.Submit(Request::kToggle);
  EXPECT_EQ(ran, std::vector<Request>{Request::kExit});
  EXPECT_EQ(queue.Waiting(), 0u);
}

KeyEvent Down(std::uint32_t vk) { return {0, kWmKeyDown, vk, 0}; }
KeyEvent Up(std::uint32_t vk) { return {0, kWmKeyUp, vk, 0}; }

TEST(HeldKeys, ARepeatIsAKeyDownOfAKeyAlreadyDown) {
  HeldKeys held;
  EXPECT_FALSE(held.NoteIsRepeat(Down(kVkF12)));
  EXPECT_TRUE(held.NoteIsRepeat(Down(kVkF12)));
  EXPECT_FALSE(held.NoteIsRepeat(Down(kVkShift)));  // another key between the repeats
  EXPECT_TRUE(held.NoteIsRepeat(Down(kVkF12)));
  EXPECT_FALSE(held.NoteIsRepeat(Up(kVkF12)));
  EXPECT_FALSE(held.NoteIsRepeat(Down(kVkF12)));  // pressed again
  EXPECT_FALSE(held.NoteIsRepeat({0, kWmSysKeyDown, 0xFF, 0}));
  EXPECT_TRUE(held.NoteIsRepeat({0, kWmSysKeyDown, 0xFF, 0}));
  EXPECT_FALSE(held.NoteIsRepeat({1, kWmKeyDown, kVkF11, 0}));  // not an action: not noted
  held.Clear();
  EXPECT_FALSE(held.NoteIsRepeat(Down(kVkF12)));
}

// A held key: its first key-down and every press count; a repeat only while none of the same
// key's work waits or runs. So the key-downs of 1.5 s of auto-repeat while each toggle takes
// 100 ms start one toggle at a time, and none is left once the key is let go.
TEST(HotKeyBacklog, RepeatsAddAtMostOnePendingToggleAndPressesAlwaysCount) {
  HotKeyBacklog backlog;
  EXPECT_TRUE(backlog.Admit(HotKeyBacklog::kHide, false));
  EXPECT_FALSE(backlog.Admit(HotKeyBacklog::kHide, true));
  EXPECT_TRUE(backlog.Admit(HotKeyBacklog::kOptions, true));  // the other key's own count
  EXPECT_TRUE(backlog.Admit(HotKeyBacklog::kHide, false));    // a second press
  EXPECT_EQ(backlog.Outstanding(HotKeyBacklog::kHide), 2);
  backlog.Done(HotKeyBacklog::kHide);
  backlog.Done(HotKeyBacklog::kHide);
  backlog.Done(HotKeyBacklog::kHide);  // one too many (a thread replaced meanwhile) stays at 0
  EXPECT_EQ(backlog.Outstanding(HotKeyBacklog::kHide), 0);
  EXPECT_TRUE(backlog.Admit(HotKeyBacklog::kHide, true));
  backlog.Reset();

  // Time in ms: a key-down every 33 ms for 1.5 s; each admitted one's toggle takes 100 ms
  // and starts when the one before it ends.
  int toggles = 0, mostOutstanding = 0;
  double busyUntil = 0;
  std::vector<double> ends;
  for (int i = 0; i * 33 <= 1500; ++i) {
    const double t = i * 33.0;
    while (!ends.empty() && ends.front() <= t) {
      ends.erase(ends.begin());
      backlog.Done(HotKeyBacklog::kHide);
    }
    if (backlog.Admit(HotKeyBacklog::kHide, i > 0)) {
      ++toggles;
      busyUntil = std::max(busyUntil, t) + 100;
      ends.push_back(busyUntil);
    }
    mostOutstanding = std::max(mostOutstanding, backlog.Outstanding(HotKeyBacklog::kHide));
  }
  EXPECT_EQ(mostOutstanding, 1);
  EXPECT_GE(toggles, 10);            // it kept toggling while held
  EXPECT_LE(busyUntil - 1500, 100);  // settled within one toggle of the release
}

// The hook is installed afresh when the second view of the keyboard sees key-downs in a row
// that the hook did not; a hook that sees more keys than the second view never is.
TEST(HookHealth, KeyDownsTheHookMissedInARowMakeItInstalledAfresh) {
  HookHealth health;
  for (int i = 0; i < 10; ++i) {
    health.HookSawKeyDown();
    EXPECT_FALSE(health.SecondViewSawKeyDown());
  }
  EXPECT_FALSE(health.LastMissed());
  health.HookSawKeyDown();
  health.HookSawKeyDown();  // one the second view did not see
  EXPECT_FALSE(health.SecondViewSawKeyDown());
  EXPECT_FALSE(health.SecondViewSawKeyDown());  // one miss: the order of the two may vary
  EXPECT_TRUE(health.LastMissed());  // a modifier's key-down here is noted from this view
  EXPECT_TRUE(health.SecondViewSawKeyDown());
  health.Reinstalled();
  health.HookSawKeyDown();
  EXPECT_FALSE(health.SecondViewSawKeyDown());
  EXPECT_FALSE(health.LastMissed());
}

}  // namespace
}  // namespace velmora
