// The window-manager and text services the portable logic relies on.
// The Win32 implementation lives in platform/win32; tests use an in-memory fake.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// A top-level window handle. Handles are compared, never interpreted.
using WindowHandle = std::uintptr_t;

// Longest title that takes part in listing and matching, in UTF-16 units (a 256-unit buffer).
constexpr std::size_t kMaxTitle = 255;

// A title cut to kMaxTitle UTF-16 units, one shorter where the cut would split a surrogate
// pair, so that no half character takes part in matching.
std::u16string_view CutTitle(std::u16string_view title);

class Desktop {
 public:
  virtual ~Desktop() = default;

  // The top-level window highest in the z-order, or 0. A walk follows the z-order as it was
  // when it began: a window that moves meanwhile is neither skipped nor met twice.
  virtual WindowHandle FirstTopLevel() = 0;
  // The next window down the z-order of the walk, or 0 at the end.
  virtual WindowHandle NextTopLevel(WindowHandle window) = 0;
  // Whether the top-level window has the visible style (a top-level window's parent, the
  // desktop, always has it).
  virtual bool IsWindowVisible(WindowHandle window) = 0;
  virtual bool IsWindow(WindowHandle window) = 0;
  // The title in UTF-16, cut by CutTitle; empty for none. A window that answers only in its
  // ANSI code page is read as the system converts it.
  virtual std::u16string WindowTitle(WindowHandle window) = 0;
  // SW_HIDE. Must not wait on the window's thread when that is another one. processId is the
  // window's owner as WindowProcessId told it, or 0 when not known: a window of another
  // process is changed without asking who owns it again.
  virtual void HideWindow(WindowHandle window, std::uint32_t processId) = 0;
  // SW_SHOWNA: shown in its current state, not activated. Same rules.
  virtual void ShowWindowNoActivate(WindowHandle window, std::uint32_t processId) = 0;
  // The id of the process that owns the window; 0 when it cannot be told.
  virtual std::uint32_t WindowProcessId(WindowHandle window) = 0;
  // The full path of the process's program file, asked with the limited query right, so that
  // the programs of other users and most elevated ones can be named too; nothing when the
  // process cannot be named.
  virtual std::optional<std::u16string> ProgramPath(std::uint32_t processId) = 0;
};

// The system's text services the hide list needs.
class SystemText {
 public:
  virtual ~SystemText() = default;
  // Upper-cases in place with the system's own wide mapping; the length never changes.
  virtual void UpperCase(std::u16string& text) = 0;
  // The text in the system's ANSI code page; nothing when a character does not fit it (no
  // stand-in such as "?" is ever made).
  virtual std::optional<std::string> ToAnsi(std::u16string_view text) = 0;
  // Bytes in the ANSI code page (a lead byte and its trail byte as one character).
  virtual std::u16string FromAnsi(std::string_view bytes) = 0;
};

}  // namespace velmora
