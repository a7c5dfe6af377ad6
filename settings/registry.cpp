#include "settings/registry.h"

#include <algorithm>

#include "platform/text.h"

namespace velmora {

namespace {

RegistryError Failure(const char* what, const std::string& name, bool refused = false) {
  return RegistryError(std::string(what) + " '" + name + "'", refused);
}

}  // namespace

bool Registry::OpenKey(const std::string& path, KeyAccess access) {
  CloseKey();
  open_ = backend_.OpenKey(path, access);
  return open_;
}

void Registry::CloseKey() {
  if (!open_) return;
  backend_.CloseKey();
  open_ = false;
}

bool Registry::ValueExists(const std::string& name) {
  return backend_.QueryValue(name).has_value();
}

std::string Registry::ReadString(const std::string& name) {
  std::optional<RegValue> value = backend_.QueryValue(name);
  // Emptiness is decided before the type, so an empty value of any type reads as "".
  if (!value || value->data.empty()) return std::string();
  if (value->type != kRegSz && value->type != kRegExpandSz) {
    throw Failure("Invalid data type for", name);
  }
  if (value->text) {
    const std::u16string& text = *value->text;
    return Utf16ToUtf8(std::u16string_view(text).substr(0, text.find(u'\0')));
  }
  const auto& data = value->data;
  return std::string(data.begin(), std::find(data.begin(), data.end(), 0));
}

std::uint32_t Registry::ReadInteger(const std::string& name) {
  std::optional<RegValue> value = backend_.QueryValue(name);
  // The size is checked before the type: a value that does not fit a 4-byte buffer fails
  // to be read at all, whatever its type, while a short one of the wrong type is read and
  // then refused.
  if (!value || value->data.size() > 4) throw Failure("Failed to get data for", name);
  if (value->type != kRegDword) throw Failure("Invalid data type for", name);
  std::uint32_t result = 0;
  for (std::size_t i = 0; i < value->data.size(); ++i) {
    result |= std::uint32_t{value->data[i]} << (8 * i);
  }
  return result;
}

void Registry::WriteString(const std::string& name, const std::string& value) {
  if (!backend_.SetString(name, Utf8ToUtf16(value)))
    throw Failure("Failed to set data for", name, backend_.LastFailureRefused());
}

void Registry::WriteInteger(const std::string& name, std::uint32_t value) {
  Write(name, kRegDword,
        {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
         static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)});
}

void Registry::DeleteValue(const std::string& name) { backend_.DeleteValue(name); }

void Registry::Write(const std::string& name, std::uint32_t type,
                     const std::vector<std::uint8_t>& data) {
  if (!backend_.SetValue(name, type, data))
    throw Failure("Failed to set data for", name, backend_.LastFailureRefused());
}

}  // namespace velmora
