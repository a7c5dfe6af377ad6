/*
 * Converts text between UTF-8 and UTF-16 and shortens long quoted stretches of UTF-8 messages. The
 * step from UTF-8 to UTF-16 and the shortening both find character boundaries through DecodeUtf8,
 * so a malformed sequence counts as the same number of characters in either. The functions share
 * no state; each works from its arguments alone.
 */
#include "platform/text.h"

#include <vector>

namespace velmora {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The code point that starts at utf8[i], and its length in bytes (at least 1).
char32_t DecodeUtf8(std::string_view s, std::size_t i, std::size_t& length) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char lead = byte(i);
  length = 1;
  if (lead < 0x80) return lead;
  std::size_t need;
  char32_t c;
  // The smallest code point that needs this many bytes. It exposes overlong forms: C0 80 decodes
  // to 0, below 0x80, and is refused.
  char32_t least;
  if ((lead & 0xE0) == 0xC0) {
    need = 1, c = lead & 0x1F, least = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    need = 2, c = lead & 0x0F, least = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    need = 3, c = lead & 0x07, least = 0x10000;
  } else {
    // A stray continuation byte or a lead of F8 and above uses up just itself, as length is still
    // 1.
    return kReplacement;
  }
  for (std::size_t k = 1; k <= need; ++k) {
    if (i + k >= s.size() || (byte(i + k) & 0xC0) != 0x80) {
      // The offending byte is not consumed, so it is decoded afresh: E2 82 41 gives one U+FFFD and
      // then "A".
      length = k;
      return kReplacement;
    }
    c = (c << 6) | (byte(i + k) & 0x3F);
  }
  length = need + 1;
  // Length already covers the whole sequence here, so an encoded surrogate such as ED A0 80
  // becomes one U+FFFD, not three.
  if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return kReplacement;
  return c;
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view utf8) {
  // No more units than bytes (four bytes make at most two), written through a pointer: a
  // long text is not grown a character at a time.
  std::u16string out(utf8.size(), u'\0');
  out.resize(static_cast<std::size_t>(Utf8ToUtf16(utf8, out.data()) - out.data()));
  return out;
}

// Each pass writes no more units than it consumes bytes, malformed input included, which is what
// makes room for utf8.size() units enough. No terminating null is written.
char16_t* Utf8ToUtf16(std::string_view utf8, char16_t* o) {
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    if (lead < 0x80) {
      *o++ = lead;
      ++i;
      continue;
    }
    std::size_t length = 1;
    char32_t c = DecodeUtf8(utf8, i, length);
    i += length;
    if (c < 0x10000) {
      *o++ = static_cast<char16_t>(c);
    } else {
      // U+1F600 leaves 0xF600: the upper ten bits, 0x3D, give D83D and the lower ten, 0x200, give
      // DE00.
      c -= 0x10000;
      *o++ = static_cast<char16_t>(0xD800 + (c >> 10));
      *o++ = static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    }
  }
  return o;
}

std::string Utf16ToUtf8(std::u16string_view utf16) {
  std::string out;
  out.reserve(utf16.size());
  for (std::size_t i = 0; i < utf16.size(); ++i) {
    char32_t c = utf16[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
        utf16[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      // Only the lone surrogate is replaced; the unit after it is examined on its own in the next
      // pass.
      c = kReplacement;
    }
    AppendUtf8(out, c);
  }
  return out;
}

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool EndsQuote(std::string_view s, std::size_t i) {
  return i + 1 == s.size() || IsSpace(s[i + 1]) || s[i + 1] == '.' || s[i + 1] == ',' ||
         s[i + 1] == ';' || s[i + 1] == ':' || s[i + 1] == ')';
}

// Byte offsets of the code points of s.
std::vector<std::size_t> CodePointStarts(std::string_view s) {
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i < s.size();) {
    starts.push_back(i);
    std::size_t length = 1;
    DecodeUtf8(s, i, length);
    i += length;
  }
  return starts;
}

std::string Shorten(std::string_view quoted, std::size_t maxChars) {
  const std::vector<std::size_t> starts = CodePointStarts(quoted);
  // Below 3 there is no room for a character on each side of the ellipsis, so the text stays
  // whole. This also keeps tail at 1 or more, and the index into starts in range.
  if (starts.size() <= maxChars || maxChars < 3) return std::string(quoted);
  const std::size_t keep = maxChars - 1;  // the ellipsis counts as one character
  // The beginning gets the odd character: with maxChars 6, "abcdefghij" keeps 3 and 2 and becomes
  // "abc…ij".
  const std::size_t head = (keep + 1) / 2;
  const std::size_t tail = keep - head;
  std::string out(quoted.substr(0, starts[head]));
  out += "\xE2\x80\xA6";  // U+2026
  out += quoted.substr(starts[starts.size() - tail]);
  return out;
}

}  // namespace

std::string ShortenQuotedParts(std::string_view message, std::size_t maxChars) {
  std::string out;
  out.reserve(message.size());
  std::size_t i = 0;
  while (i < message.size()) {
    const char q = message[i];
    // An opening quote stands at the start or after a blank, so the apostrophe of "can't"
    // opens nothing; the closing one is followed by the end, a blank or punctuation.
    const bool opens = (q == '"' || q == '\'') && (i == 0 || IsSpace(message[i - 1]));
    std::size_t close = std::string_view::npos;
    if (opens) {
      // Quotes that do not end the part are passed over, so in 'it can't go' the search runs on to
      // the last one.
      for (std::size_t k = message.find(q, i + 1); k != std::string_view::npos;
           k = message.find(q, k + 1)) {
        if (EndsQuote(message, k)) {
          close = k;
          break;
        }
      }
    }
    // An ordinary byte, or a quote that is never closed, is copied as it is.
    if (close == std::string_view::npos) {
      out += q;
      ++i;
      continue;
    }
    out += q;
    out += Shorten(message.substr(i + 1, close - i - 1), maxChars);
    out += q;
    // Going on behind the closing quote keeps it from being tested as an opening one.
    i = close + 1;
  }
  return out;
}

}  // namespace velmora
