// An in-memory registry under HKEY_CURRENT_USER: keys by path, values of any type, a log of
// every operation, and operations that can be told to fail.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "platform/text.h"
#include "settings/registry.h"

namespace velmora {

inline bool operator==(const RegValue& a, const RegValue& b) {
  return a.type == b.type && a.data == b.data;
}

inline void PrintTo(const RegValue& v, std::ostream* os) {
  *os << "type " << v.type << " [";
  for (std::uint8_t b : v.data) *os << ' ' << static_cast<int>(b);
  *os << " ]";
}

namespace testing {

// Key paths and value names compare without regard to case, as in the registry.
struct NoCaseLess {
  bool operator()(const std::string& a, const std::string& b) const {
    return std::lexicographical_compare(
        a.begin(), a.end(), b.begin(), b.end(),
        [](unsigned char x, unsigned char y) { return std::tolower(x) < std::tolower(y); });
  }
};

inline RegValue Raw(std::uint32_t type, const std::string& bytes) {
  return {type, std::vector<std::uint8_t>(bytes.begin(), bytes.end()), std::nullopt};
}
inline RegValue Sz(const std::string& text) { return Raw(kRegSz, text + '\0'); }
inline RegValue ExpandSz(const std::string& text) { return Raw(kRegExpandSz, text + '\0'); }
inline RegValue Dword(std::uint32_t v) {
  return {kRegDword,
          {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
           static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)},
          std::nullopt};
}

class FakeRegistry : public RegistryBackend {
 public:
  using Values = std::map<std::string, RegValue, NoCaseLess>;
  std::map<std::string, Values, NoCaseLess> keys;

  // Operations as logged, e.g. "open <path>" (to read), "open-write <path>",
  // "create <path>", "query <name>", "set <name>", "delete <name>", "close".
  std::vector<std::string> log;
  // Logged operations that fail: an open or create gives no key, a query finds nothing, a
  // set does not store, a delete keeps the value.
  std::set<std::string, NoCaseLess> failing;
  // Keys the user may read but not change, as an administrator or a policy sets them: an
  // open for writing or a create of one is refused (LastFailureRefused), as Windows refuses
  // it with ERROR_ACCESS_DENIED; an open for reading succeeds.
  std::set<std::string, NoCaseLess> readOnly;
  // Misuse by the caller: opening a key while another is still open.
  int opensWhileOpen = 0;
  std::optional<std::string> openPath;

  void Put(const std::string& path, const std::string& name, RegValue value) {
    keys[path][name] = std::move(value);
  }
  const RegValue* Find(const std::string& path, const std::string& name) const {
    auto key = keys.find(path);
    if (key == keys.end()) return nullptr;
    auto value = key->second.find(name);
    return value == key->second.end() ? nullptr : &value->second;
  }
  void FailOpen(const std::string& path) {
    failing.insert("open " + path);
    failing.insert("open-write " + path);
    failing.insert("create " + path);
  }
  // The operations that change something: sets, deletes, creates and opens for writing.
  std::vector<std::string> Writes() const {
    std::vector<std::string> writes;
    for (const std::string& op : log)
      if (op.rfind("set ", 0) == 0 || op.rfind("delete ", 0) == 0 || op.rfind("create ", 0) == 0 ||
          op.rfind("open-write ", 0) == 0)
        writes.push_back(op);
    return writes;
  }
  // The last operation other than a close: where a failing sequence stopped.
  std::string LastOp() const {
    auto it = std::find_if(log.rbegin(), log.rend(), [](auto& op) { return op != "close"; });
    return it == log.rend() ? std::string() : *it;
  }

  bool OpenKey(const std::string& path, KeyAccess access) override {
    const bool create = access == KeyAccess::kCreate;
    std::string op = (create                        ? "create "
                      : access == KeyAccess::kWrite ? "open-write "
                                                    : "open ") +
                     path;
    log.push_back(op);
    if (openPath) ++opensWhileOpen;
    openPath.reset();
    refused = false;
    if (failing.count(op) != 0) return false;
    if (access != KeyAccess::kRead && readOnly.count(path) != 0) {
      refused = true;
      return false;
    }
    if (create) keys[path];
    if (keys.count(path) == 0) return false;
    openPath = path;
    return true;
  }
  std::optional<RegValue> QueryValue(const std::string& name) override {
    if (!Allowed("query " + name)) return std::nullopt;
    const RegValue* value = Find(*openPath, name);
    return value ? std::optional<RegValue>(*value) : std::nullopt;
  }
  bool SetValue(const std::string& name, std::uint32_t type,
                const std::vector<std::uint8_t>& data) override {
    if (!Allowed("set " + name)) return false;
    keys[*openPath][name] = RegValue{type, data, std::nullopt};
    return true;
  }
  // Stored as the narrow functions would read it back: the UTF-8 bytes and a NUL.
  bool SetString(const std::string& name, std::u16string_view text) override {
    if (!Allowed("set " + name)) return false;
    const std::string utf8 = Utf16ToUtf8(text);
    keys[*openPath][name] =
        RegValue{kRegSz, std::vector<std::uint8_t>(utf8.begin(), utf8.end()), std::nullopt};
    keys[*openPath][name].data.push_back(0);
    return true;
  }
  void DeleteValue(const std::string& name) override {
    if (Allowed("delete " + name)) keys[*openPath].erase(name);
  }
  void CloseKey() override {
    log.push_back("close");
    openPath.reset();
  }
  bool LastFailureRefused() const override { return refused; }
  bool refused = false;

 private:
  bool Allowed(const std::string& op) {
    log.push_back(op);
    return openPath.has_value() && failing.count(op) == 0;
  }
};

}  // namespace testing
}  // namespace velmora
