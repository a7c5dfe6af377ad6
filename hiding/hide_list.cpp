#include "hiding/hide_list.h"

#include <algorithm>
#include <type_traits>

namespace velmora {

namespace {

constexpr std::u16string_view kProgramPrefix = u"exe:";
constexpr std::size_t kUpperCaseBatch = 1 << 16;  // UTF-16 units per upper-casing call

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

// One comparison a character where there is no CR, LF or NUL: a long file passes in a few
// tens of milliseconds.
template <class Char>
bool HasEditorEnds(std::basic_string_view<Char> text) {
  using Unit = std::make_unsigned_t<Char>;
  const Char* p = text.data();
  const Char* const end = p + text.size();
  for (; p != end; ++p) {
    const auto c = static_cast<Unit>(*p);
    if (c > Unit('\r')) continue;
    if (c == 0 || c == Unit('\n')) return false;
    if (c == Unit('\r')) {
      if (p + 1 == end || p[1] != Char('\n')) return false;
      ++p;
    }
  }
  return true;
}

}  // namespace

std::vector<std::u16string> SplitHideListLines(std::u16string_view text) {
  std::vector<std::u16string> lines;
  ForEachHideListLine(text, [&](std::u16string_view line) { lines.emplace_back(line); });
  return lines;
}

HideList::HideList(std::u16string_view editorText, SystemText& text)
    : parts_(1), text_(&text) {
  Prepare(editorText, text, parts_[0]);
  NoteWhatPartsHold();
}

void HideList::NoteWhatPartsHold() {
  for (const Part& part : parts_) {
    hasTitles_ |= !part.titles.Empty();
    hasPrograms_ |= !part.programs.empty();
  }
}

void HideList::Prepare(std::u16string_view editorText, SystemText& text, Part& part) {
  std::size_t lineCount = 1;
  for (const char16_t c : editorText) lineCount += c == u'\n';
  part.titles.Reserve(lineCount, editorText.size());
  // The text is upper-cased a piece of many lines at a time (upper-casing leaves CR LF as it
  // is, and never changes a length), instead of one call per line: a list of millions of
  // lines is prepared in hundreds of calls.
  std::u16string piece;
  std::vector<std::u16string_view> fragments;
  for (std::size_t start = 0; start < editorText.size();) {
    std::size_t end = editorText.size();
    if (start + kUpperCaseBatch < end) {
      end = editorText.find(u"\r\n", start + kUpperCaseBatch);
      if (end == std::u16string_view::npos) end = editorText.size();
    }
    piece = std::u16string(editorText.substr(start, end - start));
    start = end + 2;
    text.UpperCase(piece);
    fragments.clear();
    ForEachHideListLine(piece, [&](std::u16string_view line) {
      // An empty line never matches, so it is dropped here once.
      if (line.empty()) return;
      if (IsProgramLine(line)) {
        std::u16string name(Trimmed(line.substr(kProgramPrefix.size())));
        if (name.empty()) return;
        const bool fullPath = std::find_if(name.begin(), name.end(), IsSeparator) != name.end();
        part.programs.push_back({std::move(name), fullPath});
        return;
      }
      // No title is longer, so such a line never matches.
      if (line.size() <= kMaxTitle) fragments.push_back(line);
    });
    part.titles.AddMany(fragments.data(), fragments.size());
  }
  part.titles.Finish();
}

bool HideList::MatchesProgram(const std::u16string& programPath) const {
  std::u16string upperPath = programPath;
  text_->UpperCase(upperPath);
  const std::u16string_view name = FileName(upperPath);
  // A line's name has no blanks at its end (they are trimmed), so a path that ends in one
  // (a file name may) is compared without them.
  std::u16string_view path = upperPath;
  while (!path.empty() && (path.back() == u' ' || path.back() == u'\t')) path.remove_suffix(1);
  for (const Part& part : parts_)
    for (const Program& program : part.programs)
      if (program.upperName == (program.fullPath ? path : name)) return true;
  return false;
}

bool HideList::Matches(std::u16string_view title, const std::u16string* programPath) const {
  if (title.empty()) return false;
  if (programPath && hasPrograms_ && MatchesProgram(*programPath)) return true;
  if (!hasTitles_) return false;
  std::u16string upperTitle(CutTitle(title));
  text_->UpperCase(upperTitle);
  // Surrogates have no case, so the pairs stand where they stood before upper-casing.
  for (const Part& part : parts_)
    if (part.titles.FoundIn(upperTitle)) return true;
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

bool HasEditorLineEnds(std::string_view bytes) { return HasEditorEnds(bytes); }

bool HasEditorLineEnds(std::u16string_view text) { return HasEditorEnds(text); }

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
