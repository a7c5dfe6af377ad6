// The notification-area icon, identified towards the shell by (owner window, 1).
#pragma once

#include <windows.h>
#include <commctrl.h>

namespace velmora {

class TrayIcon {
 public:
  void Attach(HWND owner, HIMAGELIST images) {
    owner_ = owner;
    images_ = images;
  }
  void Add();                 // image 0, whatever the hidden state
  void Remove();              // no effect when the icon is absent
  void SetImage(int index);   // refused by the shell while the icon is absent

  bool removed = false;  // TrayIconRemoved: the Hide Icon option took the icon away
  int currentImage = 0;  // the picture of the current state, for a re-created taskbar

 private:
  void Notify(DWORD command, int image);
  HWND owner_ = nullptr;
  HIMAGELIST images_ = nullptr;
};

}  // namespace velmora
