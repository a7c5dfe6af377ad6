// The hide list: the user's title fragments, their matching rule and the editor's line ends.
// Text is UTF-16, as the editor and the window titles hold it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/desktop.h"

namespace velmora {

// The lines of an editor text: CR LF separates them and an empty last line is not counted.
std::vector<std::u16string> SplitHideListLines(std::u16string_view editorText);

// The hide list prepared for matching. Each line is upper-cased once, when the list is
// built, instead of once per title compared. The program keeps one prepared list and makes it
// anew only when the editor's text changes, so that a hide never parses the text.
class HideList {
 public:
  explicit HideList(SystemText& text) : text_(&text) {}  // no lines
  HideList(std::u16string_view editorText, SystemText& text);

  // True if any line occurs in the title (its first kMaxTitle units), ignoring case. An
  // occurrence counts only where it starts on a character boundary of the title, never on the
  // second half of a surrogate pair.
  bool Matches(std::u16string_view title) const;
  bool Empty() const { return upperLines_.empty(); }

 private:
  std::vector<std::u16string> upperLines_;
  SystemText* text_;
};

// The matching rule for a single title, reading the editor text afresh.
bool TitleMatchesHideList(std::u16string_view title, std::u16string_view editorText,
                          SystemText& text);

// Text as the editor must hold it: it ends at the first NUL, and CR LF, a lone CR and a lone
// LF each become CR LF. The byte form serves files in the ANSI code page, whose lead and trail
// bytes are never CR, LF or NUL.
std::string NormaliseLineEnds(std::string_view fileBytes);
std::u16string NormaliseLineEnds(std::u16string_view text);

// The editor text after a title is added as a new last line: with an empty text or one
// that ends with a line break, title + CR LF is appended; otherwise CR LF + title.
std::u16string AppendHideListLine(std::u16string_view editorText, std::u16string_view title);

}  // namespace velmora
