// The About window (TForm3): banner, version, the maker's link and copyright notice.
#pragma once

#include "platform/win32/handles.h"
#include "ui/control_ids.h"
#include "ui/window.h"

namespace velmora {

class AboutWindow : public Window {
 public:
  bool Create(HWND owner, HICON icon);
  bool PreTranslate(MSG& msg);
  // Shows it without making it modal; an open one is only brought to the front.
  void ShowAndRaise();
  // The DPI the window is laid out at: the one of its monitor.
  int Dpi() const { return dpi_; }

 protected:
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  friend LRESULT CALLBACK AboutLinkProc(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);
  void OpenWebSite();
  void MakeFonts();
  HFONT FontOf(int role) const;
  // Lays the window out at a new DPI from the table the controls were made from.
  void ApplyDpi(int dpi);
  win::UniqueFont font_;
  win::UniqueFont linkFont_;
  win::UniqueFont versionFont_;
  win::UniqueFont noticeFont_;
  bool shownOnce_ = false;
  int dpi_ = 96;
};

constexpr wchar_t kWebAddress[] = L"www.tarnwell.example";
constexpr wchar_t kWebSite[] = L"https://www.tarnwell.example/velmora/";
constexpr wchar_t kCopyright[] = L"Copyright \u00A9 2007 Tarnwell. All rights reserved.";

}  // namespace velmora
