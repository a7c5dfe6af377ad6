#include "hiding/hide_list_file.h"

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

// Line ends made CR LF where they are not so already.
std::u16string EditorLineEnds(std::u16string text) {
  if (HasEditorLineEnds(text)) return text;  // moved, not copied
  return NormaliseLineEnds(text);
}

}  // namespace

DecodedHideList DecodeHideListFile(std::string_view bytes, SystemText& system) {
  if (StartsWith(bytes, kUtf8Bom))
    return {EditorLineEnds(Utf8ToUtf16(bytes.substr(kUtf8Bom.size()))), TextEncoding::kUtf8};
  if (StartsWith(bytes, kUtf16LeBom))
    return {EditorLineEnds(FromUtf16(bytes.substr(2), false)), TextEncoding::kUtf16Le};
  if (StartsWith(bytes, kUtf16BeBom))
    return {EditorLineEnds(FromUtf16(bytes.substr(2), true)), TextEncoding::kUtf16Be};
  // The ANSI bytes' line ends are made CR LF before decoding: no trail byte of the code page
  // is CR, LF or NUL.
  if (HasEditorLineEnds(bytes)) return {system.FromAnsi(bytes), TextEncoding::kAnsi};
  return {system.FromAnsi(NormaliseLineEnds(bytes)), TextEncoding::kAnsi};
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
