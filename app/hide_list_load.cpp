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
  if (result.bytes->size() > kLongText) {
    // Each worker decodes and prepares a part of the file's lines; nothing holds the whole
    // text, which the editor takes from the bytes when the options window is first shown.
    VELMORA_TIMED_STEP(timing, "hidelist-prepare");
    const HideListFileParts file = CutHideListFile(*result.bytes, workers.Count());
    result.decoded.encoding = file.encoding;
    result.prepared.emplace(
        file.parts.size(),
        [&](std::size_t k) { return DecodeHideListPart(file.parts[k], file.encoding, text); },
        text, workers);
    return result;
  }
  VELMORA_TIMED_STEP(timing, "hidelist-decode");
  result.decoded = DecodeHideListFile(*result.bytes, text);
  // Line ends made CR LF may have made a short file's text long.
  if (result.decoded.text.size() > kLongText)
    result.prepared.emplace(result.decoded.text, text, &workers);
  return result;
}

void HideListLoad::Start(const std::string& installFolder) {
  if (thread_) return;
  folder_ = installFolder;
  thread_.reset(CreateThread(nullptr, 0, &HideListLoad::Main, this, 0, nullptr));
}

DWORD WINAPI HideListLoad::Main(void* param) {
  HideListLoad& load = *static_cast<HideListLoad*>(param);
  try {
    load.result_ = Load(load.folder_, load.text_, load.workers_);
  } catch (...) {
    load.failed_ = true;  // only memory can run out here
    load.result_ = {};
  }
  return 0;
}

void HideListLoad::Wait() {
  if (thread_) WaitForSingleObject(thread_.get(), INFINITE);
  thread_.reset();
}

HideListLoad::Result HideListLoad::Take(const std::string& installFolder) {
  const bool started = thread_ != nullptr;
  Wait();
  if (!started || installFolder != folder_) return Load(installFolder, text_, workers_);
  if (std::exchange(failed_, false)) throw std::bad_alloc();
  return std::move(result_);
}

}  // namespace velmora
