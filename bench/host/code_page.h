// A single-byte code page for the benchmarks: upper-casing through a 256-byte table, the way
// the system maps text in a Western code page, and no lead bytes.
#pragma once

#include <array>
#include <string>

#include "platform/desktop.h"

namespace velmora::bench {

class WesternCodePage : public AnsiText {
 public:
  WesternCodePage() {
    for (int c = 0; c < 256; ++c) upper_[c] = static_cast<char>(c);
    for (int c = 'a'; c <= 'z'; ++c) upper_[c] = static_cast<char>(c - 0x20);
    // Accented small letters sit 0x20 above their capitals; 0xF7 is the division sign.
    for (int c = 0xE0; c <= 0xFE; ++c)
      if (c != 0xF7) upper_[c] = static_cast<char>(c - 0x20);
    upper_[0x9A] = '\x8A';  // s caron
    upper_[0x9C] = '\x8C';  // oe
    upper_[0x9E] = '\x8E';  // z caron
    upper_[0xFF] = '\x9F';  // y diaeresis
  }

  void UpperCase(std::string& text) override {
    for (char& c : text) c = upper_[static_cast<unsigned char>(c)];
  }
  bool IsLeadByte(unsigned char) override { return false; }

 private:
  std::array<char, 256> upper_{};
};

}  // namespace velmora::bench
