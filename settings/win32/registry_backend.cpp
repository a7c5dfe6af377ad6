#include "settings/win32/registry_backend.h"

#include <windows.h>

namespace velmora {

namespace {

HKEY AsKey(void* key) { return static_cast<HKEY>(key); }

}  // namespace

void Win32RegistryBackend::KeyCloser::operator()(void* key) const { RegCloseKey(AsKey(key)); }

bool Win32RegistryBackend::OpenKey(const std::string& path, bool create) {
  CloseKey();
  HKEY key = nullptr;
  LONG rc = create
                ? RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr,
                                  REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key, nullptr)
                : RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_ALL_ACCESS, &key);
  if (rc != ERROR_SUCCESS) return false;
  key_.reset(key);
  return true;
}

std::optional<RegValue> Win32RegistryBackend::QueryValue(const std::string& name) {
  if (!key_) return std::nullopt;
  HKEY key = AsKey(key_.get());
  DWORD type = REG_NONE;
  DWORD size = 0;
  if (RegQueryValueExA(key, name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  // The size asked for first is only a bound for strings, and another program may change
  // the value in between, so the size of the second call is the one that counts.
  for (int attempt = 0; attempt < 4; ++attempt) {
    RegValue value;
    value.data.resize(size);
    DWORD got = size;
    LONG rc = RegQueryValueExA(key, name.c_str(), nullptr, &type,
                               value.data.empty() ? nullptr : value.data.data(), &got);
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

bool Win32RegistryBackend::SetValue(const std::string& name, std::uint32_t type,
                                    const std::vector<std::uint8_t>& data) {
  if (!key_) return false;
  return RegSetValueExA(AsKey(key_.get()), name.c_str(), 0, type,
                        data.empty() ? nullptr : data.data(),
                        static_cast<DWORD>(data.size())) == ERROR_SUCCESS;
}

void Win32RegistryBackend::DeleteValue(const std::string& name) {
  if (key_) RegDeleteValueA(AsKey(key_.get()), name.c_str());
}

void Win32RegistryBackend::CloseKey() { key_.reset(); }

}  // namespace velmora
