#include "app/hide_list_load.h"

#include <new>
#include <utility>

#include "hiding/win32/hide_list_storage.h"
#include "platform/win32/timing.h"
#include "platform/win32/win.h"

namespace velmora {

void HideListLoad::Load(const std::string& installFolder, SystemText& text,
                        HideList::Workers& workers, Result& result) {
  {
    VELMORA_TIMED_STEP(timing, "hidelist-read");
    result.bytes = HideListFile(installFolder, win::ProgramPath()).Load();
  }
  if (!result.bytes) return;
  if (result.bytes->size() > kLongText) {
    // Each worker decodes and prepares a part of the file's lines; nothing holds the whole
    // text, which the editor takes from the bytes when the options window is first shown.
    VELMORA_TIMED_STEP(timing, "hidelist-prepare");
    const HideListFileParts file = CutHideListFile(*result.bytes, workers.Count());
    result.decoded.encoding = file.encoding;
    result.prepared.emplace(
        file.Count(),
        [&](std::size_t k) { return DecodeHideListPart(file.Part(k), file.encoding, text); },
        text, workers);
    return;
  }
  VELMORA_TIMED_STEP(timing, "hidelist-decode");
  result.decoded = DecodeHideListFile(*result.bytes, text);
  // Line ends made CR LF may have made a short file's text long.
  if (result.decoded.text.size() > kLongText) result.prepared.emplace(result.decoded.text, text);
}

void HideListLoad::Start(const std::string& installFolder) {
  if (thread_) return;
  folder_ = installFolder;
  thread_.reset(CreateThread(nullptr, 0, &HideListLoad::Main, this, 0, nullptr));
}

DWORD WINAPI HideListLoad::Main(void* param) {
  HideListLoad& load = *static_cast<HideListLoad*>(param);
  try {
    Load(load.folder_, load.text_, load.workers_, load.result_.emplace());
  } catch (...) {
    load.result_.reset();  // only memory can run out here
  }
  return 0;
}

HideListLoad::Result HideListLoad::Take(const std::string& installFolder) {
  const bool started = thread_ != nullptr;
  if (started) WaitForSingleObject(thread_.get(), INFINITE);
  thread_.reset();
  if (started && installFolder == folder_) {
    if (!result_) throw std::bad_alloc();
    Result result(std::move(*result_));
    result_.reset();
    return result;
  }
  Result result;
  Load(installFolder, text_, workers_, result);
  return result;
}

}  // namespace velmora
