// The application object: owns the program's windows and state for the whole run, and runs
// the start-up sequence and the shutdown.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "hiding/engine.h"
#include "hotkeys/hotkeys.h"
#include "platform/win32/desktop_win32.h"
#include "platform/win32/win.h"
#include "settings/settings.h"
#include "ui/drawing_objects.h"
#include "ui/window.h"

namespace velmora {

class OptionsWindow;
class AboutWindow;
class HideListFile;
class ApplicationWindow;
class ControllerWindow;

constexpr const char kTitle[] = "Velmora 1.62";
constexpr const char kOptionsClass[] = "TForm1";

// Posted to the options window: rebuild the window list (hides and restores ask for it, so
// that the keyboard hook never waits for a rebuild).
constexpr UINT kRebuildWindowListMessage = WM_APP + 1;
// Posted to the options window by the Options hot key.
constexpr UINT kShowOptionsWindowMessage = WM_APP + 2;
// Posted to the options window after a hide or restore: show the state's tray picture.
constexpr UINT kTrayImageMessage = WM_APP + 3;
// Posted to the options window when the record of hidden windows could not be written: the
// user is told once the keyboard hook has returned.
constexpr UINT kRecordProblemMessage = WM_APP + 4;

class App : private EngineObserver {
 public:
  App();
  ~App() override;
  static App& Get() { return *instance_; }
  static bool Exists() { return instance_ != nullptr; }

  // Creates the windows and runs the message loop; returns when the program ends.
  int Run(int showCommand);

  // Start-up sequence and shutdown, run by the controller window.
  void StartUp();
  void SaveSettingsOrThrow();
  void ShutDown();
  void EndProgram();  // closes the controller window
  void ShowController();

  // Hiding.
  void ToggleHide() { engine_.ToggleHide(); }
  HideEngine& Engine() { return engine_; }
  Desktop& DesktopOps() { return desktop_; }
  AnsiText& Ansi() { return ansi_; }
  void LoadHideList();
  void SaveHideList();  // Button3Click
  HideListFile ListFile() const;
  // The editor's text changed: the list is prepared anew, so that a hide never parses it.
  void HideListChanged();
  const HideList& PreparedHideList() const { return hideList_; }
  // Shows, once per run, why the record of hidden windows could not be written.
  void ShowRecordProblem();

  // Hot keys and the options window.
  Settings& CurrentSettings() { return settings_; }
  void ShowOptionsWindow();
  void InstallHook();
  void RemoveHook();

  const std::string& Title() const { return title_; }
  HWND AppWindow() const;
  HWND OptionsHwnd() const;
  OptionsWindow& Options() { return *options_; }
  AboutWindow& About() { return *about_; }
  bool ShuttingDown() const { return shuttingDown_; }
  bool FirstStart() const { return settings_.FirstStart; }

  // The window-list drawing objects, alive from creation to the end of shutdown (null
  // before and after).
  IconObject* ScratchIcon() { return scratchIcon_.get(); }
  BitmapObject* ScratchBitmap() { return scratchBitmap_.get(); }
  void CreateScratchObjects();
  void FreeScratchObjects();

 private:
  // EngineObserver
  void HiddenStateChanged(bool hidden) override;
  void AboutToHide(const std::vector<WindowHandle>& windows) override;
  void Restored() override;
  void WindowListStale() override;

  static App* instance_;
  std::string title_;
  Win32Desktop desktop_;
  Win32AnsiText ansi_;
  HideList hideList_{ansi_};
  HideEngine engine_;
  Settings settings_;
  std::string recordProblem_;  // what to tell the user; empty once told
  bool recordProblemTold_ = false;
  HHOOK hook_ = nullptr;
  bool shuttingDown_ = false;
  std::unique_ptr<IconObject> scratchIcon_;
  std::unique_ptr<BitmapObject> scratchBitmap_;
  std::unique_ptr<ApplicationWindow> appWindow_;
  std::unique_ptr<ControllerWindow> controller_;
  std::unique_ptr<OptionsWindow> options_;
  std::unique_ptr<AboutWindow> about_;
};

}  // namespace velmora
