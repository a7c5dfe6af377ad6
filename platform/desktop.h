// The window-manager and text services the portable logic relies on.
// The Win32 implementation lives in platform/win32; tests use an in-memory fake.
#pragma once

#include <array>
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

// A virtual desktop's identity (its GUID's 16 bytes, in the system's order); all zero when not
// known.
using DesktopId = std::array<std::uint8_t, 16>;

// How the desktop window manager shows a window that has the visible style.
enum class Cloaking {
  kNone,          // shown; also wherever the system cannot tell (no DWM, no desktop manager)
  kHidden,        // cloaked where the user cannot see it: by its own app (a suspended Store app's
                  // frame), or by the shell on the current virtual desktop
  kOtherDesktop,  // on another virtual desktop: one of the user's windows, out of sight for now
};

// DWMWA_CLOAKED's flags (DWM_CLOAKED_APP 1, DWM_CLOAKED_SHELL 2, DWM_CLOAKED_INHERITED 4) and,
// when the desktop manager could be asked, whether the window is on the current virtual
// desktop. The shell cloaks the windows of other virtual desktops; a window the shell cloaks
// on the current desktop, or where no desktop manager answers, is one the user cannot see.
Cloaking ClassifyCloaking(std::uint32_t dwmCloakedFlags, std::optional<bool> onCurrentDesktop);

// Whether the program file at this path is the host of Store apps' frames
// (ApplicationFrameHost.exe): its windows stand for other programs, the apps inside them.
bool IsFrameHostProgram(std::u16string_view programPath);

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
  // process is changed without asking who owns it again. False when the system refused the
  // request (a window of a process of a higher integrity level, a window that is gone): the
  // window stays as it was.
  virtual bool HideWindow(WindowHandle window, std::uint32_t processId) = 0;
  // SW_SHOWNA: shown in its current state, not activated. Same rules.
  virtual void ShowWindowNoActivate(WindowHandle window, std::uint32_t processId) = 0;
  // The id of the process that owns the window; 0 when it cannot be told.
  virtual std::uint32_t WindowProcessId(WindowHandle window) = 0;
  // The full path of the process's program file, asked with the limited query right, so that
  // the programs of other users and most elevated ones can be named too; nothing when the
  // process cannot be named.
  virtual std::optional<std::u16string> ProgramPath(std::uint32_t processId) = 0;

  // The window that owns this top-level window (GW_OWNER), or 0. Windows keeps an owned window
  // above its owner in the z-order.
  virtual WindowHandle WindowOwner(WindowHandle window) {
    (void)window;
    return 0;
  }
  // How DWM shows the window; with kOtherDesktop, desktop (when given) receives that desktop's
  // identity, all zero when it cannot be told. A system without DWM or without virtual desktops
  // reports kNone.
  virtual Cloaking WindowCloaking(WindowHandle window, DesktopId* desktop) {
    (void)window;
    if (desktop) *desktop = DesktopId{};
    return Cloaking::kNone;
  }
  // Puts the window on that virtual desktop; false when the system does not (it moves only the
  // calling process's own windows).
  virtual bool MoveToDesktop(WindowHandle window, const DesktopId& desktop) {
    (void)window;
    (void)desktop;
    return false;
  }
  // For a Store app's frame (a window of class ApplicationFrameWindow), the id of the app's
  // process: that of the frame's Windows.UI.Core.CoreWindow child, or, while the app's core
  // window is detached from its frame (minimized, suspended), of the process that has the
  // frame's application user model id; 0 when the app is not found. Nothing for any other
  // window.
  virtual std::optional<std::uint32_t> FrameAppProcessId(WindowHandle window) {
    (void)window;
    return std::nullopt;
  }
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
  // Where the ANSI code page has one byte a character, each byte's character (256 units, by
  // the byte's value), so that a long text is read a byte at a time from a table; else
  // nothing, and FromAnsi reads it.
  virtual std::u16string AnsiByteCharacters() { return {}; }
};

}  // namespace velmora
