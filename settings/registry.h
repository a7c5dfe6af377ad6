// The registry accessor the settings use: keys under HKEY_CURRENT_USER, typed reads and
// writes with fixed error messages. The raw operations sit behind RegistryBackend, so the
// accessor's rules run unchanged over Win32 and over an in-memory fake.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/message_error.h"

namespace velmora {

// Value types, numbered as Windows numbers them.
constexpr std::uint32_t kRegNone = 0;
constexpr std::uint32_t kRegSz = 1;
constexpr std::uint32_t kRegExpandSz = 2;
constexpr std::uint32_t kRegBinary = 3;
constexpr std::uint32_t kRegDword = 4;
constexpr std::uint32_t kRegDwordBigEndian = 5;
constexpr std::uint32_t kRegMultiSz = 7;
constexpr std::uint32_t kRegQword = 11;

struct RegValue {
  std::uint32_t type = kRegNone;
  // As the narrow functions read it (strings in the ANSI code page), terminating NULs
  // included: sizes are judged on these bytes, as they always were.
  std::vector<std::uint8_t> data;
  // A string value as the wide functions read it, where the backend can: every character of
  // a path survives, whatever the code page.
  std::optional<std::u16string> text;
};

// The rights a key is opened with: only those the operation needs, so that a key the user
// may read but not change (set by an administrator or a policy) still reads.
enum class KeyAccess {
  kRead,    // query values
  kWrite,   // set and delete values of an existing key
  kCreate,  // as kWrite, creating the key (non-volatile) when it is missing
};

// Raw operations on at most one open key under HKEY_CURRENT_USER. With no key open,
// every value is missing and every write fails.
class RegistryBackend {
 public:
  virtual ~RegistryBackend() = default;

  // Opens the key with the rights access names. Any key open before is closed first; on
  // failure no key is open.
  virtual bool OpenKey(const std::string& path, KeyAccess access) = 0;
  // The value's type and bytes, or nothing when it cannot be queried.
  virtual std::optional<RegValue> QueryValue(const std::string& name) = 0;
  virtual bool SetValue(const std::string& name, std::uint32_t type,
                        const std::vector<std::uint8_t>& data) = 0;
  // A REG_SZ value, with its terminating NUL.
  virtual bool SetString(const std::string& name, std::u16string_view text) = 0;
  // Failures, a missing value included, are not reported.
  virtual void DeleteValue(const std::string& name) = 0;
  virtual void CloseKey() = 0;
  // Whether the last open or write that failed was refused for lack of rights (the key
  // exists and may be read, but not changed).
  virtual bool LastFailureRefused() const = 0;
};

// Carries the message the user sees, e.g. "Invalid data type for 'HideKey'".
class RegistryError : public MessageError {
 public:
  explicit RegistryError(std::string message, bool refused = false)
      : MessageError(std::move(message)), refused_(refused) {}
  // The write was refused for lack of rights.
  bool Refused() const { return refused_; }

 private:
  bool refused_ = false;
};

// The accessor. Reads and writes fail with RegistryError; opening, testing, deleting and
// closing never do.
class Registry {
 public:
  explicit Registry(RegistryBackend& backend) : backend_(backend) {}
  ~Registry() { CloseKey(); }
  Registry(const Registry&) = delete;
  Registry& operator=(const Registry&) = delete;

  // Closes the open key, then opens the path from the root.
  bool OpenKey(const std::string& path, KeyAccess access);
  void CloseKey();

  bool ValueExists(const std::string& name);
  // REG_SZ or REG_EXPAND_SZ, as stored (no expansion), up to its first NUL, in UTF-8. A
  // missing or empty value reads as empty text.
  std::string ReadString(const std::string& name);
  // A REG_DWORD of at most 4 bytes.
  std::uint32_t ReadInteger(const std::string& name);
  bool ReadBool(const std::string& name) { return ReadInteger(name) != 0; }

  // value is UTF-8.
  void WriteString(const std::string& name, const std::string& value);
  void WriteInteger(const std::string& name, std::uint32_t value);
  void WriteBool(const std::string& name, bool value) { WriteInteger(name, value ? 1 : 0); }
  void DeleteValue(const std::string& name);

 private:
  void Write(const std::string& name, std::uint32_t type, const std::vector<std::uint8_t>& data);

  RegistryBackend& backend_;
  bool open_ = false;
};

}  // namespace velmora
