#include "hiding/hide_report.h"

namespace velmora {

namespace {

std::u16string Number(int n) {
  std::u16string digits;
  do {
    digits.insert(digits.begin(), static_cast<char16_t>(u'0' + n % 10));
    n /= 10;
  } while (n > 0);
  return digits;
}

}  // namespace

std::u16string NotHiddenReport::Line() const {
  std::u16string line = headline;
  for (std::size_t i = 0; i < titles.size(); ++i) line += (i == 0 ? u": " : u", ") + titles[i];
  if (static_cast<std::size_t>(count) > titles.size()) line += u", ...";
  return line;
}

std::u16string NotHiddenReport::BalloonText() const {
  std::u16string text;
  for (std::size_t i = 0; i < titles.size(); ++i) text += (i == 0 ? u"" : u"\n") + titles[i];
  if (static_cast<std::size_t>(count) > titles.size()) text += u"\n...";
  return text;
}

std::optional<NotHiddenReport> ReportWindowsNotHidden(const std::vector<WindowHandle>& hidden,
                                                      Desktop& desktop) {
  NotHiddenReport report;
  for (WindowHandle window : hidden) {
    if (!desktop.IsWindow(window) || !desktop.IsWindowVisible(window)) continue;
    ++report.count;
    if (report.titles.size() < kReportedTitles)
      report.titles.push_back(desktop.WindowTitle(window));
  }
  if (report.count == 0) return std::nullopt;
  report.headline = Number(report.count) + (report.count == 1 ? u" window could not be hidden"
                                                              : u" windows could not be hidden");
  return report;
}

}  // namespace velmora
