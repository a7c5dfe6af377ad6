// Program entry: the single-instance rule, then the application.
#include <windows.h>

#include "app/app.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int showCommand) {
  // A running instance is known by its options window's class and final title.
  if (HWND running = FindWindowA(velmora::kOptionsClass, velmora::kTitle)) {
    if (!IsWindowVisible(running)) ShowWindow(running, SW_SHOWNA);
    SetForegroundWindow(running);
    return 0;
  }
  velmora::App app;
  app.Run(showCommand);
  return 0;
}
