#include "settings/win32/registry_backend.h"

#include "platform/win32/win.h"

namespace velmora {

namespace {

// Reads a value with the narrow or the wide function, whose sizes differ for strings. The
// size asked for first is only a bound for strings, and another program may change the value
// in between, so the size of the second call is the one that counts.
template <class Query>
std::optional<RegValue> Read(Query query) {
  DWORD type = REG_NONE;
  DWORD size = 0;
  if (query(&type, nullptr, &size) != ERROR_SUCCESS) return std::nullopt;
  for (int attempt = 0; attempt < 4; ++attempt) {
    RegValue value;
    value.data.resize(size);
    DWORD got = size;
    const LONG rc = query(&type, value.data.empty() ? nullptr : value.data.data(), &got);
    if (rc == ERROR_SUCCESS) {
      value.type = type;
      value.data.resize(got);
      return value;
    }
    if (rc != ERROR_MORE_DATA) return std::nullopt;
    size = got;
  }
  return std::nullopt;
}

}  // namespace

bool Win32RegistryBackend::OpenKey(const std::string& path, KeyAccess access) {
  CloseKey();
  const std::wstring widePath = win::Utf8ToWide(path);
  HKEY key = nullptr;
  // Only the rights each use needs: with full rights, a key the user may read but not change
  // would not even open for reading.
  const LONG rc =
      access == KeyAccess::kCreate
          ? RegCreateKeyExW(HKEY_CURRENT_USER, widePath.c_str(), 0, nullptr,
                            REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr, &key, nullptr)
          : RegOpenKeyExW(HKEY_CURRENT_USER, widePath.c_str(), 0,
                          access == KeyAccess::kRead ? KEY_READ : KEY_SET_VALUE, &key);
  refused_ = rc == ERROR_ACCESS_DENIED;
  if (rc != ERROR_SUCCESS) return false;
  key_.reset(key);
  return true;
}

std::optional<RegValue> Win32RegistryBackend::QueryValue(const std::string& name) {
  if (!key_) return std::nullopt;
  HKEY key = key_.get();
  std::optional<RegValue> value = Read([&](DWORD* type, BYTE* data, DWORD* size) {
    return RegQueryValueExA(key, name.c_str(), nullptr, type, data, size);
  });
  if (value && (value->type == REG_SZ || value->type == REG_EXPAND_SZ)) {
    const std::wstring wideName = win::Utf8ToWide(name);
    if (std::optional<RegValue> wide = Read([&](DWORD* type, BYTE* data, DWORD* size) {
          return RegQueryValueExW(key, wideName.c_str(), nullptr, type, data, size);
        })) {
      std::u16string text(wide->data.size() / 2, u'\0');
      for (std::size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char16_t>(wide->data[2 * i] | (wide->data[2 * i + 1] << 8));
      value->text = std::move(text);
    }
  }
  return value;
}

bool Win32RegistryBackend::SetValue(const std::string& name, std::uint32_t type,
                                    const std::vector<std::uint8_t>& data) {
  if (!key_) return false;
  const LONG rc =
      RegSetValueExA(key_.get(), name.c_str(), 0, type, data.empty() ? nullptr : data.data(),
                     static_cast<DWORD>(data.size()));
  refused_ = rc == ERROR_ACCESS_DENIED;
  return rc == ERROR_SUCCESS;
}

bool Win32RegistryBackend::SetString(const std::string& name, std::u16string_view text) {
  if (!key_) return false;
  std::wstring value(win::AsWide(text));
  const LONG rc = RegSetValueExW(key_.get(), win::Utf8ToWide(name).c_str(), 0, REG_SZ,
                                 reinterpret_cast<const BYTE*>(value.c_str()),
                                 static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  refused_ = rc == ERROR_ACCESS_DENIED;
  return rc == ERROR_SUCCESS;
}

void Win32RegistryBackend::DeleteValue(const std::string& name) {
  if (key_) RegDeleteValueA(key_.get(), name.c_str());
}

void Win32RegistryBackend::CloseKey() { key_.reset(); }

}  // namespace velmora
