// path-entry.exe: adds the install folder to the user's own PATH, or removes it, for the
// installer and the uninstaller. NSIS's strings end at 1,024 characters, and a PATH is often
// longer; this program reads and writes the value whole.
//
//   path-entry add <folder>      the folder joins the end of the list, unless it is there
//   path-entry remove <folder>   every entry that names the folder goes
//
// The value is "Path" under HKCU\Environment. Its type (REG_EXPAND_SZ, or REG_SZ where the
// user made it so) and every other entry stay as they were; a new value is REG_EXPAND_SZ, and
// a value left empty is deleted. Prints one line saying what it did or why it could not.
// Exit codes: 0 done (or nothing to do), 1 usage, 2 the value could not be read or is not
// text, 3 it could not be written.
#include <windows.h>

#include <cstdio>
#include <string>

#include "packaging/path-entry/path_list.h"

namespace {

constexpr int kDone = 0;
constexpr int kUsage = 1;
constexpr int kCannotRead = 2;
constexpr int kCannotWrite = 3;

const wchar_t kKey[] = L"Environment";
const wchar_t kValue[] = L"Path";

void Say(const std::wstring& line) {
  // The ANSI code page, which the installer reads the output in.
  const std::wstring text = line + L"\r\n";
  const int n = WideCharToMultiByte(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()), nullptr,
                                    0, nullptr, nullptr);
  std::string bytes(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
  WideCharToMultiByte(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()), bytes.data(), n,
                      nullptr, nullptr);
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), bytes.data(), static_cast<DWORD>(bytes.size()),
            &written, nullptr);
}

std::wstring ErrorText(LSTATUS error) {
  wchar_t* text = nullptr;
  FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(error), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring result = text ? text : L"";
  if (text) LocalFree(text);
  while (!result.empty() && (result.back() == L'\n' || result.back() == L'\r' ||
                             result.back() == L' ' || result.back() == L'.'))
    result.pop_back();
  return result + L" (error " + std::to_wstring(error) + L")";
}

bool SamePath(std::u16string_view a, std::u16string_view b) {
  return CompareStringOrdinal(reinterpret_cast<const wchar_t*>(a.data()),
                              static_cast<int>(a.size()),
                              reinterpret_cast<const wchar_t*>(b.data()),
                              static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

struct Value {
  bool exists = false;
  DWORD type = REG_EXPAND_SZ;
  std::u16string text;
};

// The value as it is stored, however long; the size may change between the two calls.
LSTATUS ReadValue(HKEY key, Value& value) {
  std::u16string buffer(256, u'\0');
  for (;;) {
    DWORD bytes = static_cast<DWORD>(buffer.size() * sizeof(char16_t));
    const LSTATUS status = RegQueryValueExW(key, kValue, nullptr, &value.type,
                                            reinterpret_cast<BYTE*>(buffer.data()), &bytes);
    if (status == ERROR_FILE_NOT_FOUND) {
      value = Value{};
      return ERROR_SUCCESS;
    }
    if (status == ERROR_MORE_DATA) {
      buffer.resize(bytes / sizeof(char16_t) + 1);
      continue;
    }
    if (status != ERROR_SUCCESS) return status;
    value.exists = true;
    buffer.resize(bytes / sizeof(char16_t));
    while (!buffer.empty() && buffer.back() == u'\0') buffer.pop_back();
    value.text = buffer;
    return ERROR_SUCCESS;
  }
}

int Run(bool add, const std::u16string& folder) {
  HKEY key = nullptr;
  LSTATUS status = RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0,
                                   KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &key, nullptr);
  if (status != ERROR_SUCCESS) {
    Say(L"Your PATH cannot be opened: " + ErrorText(status) + L".");
    return kCannotRead;
  }
  Value value;
  status = ReadValue(key, value);
  if (status != ERROR_SUCCESS) {
    RegCloseKey(key);
    Say(L"Your PATH cannot be read: " + ErrorText(status) + L".");
    return kCannotRead;
  }
  if (value.exists && value.type != REG_SZ && value.type != REG_EXPAND_SZ) {
    RegCloseKey(key);
    Say(L"Your PATH is not text (registry type " + std::to_wstring(value.type) +
        L"), so it was left as it is.");
    return kCannotRead;
  }
  const std::wstring shown(folder.begin(), folder.end());
  const std::u16string edited =
      add ? velmora::path_list::WithFolder(value.text, folder, SamePath)
          : velmora::path_list::WithoutFolder(value.text, folder, SamePath);
  if (edited == value.text) {
    RegCloseKey(key);
    Say(add ? L"Your PATH already has " + shown + L"."
            : L"Your PATH does not have " + shown + L".");
    return kDone;
  }
  if (edited.empty()) {
    status = RegDeleteValueW(key, kValue);
  } else {
    status =
        RegSetValueExW(key, kValue, 0, value.type, reinterpret_cast<const BYTE*>(edited.c_str()),
                       static_cast<DWORD>((edited.size() + 1) * sizeof(char16_t)));
  }
  RegCloseKey(key);
  if (status != ERROR_SUCCESS) {
    Say(L"Your PATH cannot be changed: " + ErrorText(status) + L".");
    return kCannotWrite;
  }
  // Explorer, above all, starts the next console with the new environment.
  SendMessageTimeoutW(HWND_BROADCAST, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(L"Environment"),
                      SMTO_ABORTIFHUNG, 5000, nullptr);
  Say((add ? L"Added " + shown + L" to your PATH." : L"Removed " + shown + L" from your PATH."));
  return kDone;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::wstring command = argc == 3 ? argv[1] : L"";
  if ((command != L"add" && command != L"remove") || argv[2][0] == L'\0') {
    Say(L"usage: path-entry add|remove <folder>");
    return kUsage;
  }
  const std::wstring folder = argv[2];
  return Run(command == L"add", std::u16string(folder.begin(), folder.end()));
}
