// The reference for the hide latency: the least a tray program can do to hide windows at a
// hot key. A low-level keyboard hook that, at Shift + F12, walks the top-level windows and
// hides every visible one whose title contains "bench match" (ignoring case), and at the next
// press shows them again, and an icon in the notification area; nothing else.
#include <windows.h>
// after windows.h, which it needs
#include <shellapi.h>

#include <cstring>
#include <vector>

#include "platform/win32/timing.h"

static std::vector<HWND> hidden;
static bool isHidden = false;

static void Toggle() {
  if (isHidden) {
    for (HWND w : hidden) ShowWindowAsync(w, SW_SHOWNA);
    hidden.clear();
    isHidden = false;
    return;
  }
  isHidden = true;
  VELMORA_MARK("reference-hide-at");
  for (HWND w = GetTopWindow(nullptr); w; w = GetWindow(w, GW_HWNDNEXT)) {
    if (!IsWindowVisible(w)) continue;
    char title[256];
    const int n = GetWindowTextA(w, title, sizeof title);
    if (n <= 0) continue;
    CharUpperBuffA(title, static_cast<DWORD>(n));
    if (std::strstr(title, "BENCH MATCH")) hidden.push_back(w);
  }
  for (HWND w : hidden) ShowWindowAsync(w, SW_HIDE);
  VELMORA_MARK("reference-hides-issued-at");
}

static LRESULT CALLBACK Hook(int code, WPARAM message, LPARAM event) {
  const auto* data = reinterpret_cast<const KBDLLHOOKSTRUCT*>(event);
  if (code == HC_ACTION && (message == WM_KEYDOWN || message == WM_SYSKEYDOWN) &&
      data->vkCode == VK_F12 && (GetKeyState(VK_SHIFT) & 0x8000)) {
    VELMORA_TIMED_STEP(timing, isHidden ? "reference-restore" : "reference-hide");
    Toggle();
  }
  return CallNextHookEx(nullptr, code, message, event);
}

int main() {
  HHOOK hook = SetWindowsHookExA(WH_KEYBOARD_LL, Hook, GetModuleHandleA(nullptr), 0);
  // A window to be found and ended by.
  HWND window = CreateWindowExA(0, "STATIC", "Velmora bench reference", WS_POPUP, 0, 0, 1, 1,
                                nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
  // An icon in the notification area, as a tray program has: the desktop is then the same as
  // when Velmora runs. (Under Wine without a window manager the icons live in a window of
  // their own on the display, and hiding many windows costs more with it there.)
  NOTIFYICONDATAA icon{};
  icon.cbSize = NOTIFYICONDATAA_V1_SIZE;
  icon.hWnd = window;
  icon.uID = 1;
  icon.uFlags = NIF_ICON | NIF_TIP;
  icon.hIcon = LoadIconA(nullptr, IDI_APPLICATION);
  lstrcpynA(icon.szTip, "Velmora bench reference", sizeof icon.szTip);
  Shell_NotifyIconA(NIM_ADD, &icon);
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
  Shell_NotifyIconA(NIM_DELETE, &icon);
  UnhookWindowsHookEx(hook);
  return 0;
}
