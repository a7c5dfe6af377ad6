// An in-memory desktop: a z-ordered list of windows with titles, visibility and owners,
// and a log of the calls that change windows.
#pragma once

#include <algorithm>
#include <cctype>
#include <set>
#include <string>
#include <vector>

#include "platform/desktop.h"

namespace velmora::testing {

struct FakeWindow {
  WindowHandle handle = 0;
  std::string title;
  bool visible = true;
  bool exists = true;
  unsigned processId = 100;
};

class FakeDesktop : public Desktop {
 public:
  // Top of the z-order first.
  std::vector<FakeWindow> windows;
  std::vector<std::string> log;

  FakeWindow& Add(WindowHandle h, std::string title, bool visible = true) {
    windows.push_back({h, std::move(title), visible, true, 100});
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
  std::string WindowTitle(WindowHandle window) override {
    FakeWindow* w = Find(window);
    return w ? w->title.substr(0, kMaxTitle) : std::string();
  }
  void HideWindow(WindowHandle window) override {
    log.push_back("hide " + std::to_string(window));
    if (FakeWindow* w = Find(window)) w->visible = false;
  }
  void ShowWindowNoActivate(WindowHandle window) override {
    log.push_back("show " + std::to_string(window));
    if (FakeWindow* w = Find(window)) w->visible = true;
  }

 private:
  WindowHandle NextFrom(std::size_t i) {
    for (; i < windows.size(); ++i)
      if (windows[i].exists) return windows[i].handle;
    return 0;
  }
};

// ASCII upper-casing and a configurable set of lead bytes, standing in for a code page.
class FakeAnsi : public AnsiText {
 public:
  std::set<unsigned char> leadBytes;
  int upperCalls = 0;
  void UpperCase(std::string& text) override {
    ++upperCalls;
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  bool IsLeadByte(unsigned char byte) override { return leadBytes.count(byte) != 0; }
};

}  // namespace velmora::testing
