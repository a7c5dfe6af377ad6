// The user's PATH as a list of entries separated by ";", edited without touching any other
// entry: the empty ones, the order, the spelling and the separators around the others stay.
// An entry names the folder when it is the folder, whatever its case (Windows paths ignore
// it), with or without a closing backslash, and with or without quotes around it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace velmora::path_list {

// Compares two paths as the file system does; the caller supplies the comparison (the
// system's own on Windows) so that this file stays portable.
using SamePath = bool (*)(std::u16string_view a, std::u16string_view b);

inline std::u16string_view Bare(std::u16string_view entry) {
  if (entry.size() >= 2 && entry.front() == u'"' && entry.back() == u'"')
    entry = entry.substr(1, entry.size() - 2);
  // "C:\" keeps its backslash: "C:" alone means the current folder of drive C.
  if (entry.size() > 1 && entry.back() == u'\\' && entry[entry.size() - 2] != u':')
    entry.remove_suffix(1);
  return entry;
}

inline bool NamesFolder(std::u16string_view entry, std::u16string_view folder, SamePath same) {
  const std::u16string_view bare = Bare(entry);
  return !bare.empty() && same(bare, Bare(folder));
}

inline bool Contains(std::u16string_view path, std::u16string_view folder, SamePath same) {
  for (std::size_t start = 0;;) {
    const std::size_t end = path.find(u';', start);
    if (NamesFolder(path.substr(start, end - start), folder, same)) return true;
    if (end == std::u16string_view::npos) return false;
    start = end + 1;
  }
}

// The list with the folder at its end; the list itself when it has the folder already.
inline std::u16string WithFolder(std::u16string_view path, std::u16string_view folder,
                                 SamePath same) {
  std::u16string result(path);
  if (Contains(path, folder, same)) return result;
  if (!result.empty() && result.back() != u';') result += u';';
  result += folder;
  return result;
}

// The list without any entry that names the folder. An entry goes with the separator before
// it (with the one after it when it is first), so the rest reads as it did.
inline std::u16string WithoutFolder(std::u16string_view path, std::u16string_view folder,
                                    SamePath same) {
  std::u16string result;
  bool first = true;
  for (std::size_t start = 0;;) {
    const std::size_t end = path.find(u';', start);
    const std::u16string_view entry = path.substr(start, end - start);
    if (!NamesFolder(entry, folder, same)) {
      if (!first) result += u';';
      result += entry;
      first = false;
    }
    if (end == std::u16string_view::npos) break;
    start = end + 1;
  }
  return result;
}

}  // namespace velmora::path_list
