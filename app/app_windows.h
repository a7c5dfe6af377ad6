// The application window, which carries the taskbar button, and the controller window,
// the never-seen main window that runs start-up and shutdown.
#pragma once

#include "ui/window.h"

namespace velmora {

class ApplicationWindow : public Window {
 public:
  void Create(const char* title, HICON icon);
  // Show the controller (and so run the start-up) when the minimized button is restored.
  void StartWhenRestored() { startWhenRestored_ = true; }

 protected:
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  bool startWhenRestored_ = false;
};

class ControllerWindow : public Window {
 public:
  void Create(HWND owner, HICON icon);
  // The close query and the close: false when the close was abandoned.
  bool Close();

 protected:
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  bool started_ = false;
  bool closed_ = false;
};

}  // namespace velmora
