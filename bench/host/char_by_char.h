// The line-end normalisation as it was first written, one appended character at a time.
// Kept as the reference that the current NormaliseLineEnds is measured against; the
// benchmark checks that both give the same bytes before it times either.
#pragma once

#include <string>
#include <string_view>

namespace velmora::bench {

inline std::string NormaliseLineEndsCharByChar(std::string_view bytes) {
  const std::size_t nul = bytes.find('\0');
  if (nul != std::string_view::npos) bytes = bytes.substr(0, nul);
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 16);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (c == '\r') {
      out += "\r\n";
      if (i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
    } else if (c == '\n') {
      out += "\r\n";
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace velmora::bench
