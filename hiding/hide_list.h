// The hide list: the user's title fragments, their matching rule and the file's line ends.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/desktop.h"

namespace velmora {

// The lines of an editor text: CR LF separates them and an empty last line is not counted.
std::vector<std::string> SplitHideListLines(std::string_view editorText);

// The hide list prepared for matching. Each line is upper-cased once, when the list is
// built, instead of once per title compared. The program keeps one prepared list and makes it
// anew only when the editor's text changes, so that a hide never parses the text.
class HideList {
 public:
  explicit HideList(AnsiText& ansi) : ansi_(&ansi) {}  // no lines
  HideList(std::string_view editorText, AnsiText& ansi);

  // True if any line occurs in the title (its first kMaxTitle bytes), ignoring case.
  // An occurrence counts only where it starts on a character boundary of the title.
  bool Matches(std::string_view title) const;
  bool Empty() const { return upperLines_.empty(); }

 private:
  std::vector<std::string> upperLines_;
  AnsiText* ansi_;
};

// The matching rule for a single title, reading the editor text afresh.
bool TitleMatchesHideList(std::string_view title, std::string_view editorText, AnsiText& ansi);

// Bytes of a hide-list file as the editor must hold them: the text ends at the first NUL
// byte, and CR LF, a lone CR and a lone LF each become CR LF.
std::string NormaliseLineEnds(std::string_view fileBytes);

// The editor text after a title is added as a new last line: with an empty text or one
// that ends with a line break, title + CR LF is appended; otherwise CR LF + title.
std::string AppendHideListLine(std::string_view editorText, std::string_view title);

}  // namespace velmora
