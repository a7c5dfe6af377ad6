// The hide list: the user's title fragments, their matching rule and the editor's line ends.
// Text is UTF-16, as the editor and the window titles hold it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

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
  explicit HideList(SystemText& text) : text_(&text) {}  // no lines
  HideList(std::u16string_view editorText, SystemText& text);

  // True if any title line occurs in the title (its first kMaxTitle units), ignoring case, or
  // any program line names the program (its full path; nullptr when it cannot be named). An
  // occurrence counts only where it starts on a character boundary of the title, never on the
  // second half of a surrogate pair.
  bool Matches(std::u16string_view title, const std::u16string* programPath = nullptr) const;
  bool Empty() const { return titles_.Empty() && programs_.empty(); }
  // Whether any line names a program: only then are the windows' programs looked up.
  bool HasProgramLines() const { return !programs_.empty(); }

 private:
  bool MatchesProgram(const std::u16string& programPath) const;

  TitleMatcher titles_;  // the title lines, upper-cased
  struct Program {
    std::u16string upperName;
    bool fullPath;  // the name holds a folder
  };
  std::vector<Program> programs_;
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

// The editor text after a title is added as a new last line: with an empty text or one
// that ends with a line break, title + CR LF is appended; otherwise CR LF + title.
std::u16string AppendHideListLine(std::u16string_view editorText, std::u16string_view title);

}  // namespace velmora
