// The word after a hide about the windows that did not go: a window the system refused to
// hide (one of a program run as administrator, say) or whose program showed it again.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "platform/desktop.h"

namespace velmora {

struct NotHiddenReport {
  int count = 0;
  // "1 window could not be hidden" or "N windows could not be hidden".
  std::u16string headline;
  // The titles of the first windows, in the hide's order.
  std::vector<std::u16string> titles;

  // One line for the status bar: the headline, a colon and the titles, comma-separated, with
  // "..." behind them when more windows stayed than are named.
  std::u16string Line() const;
  // The balloon's text: one title a line, "..." last when more stayed than are named.
  std::u16string BalloonText() const;
};

// How many titles a report names.
constexpr std::size_t kReportedTitles = 3;

// The windows of the hide that still exist and are visible; nullopt when every one went.
std::optional<NotHiddenReport> ReportWindowsNotHidden(const std::vector<WindowHandle>& hidden,
                                                      Desktop& desktop);

}  // namespace velmora
