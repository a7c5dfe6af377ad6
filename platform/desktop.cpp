#include "platform/desktop.h"

namespace velmora {

std::u16string_view CutTitle(std::u16string_view title) {
  if (title.size() <= kMaxTitle) return title;
  std::size_t length = kMaxTitle;
  const char16_t last = title[length - 1];
  if (last >= 0xD800 && last <= 0xDBFF) --length;  // the high half of a pair stays out
  return title.substr(0, length);
}

}  // namespace velmora
