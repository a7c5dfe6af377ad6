// The registry backend over advapi32, rooted at HKEY_CURRENT_USER.
#pragma once

#include <windows.h>

#include "platform/win32/handles.h"
#include "settings/registry.h"

namespace velmora {

class Win32RegistryBackend : public RegistryBackend {
 public:
  Win32RegistryBackend() = default;
  Win32RegistryBackend(const Win32RegistryBackend&) = delete;
  Win32RegistryBackend& operator=(const Win32RegistryBackend&) = delete;

  bool OpenKey(const std::string& path, KeyAccess access) override;
  std::optional<RegValue> QueryValue(const std::string& name) override;
  bool SetValue(const std::string& name, std::uint32_t type,
                const std::vector<std::uint8_t>& data) override;
  bool SetString(const std::string& name, std::u16string_view text) override;
  void DeleteValue(const std::string& name) override;
  void CloseKey() override;
  bool LastFailureRefused() const override { return refused_; }

 private:
  win::UniqueKey key_;
  bool refused_ = false;
};

}  // namespace velmora
