// The options window (TForm1): window list, hide-list editor, hot-key fields, options, and
// the owner of the tray icon and its menu. It is given what it needs when it is made: the
// actions it asks of the program, the settings it edits, and what the window list shows.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <string>

#include "commands/command_line.h"
#include "hiding/engine.h"
#include "hiding/hide_list.h"
#include "hotkeys/hotkeys.h"
#include "platform/desktop.h"
#include "platform/win32/handles.h"
#include "settings/settings.h"
#include "ui/control_ids.h"
#include "ui/tray.h"
#include "ui/window.h"
#include "ui/window_list_view.h"

namespace velmora {

// The window's native class and its final title: a running instance is found by the pair.
constexpr wchar_t kOptionsClass[] = L"TForm1";
constexpr wchar_t kProgramTitle[] = L"Velmora 1.62";

// What the options window asks of the program.
class OptionsActions {
 public:
  virtual ~OptionsActions() = default;
  virtual void ToggleHide() = 0;
  // Each may throw; the error box shows why and the window stays as it is.
  virtual void SaveHideList() = 0;
  virtual void SaveSettings() = 0;
  virtual void ShowAbout() = 0;
  virtual void Exit() = 0;
  // The program is ending: a rebuild or picture asked for earlier no longer matters.
  virtual bool ShuttingDown() const = 0;
  // A command handed over by a new process started with a switch; returns its answer.
  virtual std::intptr_t RunCommand(Command command) = 0;
  // A key field captured a new hot key: the keyboard hook's thread takes it from here.
  virtual void HotKeysChanged() {}
};

class OptionsWindow : public Window, public SettingsView {
 public:
  OptionsWindow(OptionsActions& actions, Settings& settings, const HideEngine& engine,
                Desktop& desktop, SystemText& text);
  ~OptionsWindow() override;

  // Made hidden, owned by the application window, which carries the taskbar button.
  bool Create(HWND owner, HICON icon);
  // Keyboard navigation (Tab, Enter on a focused button); true when the message was used.
  bool PreTranslate(MSG& msg);

  // ShowOptionsWindow: the taskbar button without activating it, then the window, in front.
  void Show();
  // The same, from the message loop: the keyboard hook asks for it.
  void ShowLater();
  // Shown and brought to the front (the first start shows it so).
  void ShowAndRaise();
  // An error to show once the current work (a keyboard hook's, say) has returned (UTF-8).
  void ShowErrorLater(std::string message);

  // The hide list: the editor's text, and the list prepared from it at every change.
  std::u16string HideListText() const;
  void SetHideListText(std::u16string_view text);
  const HideList& PreparedHideList() const { return hideList_; }

  void SetHotKeyNames(const HotKeyDef& hide, const HotKeyDef& options);
  // The Hide captions (button and tray menu) and the tray picture of the state.
  void SetHiddenState(bool hidden);
  void SetTitle(const wchar_t* title);
  WindowListView& WindowList() { return windowList_; }
  Tray& TrayIcon() { return tray_; }

  // SettingsView: the two check boxes.
  bool HideIconChecked() override;
  void SetHideIconChecked(bool checked) override;
  bool AutorunChecked() override;
  void SetAutorunChecked(bool checked) override;

  HWND Control(int id) const;

 protected:
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  friend LRESULT CALLBACK OptionsControlProc(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);

  void CreateControls();
  void SetStatusText(const wchar_t* text);
  LRESULT ControlMessage(int id, UINT message, WPARAM wParam, LPARAM lParam, bool& handled);
  void OnCommand(int id, int code);
  void HideListChanged();  // the editor's text changed
  void HotKeyFieldKeyDown(int id, WPARAM virtualKey, LPARAM keyData);
  void OpenHelp();
  void OnOk();

  OptionsActions& actions_;
  Settings& settings_;
  SystemText& text_;
  HideList hideList_;
  Tray tray_;
  WindowListView windowList_;
  win::UniqueFont font_;
  win::UniqueFont editorFont_;
  win::UniqueFont statusFont_;
  std::string pendingError_;
  bool shownOnce_ = false;
  bool settingHideList_ = false;
  HWND lastFocus_ = nullptr;
};

}  // namespace velmora
