// The application: the composition root that makes the program's parts, wires them together
// and runs the message loop.
//
// Life cycle. Four windows live from the program's start to its end. The application window
// ("TApplication") is invisible and zero-size; it owns the others and carries the program's
// single taskbar button, whose Close ends the program. The controller window ("TForm2") is the
// main window: it is never seen, and its close query and close are the program's shutdown.
// The options window ("TForm1", titled "Velmora <version>" once started) is the user's window; the
// tray icon's messages come to it, and a second start finds the running instance by its class
// and title. The About window ("TForm3") is shown from the options window.
//
// The application owns the model: the settings (the two check boxes' states among them), the
// hide list as prepared for matching, the hidden state, the tray icon. The windows show it and
// edit it, and ask the application for everything else.
//
// Start-up runs from the message loop, not in Run: the controller window posts it to itself
// and runs it once, so whatever the start-up shows (an error box, the options window at a
// first start) works as in any other handler. The controller is never shown or activated: a
// later start takes no focus from the window the user types into, and a start minimized
// from a shortcut runs in full at once (at a first start it shows only the minimized
// taskbar button, which opens the options window when restored). A close or a log-off that
// comes before the start-up has read the settings writes none of them.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "app/app_windows.h"
#include "app/hide_list_load.h"
#include "audio/win32/core_audio.h"
#include "audio/win32/processes.h"
#include "cli/command_line.h"
#include "hiding/engine.h"
#include "hiding/hide_list.h"
#include "hiding/hide_list_file.h"
#include "hiding/request_queue.h"
#include "hiding/win32/list_workers.h"
#include "hiding/win32/record_file.h"
#include "hotkeys/win32/elevated_hot_keys.h"
#include "hotkeys/win32/keyboard_hook.h"
#include "platform/win32/desktop_win32.h"
#include "platform/win32/sync.h"
#include "settings/settings.h"
#include "ui/about_window.h"
#include "ui/options_window.h"

namespace velmora {

class App : public OptionsActions, private EngineObserver {
 public:
  // installer: how the keyboard hook is installed (a test puts a failing one in its place);
  // audioSessions: the audio system the hide mutes through (a test puts a fake one there).
  // integrity, ownIntegrity: how the hot keys over administrator windows read integrity
  // levels (a test puts fake ones there).
  explicit App(
      KeyboardHook::Installer installer = KeyboardHook::InstallLowLevelHook,
      AudioWorker::SessionsFactory audioSessions = AudioWorker::SystemSessions(),
      Win32ElevatedHotKeys::IntegrityProbe integrity = Win32ElevatedHotKeys::WindowProcessIntegrity,
      std::optional<std::uint32_t> ownIntegrity = Win32ElevatedHotKeys::OwnIntegrity());
  ~App() override;

  // Creates the windows and runs the message loop; returns the process's exit code when the
  // program ends. startCommand (from the command line) runs once the start-up is done.
  int Run(int showCommand, Command startCommand = Command::kNone);

  // The start-up sequence, the settings' save, the shutdown, run by the controller window.
  void StartUp();
  void SaveSettings() override;
  void ShutDown();
  void EndProgram();

  // OptionsActions
  void ToggleHide() override { requests_.Submit(Request::kToggle); }  // the Hide button
  void SaveHideList() override;                                       // the Save Hide list button
  void ShowAbout() override { about_.ShowAndRaise(); }
  void Exit() override { requests_.Submit(Request::kExit); }
  bool ShuttingDown() const override { return shuttingDown_; }
  std::intptr_t CopyDataReceived(WPARAM sender, const COPYDATASTRUCT* data) override;
  void HotKeysChanged() override;
  void HideListEdited(std::u16string_view text) override;
  void HideIconChanged() override;
  void HideSettled() override;
  void HideListWanted() override;

  // Runs a command of the command line (a switch of this start, or one handed over by a
  // later start) in its turn among the other requests, and returns its answer once it has
  // run: kAnswerBusy, without running it, while a request is running (the command came
  // through a message loop inside that request, and is asked again). /status is answered at
  // once.
  std::intptr_t RunCommand(Command command);

  OptionsWindow& Options() { return options_; }
  AboutWindow& About() { return about_; }
  const HideEngine& Engine() const { return engine_; }
  // The audio work, when a hide has started it (tests wait on it).
  AudioWorker* AudioWork() { return audio_.get(); }
  Settings& CurrentSettings() { return settings_; }
  const KeyboardHook& Hook() const { return hook_; }
  const Win32ElevatedHotKeys& ElevatedHotKeys() const { return elevatedHotKeys_; }

 private:
  // EngineObserver
  void HiddenStateChanged(bool hidden) override;
  void AboutToHide(const std::vector<WindowHandle>& windows,
                   const std::vector<std::uint32_t>& processIds) override;
  void HideNotTaken(const std::vector<WindowHandle>& windows) override;
  void Restored() override;
  void WindowListStale() override;

  // Carries out one request of the queue.
  void Carry(Request request);
  void LoadHideList();
  Win32ElevatedHotKeys::Actions ElevatedHotKeyActions();
  // Installs the keyboard hook, or installs it afresh; a failure is told once and retried on
  // the controller's timer until it succeeds.
  void InstallHook();
  // Asks for the session's notifications, and asks again on a timer while that fails.
  void WatchSession();
  // The audio work's thread, started when first needed.
  AudioWorker& Audio();
  // Writes hideRecord_ as it is, or removes the record when it names nothing; recordLock_
  // held. False when it could not be written.
  bool StoreRecord();
  // The audio work's record of the sessions it mutes, on its thread.
  bool RecordSessions(const std::vector<RecordedSession>& sessions);

  // The user-interface thread's apartment, for everything that uses COM on it.
  win::ComApartment com_{COINIT_APARTMENTTHREADED};
  Win32Desktop desktop_;
  Win32SystemText text_;
  Settings settings_;
  // The hide list as prepared from the editor's text at every change, so that a hide never
  // parses it.
  HideList hideList_{text_};
  SystemListWorkers listWorkers_;  // a long list is loaded on them
  HideEngine engine_;
  // Every request to hide, show, open the options window or end, in the order of arrival.
  RequestQueue requests_;
  HiddenRecordFile records_;
  bool recordProblemTold_ = false;
  bool settingsRefusalTold_ = false;  // a save refused for rights is told once per run
  TextEncoding hideListEncoding_ = TextEncoding::kAnsi;  // as the file was read
  // A long hide list's file, as read, until the options window is first shown and its editor
  // is filled: the list is in force from the start, and the editor's text waits. The file's
  // bytes are kept, not the text, which takes twice their room.
  std::optional<std::string> hideListForEditor_;
  bool shuttingDown_ = false;
  bool hookWanted_ = false;       // from the start-up's installation to the shutdown
  bool hookProblemTold_ = false;  // the failed installation's box is shown once per run
  bool hookRetrying_ = false;     // the retry timer runs
  bool sessionNotifications_ = false;
  bool sessionRetrying_ = false;  // the session's retry timer runs
  Command startCommand_ = Command::kNone;
  bool startMinimized_ = false;  // the show command asked for a minimized start
  ProgramLifecycle lifecycle_;
  ApplicationWindow appWindow_;
  ControllerWindow controller_;
  // Before the options window, which draws its pictures and receives its messages.
  Tray tray_;
  OptionsWindow options_;
  AboutWindow about_;
  // Last, so that it goes first: its thread ends before the windows it posts to.
  KeyboardHook hook_;
  // The hot keys over administrator windows, delivered to the hook's actions; they go before
  // the hook, which they tell what to leave alone.
  Win32ElevatedHotKeys elevatedHotKeys_;
  // "Mute hidden programs": the programs of the hide under way and its number (every hide and
  // restore takes a new one, so that news of an earlier hide is dropped).
  HiddenPrograms audioPrograms_;
  int hideNumber_ = 0;
  // The record of what a kill would leave hidden or muted: the windows of the hide, written
  // here, and the sessions, written by the audio work's thread before it mutes them.
  win::SrwLock recordLock_;
  HiddenRecord hideRecord_;    // under recordLock_
  bool recordStored_ = false;  // under recordLock_: a record file stands

  AudioWorker::SessionsFactory audioSessions_;
  // Declared last: its thread finishes its work (the unmute at exit) before anything above
  // is destroyed.
  std::unique_ptr<AudioWorker> audio_;
};

}  // namespace velmora
