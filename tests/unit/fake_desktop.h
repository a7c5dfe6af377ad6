// An in-memory desktop: a z-ordered list of windows with titles, visibility and owners,
// and a log of the calls that change windows.
#pragma once

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/desktop.h"
#include "platform/text.h"

namespace velmora::testing {

struct FakeWindow {
  WindowHandle handle = 0;
  std::string title;  // UTF-8
  bool visible = true;
  bool exists = true;
  unsigned processId = 100;
  // Windows' rules Wine does not show: the window's owner (GW_OWNER; owned windows lie above
  // their owner in the z-order), how DWM cloaks it and on which virtual desktop it is, a hide
  // that the system refuses (a window of a process of a higher integrity level) or that the
  // window's program undoes (it shows itself again), and a Store app's frame, whose app is
  // the process of its core window (0: the core window is detached and the app cannot be found).
  WindowHandle owner = 0;
  Cloaking cloaking = Cloaking::kNone;
  DesktopId desktop{};
  bool refusesHide = false;
  bool showsItselfAgain = false;
  bool frame = false;
  unsigned appProcessId = 0;
};

class FakeDesktop : public Desktop {
 public:
  // Top of the z-order first.
  std::vector<FakeWindow> windows;
  std::vector<std::string> log;

  FakeWindow& Add(WindowHandle h, std::string title, bool visible = true) {
    FakeWindow w;
    w.handle = h;
    w.title = std::move(title);
    w.visible = visible;
    windows.push_back(w);
    return windows.back();
  }
  FakeWindow* Find(WindowHandle h) {
    for (auto& w : windows)
      if (w.handle == h && w.exists) return &w;
    return nullptr;
  }
  bool Visible(WindowHandle h) {
    FakeWindow* w = Find(h);
    return w != nullptr && w->visible;
  }

  WindowHandle FirstTopLevel() override { return NextFrom(0); }
  WindowHandle NextTopLevel(WindowHandle window) override {
    for (std::size_t i = 0; i < windows.size(); ++i)
      if (windows[i].handle == window) return NextFrom(i + 1);
    return 0;
  }
  bool IsWindowVisible(WindowHandle window) override { return Visible(window); }
  bool IsWindow(WindowHandle window) override { return Find(window) != nullptr; }
  std::u16string WindowTitle(WindowHandle window) override {
    FakeWindow* w = Find(window);
    return w ? std::u16string(CutTitle(Utf8ToUtf16(w->title))) : std::u16string();
  }
  // The owner a hide or show is given, when it is not the window's own, is logged too.
  // A refused hide is logged and changes nothing; a window that shows itself again is hidden
  // until Settle, as its program's answer comes later.
  bool HideWindow(WindowHandle window, std::uint32_t processId) override {
    log.push_back("hide " + std::to_string(window) + Owner(window, processId));
    FakeWindow* w = Find(window);
    if (w == nullptr) return false;
    if (w->refusesHide) return false;
    w->visible = false;
    return true;
  }
  void ShowWindowNoActivate(WindowHandle window, std::uint32_t processId) override {
    log.push_back("show " + std::to_string(window) + Owner(window, processId));
    if (FakeWindow* w = Find(window)) w->visible = true;
  }
  // The programs of the windows that show themselves again have answered.
  void Settle() {
    for (auto& w : windows)
      if (w.exists && w.showsItselfAgain) w.visible = true;
  }
  std::map<unsigned, int> ownerQueries;  // by window
  WindowHandle WindowOwner(WindowHandle window) override {
    ++ownerQueries[static_cast<unsigned>(window)];
    FakeWindow* w = Find(window);
    return w ? w->owner : 0;
  }
  std::map<unsigned, int> cloakingQueries;  // by window
  Cloaking WindowCloaking(WindowHandle window, DesktopId* desktop) override {
    ++cloakingQueries[static_cast<unsigned>(window)];
    FakeWindow* w = Find(window);
    if (w == nullptr) return Cloaking::kNone;
    if (desktop) *desktop = w->cloaking == Cloaking::kOtherDesktop ? w->desktop : DesktopId{};
    return w->cloaking;
  }
  // As IVirtualDesktopManager::MoveWindowToDesktop: only the calling process's own windows
  // move; another process's window is refused.
  unsigned ownProcessId = 1;
  bool MoveToDesktop(WindowHandle window, const DesktopId& desktop) override {
    log.push_back("move " + std::to_string(window) + " to desktop " +
                  std::to_string(static_cast<int>(desktop[0])));
    FakeWindow* w = Find(window);
    if (w == nullptr || w->processId != ownProcessId) return false;
    w->desktop = desktop;
    return true;
  }
  std::optional<std::uint32_t> FrameAppProcessId(WindowHandle window) override {
    FakeWindow* w = Find(window);
    if (w == nullptr || !w->frame) return std::nullopt;
    return w->appProcessId;
  }
  std::map<unsigned, int> processIdQueries;  // by window
  // Programs by process id, as UTF-8 paths; a process missing here cannot be named.
  std::map<unsigned, std::string> programs;
  std::map<unsigned, int> programQueries;
  std::uint32_t WindowProcessId(WindowHandle window) override {
    ++processIdQueries[static_cast<unsigned>(window)];
    FakeWindow* w = Find(window);
    return w ? w->processId : 0;
  }
  std::optional<std::u16string> ProgramPath(std::uint32_t processId) override {
    ++programQueries[processId];
    const auto it = programs.find(processId);
    if (it == programs.end()) return std::nullopt;
    return Utf8ToUtf16(it->second);
  }

 private:
  std::string Owner(WindowHandle window, std::uint32_t processId) {
    FakeWindow* w = Find(window);
    return processId == 0 || (w && w->processId == processId)
               ? std::string()
               : " (given process " + std::to_string(processId) + ")";
  }
  WindowHandle NextFrom(std::size_t i) {
    for (; i < windows.size(); ++i)
      if (windows[i].exists) return windows[i].handle;
    return 0;
  }
};

// Upper-casing of ASCII, Latin-1, Greek and Cyrillic letters, and a double-byte code page
// standing in for the ANSI one: Latin-1, plus lead byte 0x81, which makes one character
// U+3000 + trail byte with the byte after it.
class FakeText : public SystemText {
 public:
  int upperCalls = 0;
  void UpperCase(std::u16string& text) override {
    ++upperCalls;
    for (char16_t& c : text) c = Upper(c);
  }
  std::optional<std::string> ToAnsi(std::u16string_view text) override {
    std::string out;
    for (const char16_t c : text) {
      if (c >= 0x3000 && c <= 0x30FF) {
        out += '\x81';
        out += static_cast<char>(c & 0xFF);
      } else if (c < 0x100 && c != 0x81) {
        out += static_cast<char>(c);
      } else {
        return std::nullopt;
      }
    }
    return out;
  }
  std::u16string FromAnsi(std::string_view bytes) override {
    std::u16string out;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      const auto b = static_cast<unsigned char>(bytes[i]);
      if (b == 0x81 && i + 1 < bytes.size())
        out += static_cast<char16_t>(0x3000 + static_cast<unsigned char>(bytes[++i]));
      else
        out += static_cast<char16_t>(b);
    }
    return out;
  }
  static char16_t Upper(char16_t c) {
    if ((c >= u'a' && c <= u'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7)) return c - 0x20;
    if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) return c - 0x20;  // Greek
    if (c >= 0x430 && c <= 0x44F) return c - 0x20;                // Cyrillic
    return c;
  }
};

}  // namespace velmora::testing
