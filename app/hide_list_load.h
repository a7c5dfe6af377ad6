// The hide-list file read, decoded and, when long, prepared for matching on a thread of its
// own, started as the program starts: a long list is then in force soon after the start-up,
// whose windows, tray and hook are made meanwhile.
#pragma once

#include <optional>
#include <string>

#include "hiding/hide_list.h"
#include "hiding/hide_list_file.h"
#include <windows.h>

#include "platform/win32/handles.h"

namespace velmora {

class HideListLoad {
 public:
  // A file or text longer than this (bytes, UTF-16 units) is prepared here and goes into the
  // editor only when the options window is first shown; a shorter one goes into the editor at
  // once.
  static constexpr std::size_t kLongText = 1 << 18;

  struct Result {
    std::optional<std::string> bytes;  // the file's; nothing when it is missing or unreadable
    // The text, for a short file only (a long one's goes to the editor from the bytes), and
    // the encoding.
    DecodedHideList decoded;
    std::optional<HideList> prepared;  // a long list's, prepared
  };

  HideListLoad(SystemText& text, HideList::Workers& workers) : text_(text), workers_(workers) {}
  HideListLoad(const HideListLoad&) = delete;
  HideListLoad& operator=(const HideListLoad&) = delete;
  ~HideListLoad() {
    if (thread_) WaitForSingleObject(thread_.get(), INFINITE);
  }

  // Starts loading the list of this "Path" setting (UTF-8, empty when there is none). Where
  // no thread can be made, the list is loaded when taken.
  void Start(const std::string& installFolder);
  // The list of this "Path" setting, waiting for the load started for it; loaded here when no
  // load was started for this folder. Throws std::bad_alloc when memory ran out.
  Result Take(const std::string& installFolder);

  // The whole load, on the calling thread, into result (empty).
  static void Load(const std::string& installFolder, SystemText& text, HideList::Workers& workers,
                   Result& result);

 private:
  static DWORD WINAPI Main(void* load);

  SystemText& text_;
  HideList::Workers& workers_;
  win::UniqueHandle thread_;
  std::string folder_;  // the load's
  std::optional<Result> result_;  // nothing once memory ran out
};

}  // namespace velmora
