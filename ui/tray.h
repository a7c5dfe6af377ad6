// The notification-area icon as one unit: its record towards the shell (owner window,
// identifier 1, callback message 1147, tip), its three pictures, its menu,
// the Hide Icon option's rule, and its return when the shell re-creates the notification area.
// A failure of the shell or of the system's objects is logged; the icon then does without
// the part that failed (a picture, the menu until it can be made), as the user still has the
// options window and the hot keys.
#pragma once

#include <windows.h>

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

class Tray {
 public:
  // The shell puts the mouse message over the icon into lParam of this message.
  static constexpr UINT kCallbackMessage = kTrayCallbackMessage;

  explicit Tray(TrayActions actions) : actions_(std::move(actions)) {}

  // Makes the pictures at the small-icon size of the owner's DPI, and the menu; the owner
  // window receives the icon's messages.
  void Create(HWND owner, int dpi);
  // The pictures: 0 the normal picture and the program's own icon, 1 the hidden state's
  // picture, 2 the icon of a window that has none. They are drawn in the owner (the window
  // list), so they follow its DPI; the image list stays the same one.
  HIMAGELIST Images() const { return images_.get(); }
  void SetDpi(int dpi);
  HMENU Menu() const { return menu_.get(); }

  // Puts the icon in the notification area with picture 0; false when the shell refused it
  // (it is tried again when the notification area is re-created).
  bool Add();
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
  // The picture of the icon, where the shell holds it; a refusal is logged.
  void ShowPicture(int image);
  // Makes the menu with the state's caption and check mark; false, logged, when the system
  // refuses it (a later right click tries again).
  bool MakeMenu();
  void OpenMenu();

  TrayActions actions_;
  HWND owner_ = nullptr;
  win::UniqueImageList images_;
  win::UniqueMenu menu_;
  UINT taskbarCreatedMessage_ = 0;
  bool removed_ = false;  // the Hide Icon option took the icon away
  bool closed_ = false;
  bool shown_ = false;  // the last add succeeded, and no delete came since
  bool muteHiddenChecked_ = false;
  int currentImage_ = 0;  // the picture of the current state
  Balloon lastBalloon_;
};

}  // namespace velmora
