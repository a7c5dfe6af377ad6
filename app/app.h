// The application: the composition root that makes the program's parts, wires them together
// and runs the message loop.
//
// Life cycle. Four windows live from the program's start to its end. The application window
// ("TApplication") is invisible and zero-size; it owns the others and carries the program's
// single taskbar button, whose Close ends the program. The controller window ("TForm2") is the
// main window: it is never seen, and its close query and close are the program's shutdown.
// The options window ("TForm1", titled "Velmora 1.62" once started) is the user's window; it
// also owns the tray icon, and a second start finds the running instance by its class and
// title. The About window ("TForm3") is shown from the options window.
//
// Start-up runs on the controller window's first activation, not in Run: the message loop is
// going by then, so whatever the start-up shows (an error box, the options window at a first
// start) works as in any other handler, and a start minimized from a shortcut defers it until
// the user restores the taskbar button. The controller hides itself in the first step, so it
// is never activated again and the start-up runs once.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "app/app_windows.h"
#include "hiding/engine.h"
#include "hiding/hide_list_file.h"
#include "hiding/win32/record_file.h"
#include "hotkeys/win32/keyboard_hook.h"
#include "platform/win32/desktop_win32.h"
#include "settings/settings.h"
#include "ui/about_window.h"
#include "ui/options_window.h"

namespace velmora {

class App : public OptionsActions, private EngineObserver {
 public:
  // installer: how the keyboard hook is installed (a test puts a failing one in its place).
  explicit App(KeyboardHook::Installer installer = KeyboardHook::InstallLowLevelHook);
  ~App() override;

  // Creates the windows and runs the message loop; returns the process's exit code when the
  // program ends. startCommand (from the command line) runs once the start-up is done.
  int Run(int showCommand, Command startCommand = Command::kNone);

  // The start-up sequence, the settings' save, the shutdown, run by the controller window.
  void StartUp();
  void SaveSettings() override;
  void ShutDown();
  void EndProgram();
  void ShowController();

  // OptionsActions
  void ToggleHide() override { engine_.ToggleHide(); }
  void SaveHideList() override;  // the Save Hide list button
  void ShowAbout() override { about_.ShowAndRaise(); }
  void Exit() override { EndProgram(); }
  bool ShuttingDown() const override { return shuttingDown_; }
  std::intptr_t RunCommand(Command command) override;
  void HotKeysChanged() override;

  OptionsWindow& Options() { return options_; }
  AboutWindow& About() { return about_; }
  const HideEngine& Engine() const { return engine_; }
  const KeyboardHook& Hook() const { return hook_; }

 private:
  // EngineObserver
  void HiddenStateChanged(bool hidden) override;
  void AboutToHide(const std::vector<WindowHandle>& windows,
                   const std::vector<std::uint32_t>& processIds) override;
  void Restored() override;
  void WindowListStale() override;

  void LoadHideList();
  // Installs the keyboard hook, or installs it afresh; a failure is told once and retried on
  // the controller's timer until it succeeds.
  void InstallHook();

  Win32Desktop desktop_;
  Win32SystemText text_;
  Settings settings_;
  HideEngine engine_;
  HiddenRecordFile records_;
  bool recordProblemTold_ = false;
  TextEncoding hideListEncoding_ = TextEncoding::kAnsi;  // as the file was read
  bool shuttingDown_ = false;
  bool hookWanted_ = false;       // from the start-up's installation to the shutdown
  bool hookProblemTold_ = false;  // the failed installation's box is shown once per run
  bool hookRetrying_ = false;     // the retry timer runs
  bool sessionNotifications_ = false;
  Command startCommand_ = Command::kNone;
  ProgramLifecycle lifecycle_;
  ApplicationWindow appWindow_;
  ControllerWindow controller_;
  OptionsWindow options_;
  AboutWindow about_;
  // Last, so that it goes first: its thread ends before the windows it posts to.
  KeyboardHook hook_;
};

}  // namespace velmora
