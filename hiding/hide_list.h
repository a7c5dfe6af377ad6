// The hide list: the user's title fragments, their matching rule and the editor's line ends.
// Text is UTF-16, as the editor and the window titles hold it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "hiding/hide_list_file.h"
#include "hiding/title_matcher.h"
#include "platform/desktop.h"

namespace velmora {

// The lines of an editor text: CR LF separates them and an empty last line is not counted.
std::vector<std::u16string> SplitHideListLines(std::u16string_view editorText);
// The same lines, each handed to f as a view into the text, without copying any.
template <class F>
void ForEachHideListLine(std::u16string_view text, F&& f) {
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find(u"\r\n", start);
    if (end == std::u16string_view::npos) {
      f(text.substr(start));
      return;
    }
    f(text.substr(start, end - start));
    start = end + 2;
  }
}

// The hide list prepared for matching. Each line is upper-cased once, when the list is
// built, instead of once per title compared, and a title is asked in a time that does not
// grow with the number of lines (TitleMatcher). The program keeps one prepared list and makes it
// anew only when the editor's text changes, so that a hide never parses the text.
//
// A line of the form "exe:NAME" names a program instead of a title fragment: it matches the
// windows whose owning process's program file is named NAME, ignoring case, with the spaces
// around NAME left out ("exe:notepad.exe"). A NAME that holds a folder ("exe:C:\Tools.exe")
// is compared with the program's full path (less any blanks at its end, which a line cannot
// hold). The prefix is "exe:" in any case; a line that does not start with it is a title
// fragment as ever, and a line "exe:" with no name matches nothing.
class HideList {
 public:
  // Threads that can share the preparation of a long list.
  class Workers {
   public:
    virtual ~Workers() = default;
    // How many tasks are worth running at once (the caller's thread included).
    virtual std::size_t Count() const = 0;
    // Runs task(context, 0) .. task(context, count - 1), each once, at once where it can, and
    // returns when all have ended. Should any of them run out of memory, std::bad_alloc
    // reaches the caller.
    using Task = void (*)(void* context, std::size_t k);
    virtual void RunAll(std::size_t count, Task task, void* context) = 0;
    // RunAll with f(k) as the task.
    template <class F>
    void Run(std::size_t count, F& f) {
      RunAll(
          count, [](void* context, std::size_t k) { (*static_cast<F*>(context))(k); }, &f);
    }
  };
  explicit HideList(SystemText& text) : text_(&text) {}  // no lines
  HideList(std::u16string_view editorText, SystemText& text);
  // The list of a file cut into parts (CutHideListFile), each part read and prepared on its
  // own worker. The SystemText serves several threads then.
  HideList(const HideListFileParts& file, SystemText& text, Workers& workers);

  // True if any title line occurs in the title (its first kMaxTitle units), ignoring case, or
  // any program line names the program (its full path; nullptr when it cannot be named). An
  // occurrence counts only where it starts on a character boundary of the title, never on the
  // second half of a surrogate pair.
  bool Matches(std::u16string_view title, const std::u16string* programPath = nullptr) const;
  bool Empty() const { return !hasTitles_ && !hasPrograms_; }
  // Whether any line names a program: only then are the windows' programs looked up.
  bool HasProgramLines() const { return hasPrograms_; }

 private:
  struct Program {
    std::u16string upperName;
    bool fullPath;  // the name holds a folder
  };
  // The lines of one part of the text: a title matches when any part's title lines or
  // program lines match it.
  struct Part {
    TitleMatcher titles;  // upper-cased
    std::vector<Program> programs;
  };
  // The system's upper-casing of each UTF-16 unit but the surrogates, which stand for
  // themselves: a long list is upper-cased a unit at a time from it, without a call per line.
  struct UpperCaseTable {
    explicit UpperCaseTable(SystemText& text);
    std::u16string units;
  };
  // The lines of an editor text, or of a part of a file's bytes, ANSI of one byte a character
  // or UTF-8 (utf8), each unit upper-cased by upper[unit], but in a line holding surrogates
  // (pairs), which the system upper-cases whole.
  static void Prepare(std::u16string_view editorText, const char16_t* upper, SystemText& text,
                      Part& part);
  static void Prepare(std::string_view bytes, const char16_t* upper, bool utf8, SystemText& text,
                      Part& part);
  template <class Unit>
  static void PrepareLine(const Unit* line, const Unit* end, bool pairs, const char16_t* upper,
                          SystemText& text, Part& part);
  // A line upper-cased already: a title line, or a program line (program).
  static void PrepareFoldedLine(std::u16string_view line, bool program, Part& part);
  void NoteWhatPartsHold();
  bool MatchesProgram(const std::u16string& programPath) const;

  std::vector<Part> parts_;
  bool hasTitles_ = false;
  bool hasPrograms_ = false;
  SystemText* text_;
};

// The hide-list line that names the program at this path: "exe:" and its file name, or its
// full path when the file name begins or ends with a blank, which reading the line trims.
std::u16string ProgramLine(std::u16string_view programPath);

// Text as the editor must hold it: it ends at the first NUL, and CR LF, a lone CR and a lone
// LF each become CR LF. The byte form serves files in the ANSI code page, whose lead and trail
// bytes are never CR, LF or NUL.
std::string NormaliseLineEnds(std::string_view fileBytes);
std::u16string NormaliseLineEnds(std::u16string_view text);
// Whether the text is already as the editor must hold it (no NUL, every line end CR LF), so
// that a file the program wrote is taken as it is, without a copy.
bool HasEditorLineEnds(std::string_view fileBytes);
bool HasEditorLineEnds(std::u16string_view text);

// The editor text after a title is added as a new last line: with an empty text or one
// that ends with a line break, title + CR LF is appended; otherwise CR LF + title.
std::u16string AppendHideListLine(std::u16string_view editorText, std::u16string_view title);

}  // namespace velmora
