// The notification-area icon as one unit: its record towards the shell (owner window,
// identifier 1, callback message 1147, tip), its three pictures, its menu,
// the Hide Icon option's rule, and its return when the shell re-creates the notification area.
// A failure of the shell or of the system's objects is logged; the icon then does without
// the part that failed (a picture, the menu until it can be made), as the user still has the
// options window and the hot keys.
#pragma once

#include <windows.h>
// after windows.h, which it needs
#include <shellapi.h>

#include <functional>
#include <string>
#include <utility>

#include "platform/contract.h"
#include "platform/win32/handles.h"

namespace velmora {

// What the icon and its menu ask of the program.
struct TrayActions {
  std::function<void()> toggleHide;  // a left click, and the menu's first item
  std::function<void()> showOptionsWindow;
  std::function<void()> exit;
  std::function<void()> toggleMuteHidden;  // the "Mute hidden programs" item
};

// The shell's notification-area call (Shell_NotifyIconW); a test puts a fake shell here.
using ShellNotify = std::function<bool(DWORD command, NOTIFYICONDATAW& data)>;
bool SystemShellNotify(DWORD command, NOTIFYICONDATAW& data);

class Tray {
 public:
  // The shell puts the event over the icon into this message: with the icon's version 4
  // (keyboard included) the event in the low word of lParam and the icon's position in
  // wParam; where the shell does not take version 4, the mouse message in lParam (a message
  // in that form is also taken while version 4 is on).
  static constexpr UINT kCallbackMessage = kTrayCallbackMessage;
  // The owner's timer that adds again an icon the shell refused.
  static constexpr UINT_PTR kRetryTimer = 0x5452;
  // The first wait before a refused add is tried again, and the longest one.
  static constexpr UINT kFirstRetryMs = 1000;
  static constexpr UINT kLongestRetryMs = 4 * 60 * 1000;

  explicit Tray(TrayActions actions, ShellNotify shell = SystemShellNotify)
      : actions_(std::move(actions)), shell_(std::move(shell)) {}

  // Makes the pictures at the small-icon size of the owner's DPI, and the menu; the owner
  // window receives the icon's messages.
  void Create(HWND owner, int dpi);
  // The pictures: 0 the normal picture and the program's own icon, 1 the hidden state's
  // picture, 2 the icon of a window that has none. They are drawn in the owner (the window
  // list), so they follow its DPI; the image list stays the same one.
  HIMAGELIST Images() const { return images_.get(); }
  void SetDpi(int dpi);
  HMENU Menu() const { return menu_.get(); }

  // Puts the icon in the notification area with picture 0, and asks the shell for the
  // icon's version 4 (keyboard use); false when the shell refused it. A refused icon is
  // tried again on the owner's timer, after 1 s, then 2, 4 ... s up to kLongestRetryMs
  // (Explorer may not answer yet at log-on), and whenever the notification area is
  // (re-)created.
  bool Add();
  // Whether the icon is in the notification area, and whether the shell took version 4.
  bool Shown() const { return shown_; }
  bool Version4() const { return version4_; }
  // The wait before the next try of a refused add; 0 when none is due.
  UINT RetryDelayMs() const { return retrying_ ? retryDelayMs_ : 0; }
  // Takes it away; no effect when it is not there.
  void Remove();
  // Removed for good: the program is ending, and no picture change may bring it back.
  void Close();
  // The Hide Icon option changed: the icon goes, or comes back with picture 0.
  void HideIconOptionChanged(bool checked);

  // The menu's first item and the picture follow the hidden state. The picture goes to the
  // shell after the caller's work is done: the shell is another program, and a hide from the
  // keyboard hook must not wait for it.
  void SetHiddenState(bool hidden);
  // The check mark of "Mute hidden programs".
  void SetMuteHiddenChecked(bool checked);

  // A balloon over the icon (a warning), where the icon is shown; false when it is not or the
  // shell refused. The last one asked for is kept, shown or not.
  bool ShowBalloon(const std::u16string& title, const std::u16string& text);
  struct Balloon {
    std::u16string title, text;
  };
  const Balloon& LastBalloon() const { return lastBalloon_; }

  // The owner window's messages that belong to the icon; true when the message was one.
  bool HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);

 private:
  bool Notify(DWORD command, int image);
  // After a refused add: tried again later, unless the icon is not wanted any more.
  void ScheduleRetry();
  void StopRetrying();
  void AskForVersion4();
  // The callback message in the icon's version 4 form; true when it was one.
  void HandleVersion4Event(WPARAM wParam, LPARAM lParam);
  // The picture of the icon, where the shell holds it; a refusal is logged.
  void ShowPicture(int image);
  // Makes the menu with the state's caption and check mark; false, logged, when the system
  // refuses it (a later right click tries again).
  bool MakeMenu();
  // Opens the menu with its left edge at x and its top at y; byKeyboard: the focus goes back
  // to the notification area when the menu closes.
  void OpenMenu(int x, int y, bool byKeyboard);

  TrayActions actions_;
  ShellNotify shell_;
  HWND owner_ = nullptr;
  win::UniqueImageList images_;
  win::UniqueMenu menu_;
  UINT taskbarCreatedMessage_ = 0;
  bool removed_ = false;  // the Hide Icon option took the icon away
  bool closed_ = false;
  bool shown_ = false;     // the last add succeeded, and no delete came since
  bool version4_ = false;  // the shell took version 4 for the icon shown now
  bool retrying_ = false;  // the retry timer runs
  UINT retryDelayMs_ = kFirstRetryMs;
  // A right button went up over the icon just before its context-menu event: the menu
  // opens at the pointer, as for a mouse; otherwise the keyboard opened it, at the icon.
  bool rightButtonUp_ = false;
  DWORD lastKeySelect_ = 0;  // tick of the last keyboard selection
  bool muteHiddenChecked_ = false;
  int currentImage_ = 0;  // the picture of the current state
  Balloon lastBalloon_;
};

}  // namespace velmora
