#include "app/hide_list_load.h"

#include "hiding/win32/hide_list_storage.h"
#include "platform/win32/timing.h"
#include "platform/win32/win.h"

namespace velmora {

LoadedHideList LoadHideListFile(const std::string& installFolder, SystemText& text,
                                HideList::Workers& workers) {
  LoadedHideList loaded;
  {
    VELMORA_TIMED_STEP(timing, "hidelist-read");
    loaded.bytes = HideListFile(installFolder, win::ProgramPath()).Load();
  }
  if (!loaded.bytes) return loaded;
  if (loaded.bytes->size() > kLongHideListFile) {
    // Each worker decodes and prepares a part of the file's lines; nothing holds the whole
    // text, which the editor takes from the bytes when the options window is first shown.
    VELMORA_TIMED_STEP(timing, "hidelist-prepare");
    const HideListFileParts file = CutHideListFile(*loaded.bytes, workers.Count());
    loaded.decoded.encoding = file.encoding;
    loaded.prepared.emplace(file, text, workers);
    return loaded;
  }
  VELMORA_TIMED_STEP(timing, "hidelist-decode");
  loaded.decoded = DecodeHideListFile(*loaded.bytes, text);
  return loaded;
}

}  // namespace velmora
