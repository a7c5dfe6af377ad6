// The About window (TForm3): banner, version, the maker's link and copyright notice.
#pragma once

#include "ui/control_ids.h"
#include "ui/window.h"

namespace velmora {

class AboutWindow : public Window {
 public:
  ~AboutWindow() override;
  void Create(HWND owner, HICON icon);
  bool PreTranslate(MSG& msg);
  // Shows it without making it modal; an open one is only brought to the front.
  void ShowAndRaise();

 protected:
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  friend LRESULT CALLBACK AboutLinkProc(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);
  void OpenWebSite();
  HFONT font_ = nullptr;
  HFONT linkFont_ = nullptr;
  HFONT versionFont_ = nullptr;
  HFONT noticeFont_ = nullptr;
  bool shownOnce_ = false;
};

constexpr char kWebAddress[] = "www.tarnwell.example";
constexpr char kWebSite[] = "https://www.tarnwell.example/velmora/";
constexpr char kCopyright[] = "Copyright \xA9 2007 Tarnwell. All rights reserved.";

}  // namespace velmora
