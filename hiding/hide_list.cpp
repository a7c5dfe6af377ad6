#include "hiding/hide_list.h"

#include <algorithm>
#include <cstdint>
#include <type_traits>

#include "hiding/byte_scan.h"
#include "platform/text.h"

namespace velmora {

namespace {

constexpr std::u16string_view kProgramPrefix = u"exe:";

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

// Either half of a pair, which the system upper-cases only together.
bool IsSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDFFF; }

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

HideList::UpperCaseTable::UpperCaseTable(SystemText& text) : units(0x10000, u'\0') {
  // Every unit but the surrogates, which the system upper-cases only in pairs.
  for (std::size_t c = 0; c < units.size(); ++c)
    units[c] = IsSurrogate(static_cast<char16_t>(c)) ? u'\0' : static_cast<char16_t>(c);
  text.UpperCase(units);
  for (std::size_t c = 0xD800; c <= 0xDFFF; ++c) units[c] = static_cast<char16_t>(c);
}

HideList::HideList(std::u16string_view editorText, SystemText& text) : parts_(1), text_(&text) {
  const UpperCaseTable upper(text);
  Prepare(editorText, upper.units.data(), text, parts_[0]);
  NoteWhatPartsHold();
}

HideList::HideList(const HideListFileParts& file, SystemText& text, Workers& workers)
    : parts_(file.Count()), text_(&text) {
  const UpperCaseTable upper(text);
  // A code page of one byte a character is read from the bytes themselves, each byte
  // upper-cased by a table of its own, and so is UTF-8, but for its lines of other characters
  // than ASCII, each decoded on its own; any other text is decoded first.
  std::u16string byteUpper;
  if (file.encoding == TextEncoding::kAnsi) byteUpper = text.AnsiByteCharacters();
  for (char16_t& c : byteUpper) c = upper.units[c];
  auto prepare = [&](std::size_t k) {
    if (!byteUpper.empty())
      Prepare(file.Part(k), byteUpper.data(), false, text, parts_[k]);
    else if (file.encoding == TextEncoding::kUtf8)
      Prepare(file.Part(k), upper.units.data(), true, text, parts_[k]);
    else
      Prepare(DecodeHideListPart(file.Part(k), file.encoding, text), upper.units.data(), text,
              parts_[k]);
  };
  workers.Run(parts_.size(), prepare);
  NoteWhatPartsHold();
}

void HideList::NoteWhatPartsHold() {
  for (const Part& part : parts_) {
    hasTitles_ |= !part.titles.Empty();
    hasPrograms_ |= !part.programs.empty();
  }
}

void HideList::Prepare(std::u16string_view editorText, const char16_t* upper, SystemText& text,
                       Part& part) {
  std::size_t lines = 1;
  for (const char16_t c : editorText) lines += c == u'\n';
  part.titles.Reserve(lines, editorText.size());
  const char16_t* const end = editorText.data() + editorText.size();
  for (const char16_t* p = editorText.data(); p < end;) {
    const char16_t* q = p;
    bool pairs = false;
    for (; q < end && !(q[0] == u'\r' && q + 1 < end && q[1] == u'\n'); ++q)
      pairs |= IsSurrogate(*q);
    PrepareLine(p, q, pairs, upper, text, part);
    p = q == end ? end : q + 2;
  }
  part.titles.Finish();
}

VELMORA_FOR_SPEED void HideList::Prepare(std::string_view bytes, const char16_t* upper, bool utf8,
                                         SystemText& text, Part& part) {
  const auto* const begin = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto* const end = begin + bytes.size();
  // Room for about as many lines as line feeds: exact for CR LF and LF ends.
  part.titles.Reserve(bytescan::Count(begin, end, '\n') + 1, bytes.size());
  // A UTF-8 line of other characters than ASCII, decoded: no more units than its bytes. A
  // sequence of UTF-8 never holds a CR or an LF, so its lines are those of its whole text.
  std::u16string decoded;
  // CR LF, a lone CR and a lone LF each end a line, as in the editor's text made of them.
  for (const unsigned char* p = begin; p < end;) {
    const unsigned char* q = bytescan::LineEnd(p, end);
    if (utf8 && !bytescan::AllBelow0x80(p, q)) {
      const std::size_t length = static_cast<std::size_t>(q - p);
      if (decoded.size() < length) decoded.resize(length);
      const char16_t* const units = decoded.data();
      const char16_t* const unitsEnd =
          Utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(p), length), decoded.data());
      bool pairs = false;
      for (const char16_t* c = units; c < unitsEnd; ++c) pairs |= IsSurrogate(*c);
      PrepareLine(units, unitsEnd, pairs, upper, text, part);
    } else {
      PrepareLine(p, q, false, upper, text, part);
    }
    p = q == end ? end : q + (q + 1 < end && q[0] == '\r' && q[1] == '\n' ? 2 : 1);
  }
  part.titles.Finish();
}

template <class Unit>
void HideList::PrepareLine(const Unit* line, const Unit* end, bool pairs, const char16_t* upper,
                           SystemText& text, Part& part) {
  const std::size_t length = static_cast<std::size_t>(end - line);
  // An empty line never matches, so it is dropped here once.
  if (length == 0) return;
  const bool program = length >= kProgramPrefix.size() && upper[line[0]] == u'E' &&
                       upper[line[1]] == u'X' && upper[line[2]] == u'E' && line[3] == u':';
  // No title is longer, so such a line never matches.
  if (!program && length > kMaxTitle) return;
  if (!program && !pairs) {
    part.titles.Stage(line, length, upper);
    return;
  }
  std::u16string folded(length, u'\0');
  for (std::size_t k = 0; k < length; ++k) folded[k] = pairs ? line[k] : upper[line[k]];
  // The table upper-cases a unit at a time; a surrogate pair may have a case of its own,
  // which only the system's mapping of the whole line knows.
  if (pairs) text.UpperCase(folded);
  PrepareFoldedLine(folded, program, part);
}

void HideList::PrepareFoldedLine(std::u16string_view line, bool program, Part& part) {
  if (!program) {
    part.titles.Stage(line);
    return;
  }
  std::u16string name(Trimmed(line.substr(kProgramPrefix.size())));
  if (name.empty()) return;
  const bool fullPath = std::find_if(name.begin(), name.end(), IsSeparator) != name.end();
  part.programs.push_back({std::move(name), fullPath});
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
