#include "hiding/hide_list.h"

#include <algorithm>

namespace velmora {

namespace {

constexpr std::u16string_view kProgramPrefix = u"exe:";

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

// "exe:" in any case at the start of the line.
bool IsProgramLine(std::u16string_view line) {
  if (line.size() < kProgramPrefix.size()) return false;
  for (std::size_t i = 0; i < kProgramPrefix.size(); ++i) {
    char16_t c = line[i];
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
    if (c != kProgramPrefix[i]) return false;
  }
  return true;
}

std::u16string_view Trimmed(std::u16string_view s) {
  while (!s.empty() && (s.front() == u' ' || s.front() == u'\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == u' ' || s.back() == u'\t')) s.remove_suffix(1);
  return s;
}

std::u16string_view FileName(std::u16string_view path) {
  const std::size_t slash = path.find_last_of(u"\\/");
  return slash == std::u16string_view::npos ? path : path.substr(slash + 1);
}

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
    if (IsProgramLine(line)) {
      std::u16string name(Trimmed(std::u16string_view(line).substr(kProgramPrefix.size())));
      if (name.empty()) continue;
      const bool fullPath = std::find_if(name.begin(), name.end(), IsSeparator) != name.end();
      text_->UpperCase(name);
      programs_.push_back({std::move(name), fullPath});
      continue;
    }
    text_->UpperCase(line);
    upperLines_.push_back(std::move(line));
  }
}

bool HideList::MatchesProgram(const std::u16string& programPath) const {
  std::u16string upperPath = programPath;
  text_->UpperCase(upperPath);
  const std::u16string_view name = FileName(upperPath);
  // A line's name has no blanks at its end (they are trimmed), so a path that ends in one
  // (a file name may) is compared without them.
  std::u16string_view path = upperPath;
  while (!path.empty() && (path.back() == u' ' || path.back() == u'\t')) path.remove_suffix(1);
  for (const Program& program : programs_)
    if (program.upperName == (program.fullPath ? path : name)) return true;
  return false;
}

bool HideList::Matches(std::u16string_view title, const std::u16string* programPath) const {
  if (title.empty()) return false;
  if (programPath && !programs_.empty() && MatchesProgram(*programPath)) return true;
  if (upperLines_.empty()) return false;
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

std::u16string ProgramLine(std::u16string_view programPath) {
  const std::u16string_view name = FileName(programPath);
  // The line's name is trimmed when it is read: a name with a blank at either end would
  // lose it and name another program. The full path begins with its drive and so keeps it.
  const bool blankAtAnEnd = !name.empty() && Trimmed(name).size() != name.size();
  return std::u16string(kProgramPrefix) + std::u16string(blankAtAnEnd ? programPath : name);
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
