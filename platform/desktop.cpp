#include "platform/desktop.h"

namespace velmora {

std::u16string_view CutTitle(std::u16string_view title) {
  if (title.size() <= kMaxTitle) return title;
  std::size_t length = kMaxTitle;
  const char16_t last = title[length - 1];
  if (last >= 0xD800 && last <= 0xDBFF) --length;  // the high half of a pair stays out
  return title.substr(0, length);
}

Cloaking ClassifyCloaking(std::uint32_t dwmCloakedFlags, std::optional<bool> onCurrentDesktop) {
  constexpr std::uint32_t kCloakedApp = 1;
  if (dwmCloakedFlags == 0) return Cloaking::kNone;
  if (dwmCloakedFlags & kCloakedApp) return Cloaking::kHidden;
  // Cloaked by the shell, directly or through its owner: out of sight for good unless it is on
  // a desktop the user can switch to.
  return onCurrentDesktop == false ? Cloaking::kOtherDesktop : Cloaking::kHidden;
}

bool IsFrameHostProgram(std::u16string_view programPath) {
  constexpr std::u16string_view kHost = u"applicationframehost.exe";
  const std::size_t slash = programPath.find_last_of(u"\\/");
  const std::u16string_view name =
      slash == std::u16string_view::npos ? programPath : programPath.substr(slash + 1);
  if (name.size() != kHost.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char16_t c = name[i] >= u'A' && name[i] <= u'Z' ? name[i] + (u'a' - u'A') : name[i];
    if (c != kHost[i]) return false;
  }
  return true;
}

}  // namespace velmora
