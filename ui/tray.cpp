#include "ui/tray.h"

#include <shellapi.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <utility>

#include "platform/win32/log.h"
#include "platform/win32/win.h"
#include "resources/resource_ids.h"
#include "ui/control_ids.h"

namespace velmora {

namespace {

// The record in the form of Windows Vista and later: version 4 (keyboard events, the menu at
// the icon) needs the version field, and keeps the tooltip only with NIF_SHOWTIP.
constexpr UINT kRecordSize = sizeof(NOTIFYICONDATAW);
// Posted to the owner: show the current state's picture.
constexpr UINT kPictureMessage = WM_APP + 3;
static_assert(kTrayCallbackMessage == WM_USER + 123);
static_assert(sizeof kProgramTitle / sizeof(wchar_t) <= 64, "the tip fits its field");

bool RunsElevated() {
  HANDLE raw = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw)) return false;
  const win::UniqueHandle token(raw);
  TOKEN_ELEVATION elevation{};
  DWORD size = 0;
  return GetTokenInformation(token.get(), TokenElevation, &elevation, sizeof elevation, &size) &&
         elevation.TokenIsElevated != 0;
}

constexpr int kImageIds[] = {kIdImageNormal, kIdImageHidden, kIdImageFallback};

// The picture from the program's resources, drawn for this size (each comes in the sizes of
// the common DPI steps; the system scales the nearest one for any other).
win::UniqueIcon LoadPicture(int image, int size) {
  return win::UniqueIcon(static_cast<HICON>(LoadImageW(
      GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kImageIds[image]), IMAGE_ICON, size, size, 0)));
}

}  // namespace

bool SystemShellNotify(DWORD command, NOTIFYICONDATAW& data) {
  return Shell_NotifyIconW(command, &data) != FALSE;
}

void Tray::Create(HWND owner, int dpi) {
  owner_ = owner;
  taskbarCreatedMessage_ = RegisterWindowMessageW(L"TaskbarCreated");
  // Windows keeps the message of the restarted Explorer, an ordinary program, from an
  // elevated one: without this an elevated Velmora never gets its icon back.
  if (taskbarCreatedMessage_ != 0 && RunsElevated() &&
      !ChangeWindowMessageFilterEx(owner_, taskbarCreatedMessage_, MSGFLT_ALLOW, nullptr))
    win::LogFailure("letting the taskbar's restart through to the elevated program");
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
  NOTIFYICONDATAW data;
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
    data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_SHOWTIP;
    data.uCallbackMessage = kCallbackMessage;
    data.hIcon = icon.get();
    std::memcpy(data.szTip, kProgramTitle, sizeof kProgramTitle);
  }
  // The shell keeps its own copy of the icon, so ours goes right after the call.
  return shell_(command, data);
}

void Tray::AskForVersion4() {
  NOTIFYICONDATAW data;
  std::memset(&data, 0, sizeof data);
  data.cbSize = kRecordSize;
  data.hWnd = owner_;
  data.uID = kTrayIconId;
  data.uVersion = NOTIFYICON_VERSION_4;
  // Refused by an older shell: the icon then sends the mouse messages of the first version,
  // which the callback handles as well.
  version4_ = shell_(NIM_SETVERSION, data);
  if (!version4_) win::LogFailure("asking for the tray icon's version 4");
}

bool Tray::Add() {
  shown_ = Notify(NIM_ADD, 0);
  // An add the shell was too busy to answer may have put the icon there all the same; then
  // every further add is refused as a duplicate, while a change of it succeeds.
  if (!shown_ && retrying_) shown_ = Notify(NIM_MODIFY, 0);
  if (shown_) {
    StopRetrying();
    AskForVersion4();
    return true;
  }
  win::LogFailure("adding the tray icon");
  ScheduleRetry();
  return false;
}

void Tray::ScheduleRetry() {
  if (closed_ || removed_ || owner_ == nullptr) return;
  if (retrying_) retryDelayMs_ = std::min(retryDelayMs_ * 2, kLongestRetryMs);
  retrying_ = SetTimer(owner_, kRetryTimer, retryDelayMs_, nullptr) != 0;
  if (!retrying_) win::LogFailure("setting the tray icon's retry timer");
}

void Tray::StopRetrying() {
  if (retrying_) KillTimer(owner_, kRetryTimer);
  retrying_ = false;
  retryDelayMs_ = kFirstRetryMs;
}

// Asked of the shell also where the icon is not known to be there (an add that failed may
// have found it there); a refusal is a failure only where it was.
void Tray::Remove() {
  StopRetrying();
  version4_ = false;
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

void Tray::OpenMenu(int x, int y, bool byKeyboard) {
  if (!menu_ && !MakeMenu()) return;
  SetForegroundWindow(owner_);
  // The chosen item comes back as WM_COMMAND to the owner (HandleMessage).
  TrackPopupMenu(menu_.get(), TPM_LEFTALIGN | TPM_RIGHTBUTTON, x, y, 0, owner_, nullptr);
  // Lets the menu close properly when the user clicks elsewhere.
  PostMessageW(owner_, WM_NULL, 0, 0);
  if (byKeyboard) {
    // The keyboard's focus goes back to the icons, where the user left it.
    NOTIFYICONDATAW data;
    std::memset(&data, 0, sizeof data);
    data.cbSize = kRecordSize;
    data.hWnd = owner_;
    data.uID = kTrayIconId;
    shell_(NIM_SETFOCUS, data);
  }
}

void Tray::HandleVersion4Event(WPARAM wParam, LPARAM lParam) {
  const POINT at{static_cast<short>(LOWORD(wParam)), static_cast<short>(HIWORD(wParam))};
  switch (LOWORD(lParam)) {
    // A click, or Space on the icon: the left click's action. The button's own release
    // comes too, and is left alone, so that a click acts once.
    case NIN_SELECT:
      actions_.toggleHide();
      break;
    case NIN_KEYSELECT: {
      // Enter: some shells tell one press twice.
      const DWORD now = GetTickCount();
      if (lastKeySelect_ != 0 && now - lastKeySelect_ < GetDoubleClickTime()) break;
      lastKeySelect_ = now;
      actions_.toggleHide();
      break;
    }
    case WM_RBUTTONUP:
      rightButtonUp_ = true;
      break;
    case WM_CONTEXTMENU:
      // After a right click the menu opens beside the pointer, as it always did; from the
      // keyboard (the menu key, Shift+F10) at the icon, whose place the shell gives.
      if (std::exchange(rightButtonUp_, false)) {
        POINT p{};
        GetCursorPos(&p);
        OpenMenu(p.x - 90, p.y, false);
      } else {
        OpenMenu(at.x, at.y, true);
      }
      break;
    default:
      break;
  }
}

bool Tray::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kCallbackMessage) {
    // Version 4 puts the icon's number (1, never 0) in the high word; a message without it
    // is in the first version's form, whoever sent it.
    if (version4_ && HIWORD(lParam) != 0) {
      HandleVersion4Event(wParam, lParam);
      return true;
    }
    switch (static_cast<UINT>(lParam)) {
      case WM_LBUTTONUP:
        actions_.toggleHide();
        break;
      case WM_RBUTTONUP: {
        POINT p{};
        GetCursorPos(&p);
        OpenMenu(p.x - 90, p.y, false);
        break;
      }
      default:
        break;
    }
    return true;
  }
  if (message == WM_TIMER && wParam == kRetryTimer) {
    KillTimer(owner_, kRetryTimer);
    if (!removed_ && !closed_ && !shown_) Add();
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
    if (!removed_ && !closed_) {
      shown_ = false;  // the new notification area holds no icon of ours
      if (Add() && currentImage_ != 0) ShowPicture(currentImage_);
    }
    return true;
  }
  if (message == WM_COMMAND && lParam == 0 && HIWORD(wParam) == 0) {
    switch (LOWORD(wParam)) {
      case kHideMenuItem:
        actions_.toggleHide();
        return true;
      case kOptionsMenuItem:
        actions_.showOptionsWindow();
        return true;
      case kExitMenuItem:
        actions_.exit();
        return true;
      case kMuteHiddenMenuItem:
        if (actions_.toggleMuteHidden) actions_.toggleMuteHidden();
        return true;
      default:
        break;
    }
  }
  return false;
}

}  // namespace velmora
