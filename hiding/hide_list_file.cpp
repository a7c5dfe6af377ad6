#include "hiding/hide_list_file.h"

#include <algorithm>

#include "hiding/byte_scan.h"
#include "hiding/hide_list.h"
#include "platform/text.h"

namespace velmora {

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeBom = "\xFF\xFE";
constexpr std::string_view kUtf16BeBom = "\xFE\xFF";

bool StartsWith(std::string_view bytes, std::string_view prefix) {
  return bytes.substr(0, prefix.size()) == prefix;
}

bool StartsWithByteOrderMark(std::string_view bytes) {
  return StartsWith(bytes, kUtf8Bom) || StartsWith(bytes, kUtf16LeBom) ||
         StartsWith(bytes, kUtf16BeBom);
}

bool HasLoneSurrogate(std::u16string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      ++i;  // a pair
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      return true;
    }
  }
  return false;
}

std::u16string FromUtf16(std::string_view bytes, bool bigEndian) {
  std::u16string text(bytes.size() / 2, u'\0');
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto first = static_cast<unsigned char>(bytes[2 * i]);
    const auto second = static_cast<unsigned char>(bytes[2 * i + 1]);
    text[i] = static_cast<char16_t>(bigEndian ? (first << 8) | second : (second << 8) | first);
  }
  return text;
}

std::string ToUtf16(std::u16string_view text, bool bigEndian) {
  std::string bytes(bigEndian ? kUtf16BeBom : kUtf16LeBom);
  bytes.reserve(bytes.size() + 2 * text.size());
  for (const char16_t c : text) {
    const char high = static_cast<char>(c >> 8), low = static_cast<char>(c & 0xFF);
    bytes += bigEndian ? high : low;
    bytes += bigEndian ? low : high;
  }
  return bytes;
}

}  // namespace

HideListFileParts CutHideListFile(std::string_view bytes, std::size_t count) {
  HideListFileParts file;
  std::size_t unit = 1;  // bytes a code unit
  bool bigEndian = false;
  if (StartsWith(bytes, kUtf8Bom)) {
    file.encoding = TextEncoding::kUtf8;
    bytes.remove_prefix(kUtf8Bom.size());
  } else if (StartsWith(bytes, kUtf16LeBom) || StartsWith(bytes, kUtf16BeBom)) {
    bigEndian = StartsWith(bytes, kUtf16BeBom);
    file.encoding = bigEndian ? TextEncoding::kUtf16Be : TextEncoding::kUtf16Le;
    bytes.remove_prefix(2);
    unit = 2;
    bytes.remove_suffix(bytes.size() % 2);  // an odd last byte is no character
  }
  // Whether the unit at i is c. LF and NUL are never a lead or trail byte of the ANSI code
  // page, nor a byte of a longer UTF-8 sequence; a UTF-16 unit is two bytes at an even place.
  const auto is = [&](std::size_t i, char c) {
    return bytes[i + bigEndian] == c && (unit == 1 || bytes[i + !bigEndian] == 0);
  };
  // The text ends at its first NUL.
  // (A long file's bytes are looked through a word at a time: a C library's byte search may
  // take a byte at a time, and this runs before the parts can be shared out.)
  const auto* const first = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t end =
      unit == 1 ? static_cast<std::size_t>(bytescan::Find(first, first + bytes.size(), 0) - first)
                : 0;
  while (end < bytes.size() && !is(end, '\0')) end += unit;
  file.text = bytes.substr(0, end);
  std::size_t start = 0;
  for (std::size_t k = 1; k < count && start < end; ++k) {
    std::size_t i = std::max(start, end / count * k / unit * unit);
    while (i < end && !is(i, '\n')) i += unit;
    if (i >= end) break;
    start = i + unit;
    file.ends.push_back(start);
  }
  file.ends.push_back(end);
  return file;
}

std::u16string DecodeHideListPart(std::string_view part, TextEncoding encoding,
                                  SystemText& system) {
  if (encoding != TextEncoding::kAnsi) {
    std::u16string text = encoding == TextEncoding::kUtf8
                              ? Utf8ToUtf16(part)
                              : FromUtf16(part, encoding == TextEncoding::kUtf16Be);
    return NormaliseLineEnds(text);
  }
  // The ANSI bytes' line ends are made CR LF before decoding: no trail byte of the code page
  // is CR, LF or NUL.
  if (HasEditorLineEnds(part)) return system.FromAnsi(part);
  return system.FromAnsi(NormaliseLineEnds(part));
}

DecodedHideList DecodeHideListFile(std::string_view bytes, SystemText& system) {
  const HideListFileParts file = CutHideListFile(bytes, 1);
  return {DecodeHideListPart(file.text, file.encoding, system), file.encoding};
}

std::string EncodeHideListFile(std::u16string_view text, TextEncoding readAs, SystemText& system,
                               TextEncoding* encoding) {
  TextEncoding chosen = readAs;
  std::string bytes;
  std::optional<std::string> ansi;
  if (readAs != TextEncoding::kUtf16Le && readAs != TextEncoding::kUtf16Be) {
    ansi = system.ToAnsi(text);
    // ANSI bytes that begin like a byte-order mark would be read back as another form.
    if (ansi && StartsWithByteOrderMark(*ansi)) ansi.reset();
    // UTF-8 has no form for a lone surrogate (a window title may hold one); UTF-16 keeps it.
    if (!ansi && HasLoneSurrogate(text)) chosen = TextEncoding::kUtf16Le;
  }
  if (chosen == TextEncoding::kUtf16Le || chosen == TextEncoding::kUtf16Be) {
    bytes = ToUtf16(text, chosen == TextEncoding::kUtf16Be);
  } else if (ansi) {
    chosen = TextEncoding::kAnsi;
    bytes = std::move(*ansi);
  } else {
    chosen = TextEncoding::kUtf8;
    bytes = std::string(kUtf8Bom) + Utf16ToUtf8(text);
  }
  if (encoding) *encoding = chosen;
  return bytes;
}

namespace {

SaveOutcome WriteInPlace(ReplaceableFile& file, std::string_view bytes) {
  IoError openError = 0, writeError = 0;
  file.OverwriteTarget(bytes, openError, writeError);
  if (openError != 0) return {SaveOutcome::kCannotCreate, openError};
  if (writeError != 0) return {SaveOutcome::kWriteError, writeError};
  return {};
}

}  // namespace

SaveOutcome SaveReplacing(ReplaceableFile& file, std::string_view bytes) {
  // A replace would give only this name the new file and leave the old one under the others
  // (a package manager's own copy, linked into the program's folder).
  if (file.TargetHasOtherNames()) return WriteInPlace(file, bytes);
  IoError createError = 0, writeError = 0;
  file.WriteNewFile(bytes, createError, writeError);
  if (writeError != 0) return {SaveOutcome::kWriteError, writeError};
  if (createError == 0) {
    const IoError commitError = file.CommitNewFile();
    if (commitError != 0) return {SaveOutcome::kCannotCreate, commitError};
    return {};
  }
  // No new file could be made beside the old one. Without an old file there is nothing to
  // write in place, and the reason is the folder's.
  if (!file.TargetExists()) return {SaveOutcome::kCannotCreate, createError};
  return WriteInPlace(file, bytes);
}

}  // namespace velmora
