#include "hiding/hide_list.h"

namespace velmora {

namespace {

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

template <class Char>
std::basic_string<Char> Normalise(std::basic_string_view<Char> text) {
  const std::size_t nul = text.find(Char(0));
  if (nul != std::basic_string_view<Char>::npos) text = text.substr(0, nul);
  // Each CR or LF adds at most one character, so one counting pass sizes the result and the
  // copy writes through a pointer instead of growing the string a character at a time.
  std::size_t added = 0;
  for (const Char c : text) added += (c == Char('\r')) | (c == Char('\n'));
  std::basic_string<Char> out(text.size() + added, Char(0));
  Char* o = out.data();
  const Char* const end = text.data() + text.size();
  for (const Char* p = text.data(); p != end; ++p) {
    const Char c = *p;
    if (c == Char('\r') || c == Char('\n')) {
      *o++ = Char('\r');
      *o++ = Char('\n');
      if (c == Char('\r') && p + 1 != end && p[1] == Char('\n')) ++p;
    } else {
      *o++ = c;
    }
  }
  out.resize(static_cast<std::size_t>(o - out.data()));
  return out;
}

}  // namespace

std::vector<std::u16string> SplitHideListLines(std::u16string_view text) {
  std::vector<std::u16string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find(u"\r\n", start);
    if (end == std::u16string_view::npos) {
      lines.emplace_back(text.substr(start));
      break;
    }
    lines.emplace_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

HideList::HideList(std::u16string_view editorText, SystemText& text) : text_(&text) {
  for (std::u16string& line : SplitHideListLines(editorText)) {
    // An empty line never matches, so it is dropped here once.
    if (line.empty()) continue;
    text_->UpperCase(line);
    upperLines_.push_back(std::move(line));
  }
}

bool HideList::Matches(std::u16string_view title) const {
  if (upperLines_.empty() || title.empty()) return false;
  std::u16string upperTitle(CutTitle(title));
  text_->UpperCase(upperTitle);
  // Surrogates have no case, so the pairs stand where they stood before upper-casing.
  for (const std::u16string& line : upperLines_) {
    if (line.size() > upperTitle.size()) continue;
    for (std::size_t pos = upperTitle.find(line); pos != std::u16string::npos;
         pos = upperTitle.find(line, pos + 1)) {
      const bool insidePair =
          pos > 0 && IsLowSurrogate(upperTitle[pos]) && IsHighSurrogate(upperTitle[pos - 1]);
      if (!insidePair) return true;
    }
  }
  return false;
}

bool TitleMatchesHideList(std::u16string_view title, std::u16string_view editorText,
                          SystemText& text) {
  return HideList(editorText, text).Matches(title);
}

std::string NormaliseLineEnds(std::string_view bytes) { return Normalise(bytes); }

std::u16string NormaliseLineEnds(std::u16string_view text) { return Normalise(text); }

std::u16string AppendHideListLine(std::u16string_view editorText, std::u16string_view title) {
  std::u16string out(editorText);
  const bool endsWithBreak = out.size() >= 2 && out.compare(out.size() - 2, 2, u"\r\n") == 0;
  if (out.empty() || endsWithBreak) {
    out.append(title);
    out += u"\r\n";
  } else {
    out += u"\r\n";
    out.append(title);
  }
  return out;
}

}  // namespace velmora
