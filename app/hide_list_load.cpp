#include "app/hide_list_load.h"

#include <new>
#include <utility>

#include "hiding/win32/hide_list_storage.h"
#include "platform/win32/timing.h"
#include "platform/win32/win.h"

namespace velmora {

HideListLoad::Result HideListLoad::Load(const std::string& installFolder, SystemText& text,
                                        HideList::Workers& workers) {
  Result result;
  {
    VELMORA_TIMED_STEP(timing, "hidelist-read");
    result.bytes = HideListFile(installFolder, win::ProgramPath()).Load();
  }
  if (!result.bytes) return result;
  {
    VELMORA_TIMED_STEP(timing, "hidelist-decode");
    result.decoded = DecodeHideListFile(*result.bytes, text);
  }
  if (result.decoded.text.size() > kLongText) {
    VELMORA_TIMED_STEP(timing, "hidelist-prepare");
    result.prepared.emplace(result.decoded.text, text, &workers);
  }
  return result;
}

void HideListLoad::Start(const std::string& installFolder) {
  if (thread_.Started()) return;
  folder_ = installFolder;
  thread_.Start([this] {
    try {
      result_ = Load(folder_, text_, workers_);
    } catch (...) {
      failed_ = true;  // only memory can run out here
      result_ = {};
    }
  });
}

HideListLoad::Result HideListLoad::Take(const std::string& installFolder) {
  if (!thread_.Started()) return Load(installFolder, text_, workers_);
  thread_.Wait(INFINITE);
  thread_ = {};
  if (installFolder != folder_) return Load(installFolder, text_, workers_);
  if (std::exchange(failed_, false)) throw std::bad_alloc();
  return std::move(result_);
}

}  // namespace velmora
