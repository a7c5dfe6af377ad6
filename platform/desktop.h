// The window-manager and code-page services the portable logic relies on.
// The Win32 implementation lives in platform/win32; tests use an in-memory fake.
#pragma once

#include <cstdint>
#include <string>

namespace velmora {

// A top-level window handle. Handles are compared, never interpreted.
using WindowHandle = std::uintptr_t;

// Longest title that takes part in listing and matching (a 256-byte buffer).
constexpr std::size_t kMaxTitle = 255;

class Desktop {
 public:
  virtual ~Desktop() = default;

  // The top-level window highest in the z-order, or 0.
  virtual WindowHandle FirstTopLevel() = 0;
  // The next window down the z-order, or 0 at the end.
  virtual WindowHandle NextTopLevel(WindowHandle window) = 0;
  virtual bool IsWindowVisible(WindowHandle window) = 0;
  virtual bool IsWindow(WindowHandle window) = 0;
  // The title, cut to kMaxTitle bytes; empty for none.
  virtual std::string WindowTitle(WindowHandle window) = 0;
  // SW_HIDE. Must not wait on the window's thread when that is another one.
  virtual void HideWindow(WindowHandle window) = 0;
  // SW_SHOWNA: shown in its current state, not activated. Same rule on waiting.
  virtual void ShowWindowNoActivate(WindowHandle window) = 0;
};

// The system's ANSI code page as the matching rule needs it.
class AnsiText {
 public:
  virtual ~AnsiText() = default;
  // Upper-cases in place with the user's locale mapping; the length never changes.
  virtual void UpperCase(std::string& text) = 0;
  // True when the byte starts a double-byte character.
  virtual bool IsLeadByte(unsigned char byte) = 0;
};

}  // namespace velmora
