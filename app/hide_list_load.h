// The hide-list file read and decoded at start-up; a long one is prepared for matching on
// several threads at once, each decoding and preparing a part of its lines.
#pragma once

#include <optional>
#include <string>

#include "hiding/hide_list.h"
#include "hiding/hide_list_file.h"

namespace velmora {

// A file longer than this (bytes) is prepared here and goes into the editor only when the
// options window is first shown; a shorter one goes into the editor at once.
constexpr std::size_t kLongHideListFile = 1 << 18;

struct LoadedHideList {
  std::optional<std::string> bytes;  // the file's; nothing when it is missing or unreadable
  // The text, for a short file only (a long one's goes to the editor from the bytes), and the
  // encoding.
  DecodedHideList decoded;
  std::optional<HideList> prepared;  // a long list's, prepared
};

// The list of this "Path" setting (UTF-8, empty when there is none). Throws std::bad_alloc
// when memory runs out.
LoadedHideList LoadHideListFile(const std::string& installFolder, SystemText& text,
                                HideList::Workers& workers);

}  // namespace velmora
