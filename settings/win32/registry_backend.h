// The registry backend over advapi32, rooted at HKEY_CURRENT_USER.
#pragma once

#include <memory>

#include "settings/registry.h"

namespace velmora {

class Win32RegistryBackend : public RegistryBackend {
 public:
  Win32RegistryBackend() = default;
  Win32RegistryBackend(const Win32RegistryBackend&) = delete;
  Win32RegistryBackend& operator=(const Win32RegistryBackend&) = delete;

  bool OpenKey(const std::string& path, bool create) override;
  std::optional<RegValue> QueryValue(const std::string& name) override;
  bool SetValue(const std::string& name, std::uint32_t type,
                const std::vector<std::uint8_t>& data) override;
  void DeleteValue(const std::string& name) override;
  void CloseKey() override;

 private:
  // Holds an HKEY; kept opaque so that this header needs no windows.h.
  struct KeyCloser {
    void operator()(void* key) const;
  };
  std::unique_ptr<void, KeyCloser> key_;
};

}  // namespace velmora
