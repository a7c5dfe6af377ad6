// The application window, which carries the taskbar button, and the controller window, the
// never-seen main window that runs start-up and shutdown.
#pragma once

#include <functional>

#include "ui/window.h"

namespace velmora {

// What the two windows ask of the program.
struct ProgramLifecycle {
  std::function<void()> startUp;
  // The controller's close query; may throw, which abandons the close.
  std::function<void()> saveSettings;
  std::function<void()> shutDown;
  // Closes the controller window, which ends the program.
  std::function<void()> endProgram;
  // The user restored the minimized taskbar button.
  std::function<void()> showOptions;
  // The workstation was unlocked, the system resumed from sleep, or the retry timer of a
  // failed installation went off: the keyboard hook is installed afresh.
  std::function<void()> reinstallHook;
  // The retry timer of a failed request for the session's notifications went off.
  std::function<void()> watchSession;
};

// The controller's timer that retries a failed installation of the keyboard hook.
constexpr UINT_PTR kHookRetryTimer = 1;
// The controller's timer that retries a failed request for the session's notifications
// (which fails early at log-on, before the service that sends them runs).
constexpr UINT_PTR kSessionRetryTimer = 2;

class ApplicationWindow : public Window {
 public:
  explicit ApplicationWindow(const ProgramLifecycle& program) : program_(program) {}
  bool Create(const wchar_t* title, HICON icon);

 protected:
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  const ProgramLifecycle& program_;
};

class ControllerWindow : public Window {
 public:
  explicit ControllerWindow(const ProgramLifecycle& program) : program_(program) {}
  bool Create(HWND owner, HICON icon);
  // Runs the start-up from the message loop, once, unless the program has ended by then.
  void StartUpLater();
  // The close query and the close: false when the close was abandoned.
  bool Close();

 protected:
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  const ProgramLifecycle& program_;
  bool started_ = false;
  bool closed_ = false;
};

}  // namespace velmora
