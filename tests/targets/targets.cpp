// Target windows for the end-to-end tests, in a process of their own:
//   velmora_test_targets TITLE...
// One visible window per title (the wide calls, so any title can be given), then a message
// loop until the process is ended.
#include <windows.h>
// after windows.h, which it needs
#include <shellapi.h>

static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = Proc;
  wc.hInstance = instance;
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  wc.lpszClassName = L"VelmoraTestTarget";
  RegisterClassW(&wc);
  int count = 0;
  LPWSTR* titles = CommandLineToArgvW(GetCommandLineW(), &count);
  for (int i = 1; i < count; ++i) {
    HWND w = CreateWindowExW(0, wc.lpszClassName, titles[i], WS_OVERLAPPEDWINDOW, 60 + i * 12,
                             60 + i * 12, 240, 120, nullptr, nullptr, instance, nullptr);
    ShowWindow(w, SW_SHOWNOACTIVATE);
  }
  LocalFree(titles);
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
  return 0;
}
