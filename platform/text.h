// Text helpers of the portable core: UTF-8 and UTF-16 conversions, and the shortening of
// long quoted parts of messages. Text in the core is UTF-16 (std::u16string) where it comes
// from or goes to windows, and UTF-8 (std::string) in messages.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace velmora {

// Malformed input (a lone surrogate, a bad UTF-8 sequence) becomes U+FFFD; nothing is dropped
// silently and nothing reads out of range.
std::u16string Utf8ToUtf16(std::string_view utf8);
// The same units, written from out on (room for utf8.size() units is enough); returns their end.
char16_t* Utf8ToUtf16(std::string_view utf8, char16_t* out);
std::string Utf16ToUtf8(std::u16string_view utf16);

// Quoted parts ("..." or '...') of a message longer than maxChars characters keep their
// beginning and end, with "…" in the middle, so that a message box quoting a long path or
// value still fits the screen. Characters are counted as code points; none is split.
constexpr std::size_t kMaxQuotedChars = 200;
std::string ShortenQuotedParts(std::string_view message, std::size_t maxChars = kMaxQuotedChars);

}  // namespace velmora
