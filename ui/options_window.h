// The options window (TForm1): window list, hide-list editor, hot-key fields and options. It
// shows and edits what the application owns, and decides nothing: it is given, when it is
// made, the actions it asks of the program, the settings it edits, the prepared hide list and
// the tray icon (whose messages come to this window), and the window list's icon source.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <deque>
#include <string>

#include "hiding/engine.h"
#include "hiding/hide_list.h"
#include "hotkeys/hotkeys.h"
#include "platform/contract.h"
#include "platform/desktop.h"
#include "platform/win32/handles.h"
#include "settings/settings.h"
#include "ui/control_ids.h"
#include "ui/tray.h"
#include "ui/window.h"
#include "ui/window_list_view.h"

namespace velmora {

// Posted to the options window by the audio work when what a hide muted changed; wParam is
// the hide's number.
constexpr UINT kHiddenAudioMessage = WM_APP + 5;
// How long a hide is given to settle before the windows still visible are reported.
constexpr UINT kHideSettleMs = 500;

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
  // A WM_COPYDATA, as it came: a new process started with a switch may hand over a command.
  // Returns the answer to the sender.
  virtual std::intptr_t CopyDataReceived(WPARAM sender, const COPYDATASTRUCT* data) = 0;
  // The editor's text changed: the prepared hide list follows it before the list repaints.
  virtual void HideListEdited(std::u16string_view text) { (void)text; }
  // The Hide Icon check box was clicked; the settings already hold its new state.
  virtual void HideIconChanged() {}
  // A hide has had its time to settle (kHideSettleMs after CheckHideLater).
  virtual void HideSettled() {}
  // The sessions the hide numbered hideNumber muted changed (kHiddenAudioMessage).
  virtual void HiddenAudioChanged(int hideNumber) { (void)hideNumber; }
  // A key field captured a new hot key: the keyboard hook's thread takes it from here.
  virtual void HotKeysChanged() {}
  // The window is being shown: a hide list whose editor text was put off is wanted now.
  virtual void HideListWanted() {}
};

class OptionsWindow : public Window {
 public:
  OptionsWindow(OptionsActions& actions, Settings& settings, const HideEngine& engine,
                Desktop& desktop, const HideList& hideList, Tray& tray,
                WindowListView::IconSourceFactory icons);

  // Made hidden, owned by the application window, which carries the taskbar button.
  bool Create(HWND owner, HICON icon);
  // Keyboard navigation (Tab, Enter on a focused button); true when the message was used.
  bool PreTranslate(MSG& msg);

  // ShowOptionsWindow: the taskbar button without activating it, then the window, in front.
  void Show();
  // Shown and brought to the front (the first start shows it so).
  void ShowAndRaise();
  // The settings as they stand now: the two check boxes and the hot-key fields.
  void ShowSettings();
  // An error to show once the current work (a keyboard hook's, say) has returned (UTF-8).
  // Every one is shown, once, in the order given, one box at a time.
  void ShowErrorLater(std::string message);

  // The hide list's text: the editor's, or while the editor is still being filled, the whole
  // text it is being filled with.
  std::u16string HideListText() const;
  void SetHideListText(std::u16string_view text);
  // A long text goes into the editor posted behind the messages already waiting, so that a
  // hot key pressed before never waits for it. Until it is in, the editor is read-only, its
  // changes are no edits (the program has prepared this text already), and the text is
  // saved whole.
  void FillHideList(std::u16string text);
  bool HideListFilling() const { return filling_; }
  // Puts the rest of the text in at once.
  void FinishHideListFill();
  // An edit of a long list waits for a pause in the typing before the list is prepared from
  // it; this takes a waiting edit now (a hide is about to match by the list).
  void FlushHideListEdit();
  bool HideListEditPending() const { return editPending_; }

  // The Hide captions (button and tray menu) and the tray picture of the state.
  void SetHiddenState(bool hidden);
  void SetTitle(const wchar_t* title);
  // After a hide: HideSettled is asked once it has had its time to settle.
  void CheckHideLater();
  // The line that names the windows a hide left visible, in the status bar until the pointer
  // moves.
  void ShowReport(const std::u16string& line);
  // The status bar's text (the single panel).
  std::u16string StatusText() const;
  // How many settled hides have been checked so far (a test waits on it).
  int HideChecks() const { return hideChecks_; }
  WindowListView& WindowList() { return windowList_; }
  Tray& TrayIcon() { return tray_; }

  HWND Control(int id) const;
  // The DPI the window is laid out at: the one of its monitor.
  int Dpi() const { return dpi_; }

 protected:
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  friend LRESULT CALLBACK OptionsControlProc(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);

  void CreateControls();
  void MakeFonts();
  // Lays the window out at a new DPI from the table the controls were made from.
  void ApplyDpi(int dpi);
  void SetStatusText(const wchar_t* text);
  bool Checked(int id) const;
  void SetChecked(int id, bool checked);
  // A pointer move: true while a report in the status bar holds (the pointer has not really
  // moved since it was shown); once it moved, the report is gone and this is false.
  bool ReportHolds();
  LRESULT ControlMessage(int id, UINT message, WPARAM wParam, LPARAM lParam, bool& handled);
  void OnCommand(int id, int code);
  void HideListChanged();  // the editor's text changed
  void TakeHideListEdit();  // the prepared list follows the editor's text now
  // Puts the next piece of fillText_ into the editor (today the whole of it); true while
  // pieces remain.
  bool FillHideListPiece();
  void HotKeyFieldKeyDown(int id, WPARAM virtualKey, LPARAM keyData);
  void OpenHelp();
  void ShowPendingErrors();
  void OnOk();

  OptionsActions& actions_;
  Settings& settings_;
  Tray& tray_;
  WindowListView windowList_;
  win::UniqueFont font_;
  win::UniqueFont editorFont_;
  win::UniqueFont statusFont_;
  std::deque<std::string> pendingErrors_;
  bool errorPosted_ = false;
  bool showingError_ = false;
  int dpi_ = 96;
  bool shownOnce_ = false;
  bool settingHideList_ = false;
  bool editPending_ = false;  // an edit of a long list waits for a pause in the typing
  bool filling_ = false;
  std::u16string fillText_;  // the whole text, while the editor is being filled
  std::size_t fillAt_ = 0;   // how much of it the editor holds
  HWND lastFocus_ = nullptr;
  bool reportShown_ = false;
  int hideChecks_ = 0;
  POINT reportPointer_{};  // where the pointer stood when the report was shown
};

}  // namespace velmora
