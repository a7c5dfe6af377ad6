#include "ui/error_box.h"

#include <windows.h>

#include "platform/text.h"
#include "platform/win32/win.h"

namespace velmora {

namespace {

// The platform's default: the program file's name without its folder and extension.
std::wstring& Title() {
  static std::wstring title = [] {
    std::wstring name = win::ProgramPath();
    const std::size_t slash = name.find_last_of(L"\\/");
    if (slash != std::wstring::npos) name.erase(0, slash + 1);
    const std::size_t dot = name.find_last_of(L'.');
    if (dot != std::wstring::npos) name.erase(dot);
    return name;
  }();
  return title;
}

}  // namespace

void SetErrorBoxTitle(std::wstring title) { Title() = std::move(title); }

const std::wstring& ErrorBoxTitle() { return Title(); }

void ShowErrorBox(std::string_view message) {
  std::string text = ShortenQuotedParts(message);
  if (!text.empty() && static_cast<unsigned char>(text.back()) > '.') text += '.';
  MessageBoxW(nullptr, win::Utf8ToWide(text).c_str(), Title().c_str(),
              MB_OK | MB_ICONSTOP | MB_TASKMODAL);
}

}  // namespace velmora
