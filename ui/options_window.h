// The options window (TForm1): window list, hide-list editor, hot-key fields, options,
// and the owner of the tray icon and its menu.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <string>
#include <vector>

#include "hotkeys/hotkeys.h"
#include "platform/desktop.h"
#include "settings/settings.h"
#include "ui/control_ids.h"
#include "ui/tray.h"
#include "ui/window_list_view.h"
#include "ui/window.h"

namespace velmora {

class OptionsWindow : public Window, public SettingsView {
 public:
  OptionsWindow() = default;
  ~OptionsWindow() override;

  void Create(HWND owner, HICON icon);
  // Keyboard navigation (Tab, Enter on a focused button); true when the message was used.
  bool PreTranslate(MSG& msg);

  // Shown through the program (first start, the Options hot key, the tray menu): centred
  // on the primary screen the first time, then where the user left it.
  void ShowAndRaise();

  std::string HideListText() const;
  void SetHideListText(const std::string& text);
  // Memo1Change.
  void HideListChanged();
  void SetHotKeyNames(const HotKeyDef& hide, const HotKeyDef& options);
  void SetHideCaptions(bool hidden);
  void SetTitle(const char* title);
  WindowListView& WindowList() { return windowList_; }

  // The tray icon.
  TrayIcon& Tray() { return tray_; }
  HIMAGELIST ImageList1() const { return imageList1_; }
  HMENU PopupMenu1() const { return popupMenu1_; }

  // SettingsView
  bool HideIconChecked() override;
  void SetHideIconChecked(bool checked) override;
  bool AutorunChecked() override;
  void SetAutorunChecked(bool checked) override;

  // Control handles, for the tests' sake named as in the window's layout.
  HWND Control(int id) const { return GetDlgItemOrNested(id); }

 protected:
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  friend LRESULT CALLBACK OptionsControlProc(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);

  void CreateControls();
  HWND GetDlgItemOrNested(int id) const;
  void SetStatusText(const char* text);
  LRESULT ControlMessage(int id, UINT message, WPARAM wParam, LPARAM lParam, bool& handled);
  void OnCommand(int id, int code, HWND control);
  void HotKeyFieldKeyDown(int id, WPARAM virtualKey, LPARAM keyData);
  void CheckBox1Click();
  void Button1Click();
  void Button7Click();
  void TrayCallback(LPARAM mouseMessage);
  void OpenTrayMenu();

  HFONT font_ = nullptr;
  HFONT memoFont_ = nullptr;
  HFONT statusFont_ = nullptr;
  HBRUSH labelBrush_ = nullptr;
  HIMAGELIST imageList1_ = nullptr;
  HMENU popupMenu1_ = nullptr;
  TrayIcon tray_;
  UINT taskbarCreatedMessage_ = 0;
  bool shownOnce_ = false;
  bool settingHideList_ = false;
  HWND lastFocus_ = nullptr;
  WindowListView windowList_;
};


}  // namespace velmora
