#include "ui/tray.h"

#include <shellapi.h>

#include <cstring>

#include "platform/win32/win.h"

namespace velmora {

namespace {
// The record in its first form: the shell reads only the fields up to the 64-byte tip.
constexpr UINT kRecordSize = NOTIFYICONDATAA_V1_SIZE;
#ifndef _WIN64
static_assert(NOTIFYICONDATAA_V1_SIZE == 88, "the first form of the icon record is 88 bytes");
#endif
constexpr UINT kTrayMessage = WM_USER + 123;
constexpr char kTip[] = "Velmora 1.62";
}  // namespace

void TrayIcon::Notify(DWORD command, int image) {
  NOTIFYICONDATAA data;
  std::memset(&data, 0, sizeof data);
  data.cbSize = kRecordSize;
  data.hWnd = owner_;
  data.uID = 1;
  win::UniqueIcon icon;
  if (command != NIM_DELETE) {
    icon.reset(ImageList_GetIcon(images_, image, ILD_NORMAL));
    data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    data.uCallbackMessage = kTrayMessage;
    data.hIcon = icon.get();
    std::memcpy(data.szTip, kTip, sizeof kTip);
  }
  // The shell keeps its own copy of the icon, so ours is destroyed right after the call.
  Shell_NotifyIconA(command, &data);
}

void TrayIcon::Add() { Notify(NIM_ADD, 0); }

void TrayIcon::Remove() { Notify(NIM_DELETE, 0); }

void TrayIcon::SetImage(int index) { Notify(NIM_MODIFY, index); }

}  // namespace velmora
