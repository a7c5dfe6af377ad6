#include "hiding/hide_list.h"

#include <cstring>

namespace velmora {

std::vector<std::string> SplitHideListLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find("\r\n", start);
    if (end == std::string_view::npos) {
      lines.emplace_back(text.substr(start));
      break;
    }
    lines.emplace_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

HideList::HideList(std::string_view editorText, AnsiText& ansi) : ansi_(&ansi) {
  for (std::string& line : SplitHideListLines(editorText)) {
    // An empty line never matches, so it is dropped here once.
    if (line.empty()) continue;
    ansi_->UpperCase(line);
    upperLines_.push_back(std::move(line));
  }
}

bool HideList::Matches(std::string_view title) const {
  if (upperLines_.empty() || title.empty()) return false;
  std::string upperTitle(title.substr(0, kMaxTitle));
  // Character boundaries come from the title as read, before upper-casing.
  std::vector<bool> boundary(upperTitle.size(), false);
  for (std::size_t i = 0; i < upperTitle.size();) {
    boundary[i] = true;
    const bool lead = ansi_->IsLeadByte(static_cast<unsigned char>(upperTitle[i]));
    i += (lead && i + 1 < upperTitle.size()) ? 2 : 1;
  }
  ansi_->UpperCase(upperTitle);
  for (const std::string& line : upperLines_) {
    if (line.size() > upperTitle.size()) continue;
    for (std::size_t pos = upperTitle.find(line); pos != std::string::npos;
         pos = upperTitle.find(line, pos + 1)) {
      if (boundary[pos]) return true;
    }
  }
  return false;
}

bool TitleMatchesHideList(std::string_view title, std::string_view editorText, AnsiText& ansi) {
  return HideList(editorText, ansi).Matches(title);
}

std::string NormaliseLineEnds(std::string_view bytes) {
  const std::size_t nul = bytes.find('\0');
  if (nul != std::string_view::npos) bytes = bytes.substr(0, nul);
  // Each CR or LF adds at most one byte, so one counting pass sizes the result and the copy
  // writes through a pointer instead of growing the string a character at a time.
  std::size_t added = 0;
  for (const char c : bytes) added += (c == '\r') | (c == '\n');
  std::string out(bytes.size() + added, '\0');
  char* o = out.data();
  const char* const end = bytes.data() + bytes.size();
  for (const char* p = bytes.data(); p != end; ++p) {
    const char c = *p;
    if (c == '\r' || c == '\n') {
      *o++ = '\r';
      *o++ = '\n';
      if (c == '\r' && p + 1 != end && p[1] == '\n') ++p;
    } else {
      *o++ = c;
    }
  }
  out.resize(static_cast<std::size_t>(o - out.data()));
  return out;
}

std::string AppendHideListLine(std::string_view editorText, std::string_view title) {
  std::string out(editorText);
  const bool endsWithBreak =
      out.size() >= 2 && out.compare(out.size() - 2, 2, "\r\n") == 0;
  if (out.empty() || endsWithBreak) {
    out.append(title);
    out += "\r\n";
  } else {
    out += "\r\n";
    out.append(title);
  }
  return out;
}

}  // namespace velmora
