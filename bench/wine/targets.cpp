// Opens the benchmark's target windows in a process of their own:
//   velmora_bench_targets MATCHING OTHERS
// MATCHING windows titled "Bench match N" and OTHERS titled "Bench other N", all visible,
// then pumps messages until it is ended.
#include <windows.h>

#include <cstdlib>
#include <string>

static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

int main(int argc, char** argv) {
  const int matching = argc > 1 ? std::atoi(argv[1]) : 100;
  const int others = argc > 2 ? std::atoi(argv[2]) : 100;
  WNDCLASSA wc{};
  wc.lpfnWndProc = Proc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  wc.lpszClassName = "VelmoraBenchTarget";
  RegisterClassA(&wc);
  for (int i = 0; i < matching + others; ++i) {
    const std::string title =
        (i < matching ? "Bench match " : "Bench other ") + std::to_string(i);
    HWND w = CreateWindowExA(0, wc.lpszClassName, title.c_str(), WS_OVERLAPPEDWINDOW,
                             20 + (i % 40) * 8, 20 + (i % 40) * 8, 200, 100, nullptr, nullptr,
                             wc.hInstance, nullptr);
    ShowWindow(w, SW_SHOWNOACTIVATE);
  }
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
  return 0;
}
