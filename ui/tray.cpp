#include "ui/tray.h"

#include <shellapi.h>

#include <cstring>
#include <iterator>
#include <utility>

#include "platform/win32/log.h"
#include "platform/win32/win.h"
#include "resources/resource_ids.h"
#include "ui/control_ids.h"

namespace velmora {

namespace {

// The record in its first form: the shell reads only the fields up to the 64-byte tip.
constexpr UINT kRecordSize = NOTIFYICONDATAA_V1_SIZE;
#ifndef _WIN64
static_assert(NOTIFYICONDATAA_V1_SIZE == 88, "the first form of the icon record is 88 bytes");
#endif
// Posted to the owner: show the current state's picture.
constexpr UINT kPictureMessage = WM_APP + 3;
static_assert(kTrayCallbackMessage == WM_USER + 123);
static_assert(sizeof kProgramTitleText <= 64, "the tip fits the first form's 64 bytes");

constexpr int kImageIds[] = {kIdImageNormal, kIdImageHidden, kIdImageFallback};

// The picture from the program's resources, drawn for this size (each comes in the sizes of
// the common DPI steps; the system scales the nearest one for any other).
win::UniqueIcon LoadPicture(int image, int size) {
  return win::UniqueIcon(static_cast<HICON>(LoadImageW(
      GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kImageIds[image]), IMAGE_ICON, size, size, 0)));
}

}  // namespace

void Tray::Create(HWND owner, int dpi) {
  owner_ = owner;
  taskbarCreatedMessage_ = RegisterWindowMessageW(L"TaskbarCreated");
  SetDpi(dpi);
  MakeMenu();
}

bool Tray::MakeMenu() {
  win::UniqueMenu menu(CreatePopupMenu());
  const bool made =
      menu && AppendMenuW(menu.get(), MF_STRING, kHideMenuItem, L"  Hide ") &&
      AppendMenuW(menu.get(), MF_STRING, kOptionsMenuItem, L" Options") &&
      AppendMenuW(menu.get(), MF_SEPARATOR, 0, nullptr) &&
      AppendMenuW(menu.get(), MF_STRING, kMuteHiddenMenuItem, L"Mute hidden programs") &&
      AppendMenuW(menu.get(), MF_SEPARATOR, 0, nullptr) &&
      AppendMenuW(menu.get(), MF_STRING, kExitMenuItem, L"  Exit");
  if (!made) {
    win::LogFailure("making the tray menu");
    return false;
  }
  SetMenuDefaultItem(menu.get(), kOptionsMenuItem, FALSE);
  menu_ = std::move(menu);
  // A menu made late takes the state it missed.
  if (currentImage_ != 0)
    ModifyMenuW(menu_.get(), kHideMenuItem, MF_BYCOMMAND | MF_STRING, kHideMenuItem, L"  UnHide");
  SetMuteHiddenChecked(muteHiddenChecked_);
  return true;
}

void Tray::SetDpi(int dpi) {
  const int size = win::SmallIconSize(dpi);
  if (!images_) {
    images_.reset(ImageList_Create(size, size, ILC_COLOR32 | ILC_MASK, 3, 0));
    // Without it the tray icon takes its pictures from the resources all the same; the
    // window list draws its rows without the program's pictures.
    if (!images_) {
      win::LogFailure("creating the tray's image list");
      return;
    }
  } else {
    int width = 0, height = 0;
    ImageList_GetIconSize(images_.get(), &width, &height);
    if (width == size && height == size) return;
    ImageList_SetIconSize(images_.get(), size, size);  // which also empties it
  }
  for (int image = 0; image < 3; ++image) {
    const win::UniqueIcon picture = LoadPicture(image, size);
    if (!picture || ImageList_AddIcon(images_.get(), picture.get()) < 0)
      win::LogFailure("the tray's pictures");
  }
}

bool Tray::Notify(DWORD command, int image) {
  NOTIFYICONDATAA data;
  std::memset(&data, 0, sizeof data);
  data.cbSize = kRecordSize;
  data.hWnd = owner_;
  data.uID = kTrayIconId;
  win::UniqueIcon icon;
  if (command != NIM_DELETE) {
    // The notification area is drawn by the taskbar, at the system DPI: the picture is made
    // at the system's small-icon size, whatever DPI the owner window has now.
    icon = LoadPicture(image, win::SmallIconSize(win::SystemDpi()));
    if (!icon) icon.reset(ImageList_GetIcon(images_.get(), image, ILD_NORMAL));
    data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    data.uCallbackMessage = kCallbackMessage;
    data.hIcon = icon.get();
    std::memcpy(data.szTip, kProgramTitleText, sizeof kProgramTitleText);
  }
  // The shell keeps its own copy of the icon, so ours goes right after the call.
  return Shell_NotifyIconA(command, &data) != FALSE;
}

bool Tray::Add() {
  shown_ = Notify(NIM_ADD, 0);
  if (shown_) return true;
  win::LogFailure("adding the tray icon");
  return false;
}

// Asked of the shell also where the icon is not known to be there (an add that failed may
// have found it there); a refusal is a failure only where it was.
void Tray::Remove() {
  const bool expected = std::exchange(shown_, false);
  if (!Notify(NIM_DELETE, 0) && expected) win::LogFailure("removing the tray icon");
}

void Tray::ShowPicture(int image) {
  if (!closed_ && !Notify(NIM_MODIFY, image) && shown_) win::LogFailure("changing the tray icon");
}

void Tray::Close() {
  closed_ = true;
  Remove();
}

void Tray::HideIconOptionChanged(bool checked) {
  if (checked && !removed_) {
    Remove();
    removed_ = true;
  } else if (!checked && removed_) {
    Add();
    removed_ = false;
  }
}

void Tray::SetHiddenState(bool hidden) {
  ModifyMenuW(menu_.get(), kHideMenuItem, MF_BYCOMMAND | MF_STRING, kHideMenuItem,
              hidden ? L"  UnHide" : L"  Hide");
  currentImage_ = hidden ? 1 : 0;
  if (!closed_) PostMessageW(owner_, kPictureMessage, 0, 0);
}

void Tray::SetMuteHiddenChecked(bool checked) {
  muteHiddenChecked_ = checked;
  CheckMenuItem(menu_.get(), kMuteHiddenMenuItem,
                MF_BYCOMMAND | (checked ? MF_CHECKED : MF_UNCHECKED));
}

bool Tray::ShowBalloon(const std::u16string& title, const std::u16string& text) {
  lastBalloon_ = {title, text};
  if (removed_ || closed_ || owner_ == nullptr) return false;
  // The balloon needs the record's second form; the icon itself keeps the first.
  NOTIFYICONDATAW data;
  std::memset(&data, 0, sizeof data);
  data.cbSize = NOTIFYICONDATAW_V2_SIZE;
  data.hWnd = owner_;
  data.uID = kTrayIconId;
  data.uFlags = NIF_INFO;
  data.dwInfoFlags = NIIF_WARNING;
  // Cut to the record's fields, always with room for the terminating zero.
  title.copy(reinterpret_cast<char16_t*>(data.szInfoTitle), std::size(data.szInfoTitle) - 1);
  text.copy(reinterpret_cast<char16_t*>(data.szInfo), std::size(data.szInfo) - 1);
  if (Shell_NotifyIconW(NIM_MODIFY, &data)) return true;
  win::LogFailure("showing a balloon over the tray icon");
  return false;
}

void Tray::OpenMenu() {
  POINT p{};
  GetCursorPos(&p);
  if (!menu_ && !MakeMenu()) return;
  SetForegroundWindow(owner_);
  // The chosen item comes back as WM_COMMAND to the owner (HandleMessage).
  TrackPopupMenu(menu_.get(), TPM_LEFTALIGN | TPM_RIGHTBUTTON, p.x - 90, p.y, 0, owner_, nullptr);
  // Lets the menu close properly when the user clicks elsewhere.
  PostMessageW(owner_, WM_NULL, 0, 0);
}

bool Tray::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kCallbackMessage) {
    switch (static_cast<UINT>(lParam)) {
      case WM_LBUTTONUP: actions_.toggleHide(); break;
      case WM_RBUTTONUP: OpenMenu(); break;
      default: break;
    }
    return true;
  }
  if (message == kPictureMessage) {
    ShowPicture(currentImage_);
    return true;
  }
  if (taskbarCreatedMessage_ != 0 && message == taskbarCreatedMessage_) {
    // The notification area was re-created (the shell restarted), or it was not there when
    // the icon was first added: the icon comes back with the picture of the current state,
    // unless the user took it away.
    if (!removed_ && !closed_ && Add() && currentImage_ != 0) ShowPicture(currentImage_);
    return true;
  }
  if (message == WM_COMMAND && lParam == 0 && HIWORD(wParam) == 0) {
    switch (LOWORD(wParam)) {
      case kHideMenuItem: actions_.toggleHide(); return true;
      case kOptionsMenuItem: actions_.showOptionsWindow(); return true;
      case kExitMenuItem: actions_.exit(); return true;
      case kMuteHiddenMenuItem:
        if (actions_.toggleMuteHidden) actions_.toggleMuteHidden();
        return true;
      default: break;
    }
  }
  return false;
}

}  // namespace velmora
