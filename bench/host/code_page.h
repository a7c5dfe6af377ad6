// The system's text services for the benchmarks, as under a Western code page: upper-casing
// of ASCII and Latin-1 letters (and the few Western letters beyond Latin-1) through a table,
// and an ANSI code page that is Latin-1. Benchmark texts are written as Latin-1 bytes and
// widened with Widen.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "platform/desktop.h"

namespace velmora::bench {

// Latin-1 bytes as UTF-16, one unit per byte.
inline std::u16string Widen(std::string_view latin1) {
  std::u16string out(latin1.size(), u'\0');
  for (std::size_t i = 0; i < latin1.size(); ++i)
    out[i] = static_cast<char16_t>(static_cast<unsigned char>(latin1[i]));
  return out;
}

// UTF-16 units below 256 as Latin-1 bytes (others become '?').
inline std::string Narrow(std::u16string_view text) {
  std::string out(text.size(), '\0');
  for (std::size_t i = 0; i < text.size(); ++i)
    out[i] = text[i] < 0x100 ? static_cast<char>(text[i]) : '?';
  return out;
}

class WesternCodePage : public SystemText {
 public:
  WesternCodePage() {
    for (int c = 0; c < 256; ++c) upper_[c] = static_cast<char16_t>(c);
    for (int c = 'a'; c <= 'z'; ++c) upper_[c] = static_cast<char16_t>(c - 0x20);
    // Accented small letters sit 0x20 above their capitals; 0xF7 is the division sign.
    for (int c = 0xE0; c <= 0xFE; ++c)
      if (c != 0xF7) upper_[c] = static_cast<char16_t>(c - 0x20);
    upper_[0xFF] = u'\u0178';  // y diaeresis
  }

  void UpperCase(std::u16string& text) override {
    for (char16_t& c : text) {
      if (c < 0x100)
        c = upper_[c];
      else if (c == u'\u0161' || c == u'\u0153' || c == u'\u017E')  // s caron, oe, z caron
        c = static_cast<char16_t>(c - 1);
    }
  }
  std::optional<std::string> ToAnsi(std::u16string_view text) override {
    for (char16_t c : text)
      if (c >= 0x100) return std::nullopt;
    return Narrow(text);
  }
  std::u16string FromAnsi(std::string_view bytes) override { return Widen(bytes); }

 private:
  std::array<char16_t, 256> upper_{};
};

}  // namespace velmora::bench
