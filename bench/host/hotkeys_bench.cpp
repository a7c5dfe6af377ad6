// What the keyboard hook's decision costs per key event, against a call of an empty
// function with the same arguments. Both sit behind a call the compiler may not look
// through, so the figures compare like with like: the hook itself is one such call.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <vector>

#include "hotkeys/hotkeys.h"

namespace velmora::bench {
namespace {

#if defined(__GNUC__) && !defined(__clang__)
#define VELMORA_BENCH_OPAQUE __attribute__((noipa))
#else
#define VELMORA_BENCH_OPAQUE __attribute__((noinline))
#endif

// The thread's key state as GetKeyState reports it: the high bit is "down".
std::array<std::uint8_t, 256> keyState{};

VELMORA_BENCH_OPAQUE HotKeyHits EmptyDecision(const KeyEvent&, const HotKeyDef&, const HotKeyDef&) {
  return {};
}

VELMORA_BENCH_OPAQUE HotKeyHits HookDecision(const KeyEvent& event, const HotKeyDef& hide,
                                             const HotKeyDef& options) {
  return MatchHotKeys(event, hide, options,
                      [](std::uint32_t vk) { return (keyState[vk & 0xFF] & 0x80) != 0; });
}

constexpr std::uint32_t kVkBack = 0x08, kVkReturn = 0x0D, kVkSpace = 0x20, kVkLShift = 0xA0;

// Someone typing: key-downs and key-ups of letters, spaces, Enter, Backspace and Shift.
// None of them is a hot key with the default definitions.
std::vector<KeyEvent> TypingEvents() {
  const char text[] = "Dear Ann, the Report for MARCH is attached.\nRegards, Bo\b\b";
  std::vector<KeyEvent> events;
  for (const char* p = text; events.size() < 256; p = *(p + 1) ? p + 1 : text) {
    const char c = *p;
    std::uint32_t vk = c;
    if (c >= 'a' && c <= 'z') vk = c - 'a' + 'A';
    if (c == ' ' || c == ',' || c == '.') vk = kVkSpace;
    if (c == '\n') vk = kVkReturn;
    if (c == '\b') vk = kVkBack;
    const bool shifted = c >= 'A' && c <= 'Z';
    if (shifted) events.push_back({0, kWmKeyDown, kVkLShift, 0});
    events.push_back({0, kWmKeyDown, vk, 0});
    events.push_back({0, kWmKeyUp, vk, 0x80});
    if (shifted) events.push_back({0, kWmKeyUp, kVkLShift, 0x80});
  }
  events.resize(256);  // a power of two, so the loop wraps with a mask
  return events;
}

// Shift + F12 held down: the first press and its auto-repeats, every one a hide match.
std::vector<KeyEvent> HideHotKeyEvents() {
  return std::vector<KeyEvent>(256, {0, kWmKeyDown, kVkF12, 0});
}

template <HotKeyHits (*Decide)(const KeyEvent&, const HotKeyDef&, const HotKeyDef&)>
void RunEvents(benchmark::State& state, const std::vector<KeyEvent>& events) {
  const HotKeyDef hide = kDefaultHideHotKey;
  const HotKeyDef options = kDefaultOptionsHotKey;
  const std::size_t mask = events.size() - 1;
  std::size_t i = 0;
  for (auto _ : state) {
    HotKeyHits hits = Decide(events[i++ & mask], hide, options);
    benchmark::DoNotOptimize(hits);
  }
  state.SetItemsProcessed(state.iterations());
}

// The event streams must mean what the figures say; a wrong stream would still time.
void CountHits(const std::vector<KeyEvent>& events, int& hide, int& options) {
  hide = options = 0;
  for (const KeyEvent& e : events) {
    const HotKeyHits hits = HookDecision(e, kDefaultHideHotKey, kDefaultOptionsHotKey);
    hide += hits.hide;
    options += hits.options;
  }
}

void BM_HookEmptyFunction(benchmark::State& state) {
  RunEvents<EmptyDecision>(state, TypingEvents());
}

void BM_HookNoMatch(benchmark::State& state) {
  const std::vector<KeyEvent> events = TypingEvents();
  keyState.fill(0);
  keyState[kVkShift] = 0x80;  // held for the capitals; a typing key is still no hot key
  int hide, options;
  CountHits(events, hide, options);
  if (hide != 0 || options != 0) return state.SkipWithError("a typing event matched a hot key");
  RunEvents<HookDecision>(state, events);
}

void BM_HookMatch(benchmark::State& state) {
  const std::vector<KeyEvent> events = HideHotKeyEvents();
  keyState.fill(0);
  keyState[kVkShift] = 0x80;
  int hide, options;
  CountHits(events, hide, options);
  if (hide != static_cast<int>(events.size()) || options != 0)
    return state.SkipWithError("the Shift + F12 events do not all match the hide hot key");
  RunEvents<HookDecision>(state, events);
}

// What the hook's thread now adds to each key event: the held-key note (is it a repeat?),
// the hook-health count, and for the raw input's view of the same key-down its check. The
// decision itself is the same as above (tracked modifiers, no hot key matched).
void BM_HookWithHealthChecks(benchmark::State& state) {
  const std::vector<KeyEvent> events = TypingEvents();
  ModifierTracker modifiers;
  HeldKeys held;
  HookHealth health;
  const HotKeyDef hide = kDefaultHideHotKey;
  const HotKeyDef options = kDefaultOptionsHotKey;
  const std::size_t mask = events.size() - 1;
  std::size_t i = 0;
  for (auto _ : state) {
    const KeyEvent& e = events[i++ & mask];
    health.HookSawKeyDown();
    const bool repeat = held.NoteIsRepeat(e);
    HotKeyHits hits =
        DecideOnHookThread(e, hide, options, modifiers, [](std::uint32_t) { return true; });
    const bool replace = health.SecondViewSawKeyDown();
    benchmark::DoNotOptimize(hits);
    benchmark::DoNotOptimize(repeat);
    benchmark::DoNotOptimize(replace);
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_HookOnItsThread(benchmark::State& state) {
  const std::vector<KeyEvent> events = TypingEvents();
  ModifierTracker modifiers;
  const HotKeyDef hide = kDefaultHideHotKey;
  const HotKeyDef options = kDefaultOptionsHotKey;
  const std::size_t mask = events.size() - 1;
  std::size_t i = 0;
  for (auto _ : state) {
    HotKeyHits hits = DecideOnHookThread(events[i++ & mask], hide, options, modifiers,
                                         [](std::uint32_t) { return true; });
    benchmark::DoNotOptimize(hits);
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_HookEmptyFunction)->MinTime(0.2);
BENCHMARK(BM_HookNoMatch)->MinTime(0.2);
BENCHMARK(BM_HookMatch)->MinTime(0.2);
BENCHMARK(BM_HookOnItsThread)->MinTime(0.2);
BENCHMARK(BM_HookWithHealthChecks)->MinTime(0.2);

}  // namespace
}  // namespace velmora::bench
