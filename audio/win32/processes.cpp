#include "audio/win32/processes.h"

#include <windows.h>
// After windows.h, which they need.
#include <propsys.h>
#include <shellapi.h>
#include <tlhelp32.h>

#include <algorithm>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "platform/win32/handles.h"
#include "platform/win32/win.h"

namespace velmora {

namespace {

// The shell's property of a window that names the app it belongs to: a Store app's frame
// carries its app's identity, also while the app is minimized.
constexpr PROPERTYKEY kAppUserModelIdKey = {
    {0x9F4C2855, 0x9F79, 0x4B39, {0xA8, 0xD0, 0xE1, 0xD4, 0x2D, 0xE1, 0xD5, 0xF3}}, 5};

bool IsExplorer(const wchar_t* exe) {
  return CompareStringOrdinal(exe, -1, L"explorer.exe", -1, TRUE) == CSTR_EQUAL;
}

class SnapshotTree : public ProcessTree {
 public:
  SnapshotTree() {
    win::UniqueHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (snapshot.get() == INVALID_HANDLE_VALUE) {
      snapshot.release();
      return;
    }
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot.get(), &entry); more;
         more = Process32NextW(snapshot.get(), &entry))
      entries_[entry.th32ProcessID] = {entry.th32ParentProcessID, IsExplorer(entry.szExeFile)};
    DWORD shell = 0;
    if (HWND shellWindow = GetShellWindow()) GetWindowThreadProcessId(shellWindow, &shell);
    shell_ = shell;
    EnumWindows(&SnapshotTree::NoteWindow, reinterpret_cast<LPARAM>(this));
  }

  std::optional<ProcessFacts> Facts(std::uint32_t processId) override {
    auto [known, added] = facts_.try_emplace(processId);
    if (added) known->second = Ask(processId);
    return known->second;
  }

 private:
  struct Entry {
    std::uint32_t parent;
    bool explorer;
  };

  static BOOL CALLBACK NoteWindow(HWND window, LPARAM param) {
    DWORD pid = 0;
    if (IsWindowVisible(window) && GetWindowThreadProcessId(window, &pid))
      reinterpret_cast<SnapshotTree*>(param)->withWindows_.insert(pid);
    return TRUE;
  }

  std::optional<ProcessFacts> Ask(std::uint32_t processId) const {
    const auto entry = entries_.find(processId);
    if (entry == entries_.end()) return std::nullopt;
    win::UniqueHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId));
    if (!process) return std::nullopt;
    FILETIME created{}, exited{}, kernel{}, user{};
    if (!GetProcessTimes(process.get(), &created, &exited, &kernel, &user)) return std::nullopt;
    ProcessFacts facts;
    facts.created =
        (static_cast<std::uint64_t>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
    if (facts.created == 0) return std::nullopt;
    facts.parentId = entry->second.parent;
    facts.ownsVisibleWindow = withWindows_.count(processId) != 0;
    facts.isShell = entry->second.explorer || (shell_ != 0 && processId == shell_);
    facts.appUserModelId = AppUserModelIdOfProcess(process.get());
    return facts;
  }

  std::unordered_map<std::uint32_t, Entry> entries_;
  std::unordered_set<std::uint32_t> withWindows_;
  std::uint32_t shell_ = 0;
  std::unordered_map<std::uint32_t, std::optional<ProcessFacts>> facts_;
};

// The identity the shell gives a window (a Store app's frame has its app's); empty if none.
std::string AppUserModelIdOfWindow(HWND window) {
  win::ComPtr<IPropertyStore> store;
  if (FAILED(SHGetPropertyStoreForWindow(window, __uuidof(IPropertyStore), store.PutVoid())) ||
      !store)
    return {};
  PROPVARIANT value;
  PropVariantInit(&value);
  std::string id;
  if (SUCCEEDED(store->GetValue(kAppUserModelIdKey, &value)) && value.vt == VT_LPWSTR &&
      value.pwszVal)
    id = win::WideToUtf8(value.pwszVal);
  PropVariantClear(&value);
  return id;
}

}  // namespace

std::unique_ptr<ProcessTree> TakeProcessSnapshot() { return std::make_unique<SnapshotTree>(); }

std::string AppUserModelIdOfProcess(HANDLE process) {
  // Windows 8 and later; looked up, so that the program still starts on Windows 7.
  using Function = LONG(WINAPI*)(HANDLE, UINT32*, PWSTR);
  static const Function get = reinterpret_cast<Function>(reinterpret_cast<void (*)()>(
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetApplicationUserModelId")));
  if (!get) return {};
  wchar_t id[130] = {};  // APPLICATION_USER_MODEL_ID_MAX_LENGTH
  UINT32 length = static_cast<UINT32>(std::size(id));
  if (get(process, &length, id) != ERROR_SUCCESS) return {};
  return win::WideToUtf8(id);
}

HiddenPrograms HiddenProgramsOf(const std::vector<WindowHandle>& windows,
                                const std::vector<RecordedWindow>& owners,
                                ProcessIdentity& identity) {
  HiddenPrograms programs;
  auto addProcess = [&](ProcessKey key) {
    if (key.id != 0 && key.created != 0 &&
        std::find(programs.processes.begin(), programs.processes.end(), key) ==
            programs.processes.end())
      programs.processes.push_back(key);
  };
  auto addApp = [&](std::string id) {
    if (!id.empty() && std::find(programs.appUserModelIds.begin(), programs.appUserModelIds.end(),
                                 id) == programs.appUserModelIds.end())
      programs.appUserModelIds.push_back(std::move(id));
  };
  for (std::size_t i = 0; i < windows.size(); ++i) {
    if (i < owners.size()) addProcess({owners[i].processId, owners[i].processCreationTime});
    HWND window = reinterpret_cast<HWND>(windows[i]);
    wchar_t className[64] = {};
    if (GetClassNameW(window, className, 64) == 0 ||
        std::wstring_view(className) != L"ApplicationFrameWindow")
      continue;
    // The frame belongs to the frame host; the sound comes from the app.
    addApp(AppUserModelIdOfWindow(window));
    HWND core = FindWindowExW(window, nullptr, L"Windows.UI.Core.CoreWindow", nullptr);
    DWORD pid = 0;
    if (!core || !GetWindowThreadProcessId(core, &pid) || pid == 0) continue;
    if (const std::optional<std::uint64_t> created = identity.ProcessCreationTime(pid))
      addProcess({pid, *created});
    win::UniqueHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
    if (process) addApp(AppUserModelIdOfProcess(process.get()));
  }
  return programs;
}

}  // namespace velmora
