// Saving the hide-list file so that a failed save never destroys the old file, and the file
// the user had keeps what belongs to it (attributes, permissions, links).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/desktop.h"

namespace velmora {

// How a hide-list file's text is stored.
enum class TextEncoding {
  kAnsi,     // the system's ANSI code page, no byte-order mark: what every version writes
  kUtf8,     // UTF-8 behind its byte-order mark
  kUtf16Le,  // UTF-16 behind its byte-order mark, in either byte order
  kUtf16Be,
};

struct DecodedHideList {
  std::u16string text;  // as the editor holds it: CR LF line ends, nothing from a NUL on
  TextEncoding encoding = TextEncoding::kAnsi;
};

// A file's bytes as the editor's text. A byte-order mark of UTF-8 or UTF-16 (either order)
// says how the rest is read; anything else is ANSI, exactly as older versions read it. An odd
// last byte of UTF-16 is no character and is left out.
DecodedHideList DecodeHideListFile(std::string_view bytes, SystemText& system);

// A file's text cut into parts of whole lines, so that a long list is read on several
// threads: each part decodes on its own (DecodeHideListPart), and the parts' lines together
// are the lines DecodeHideListFile gives.
struct HideListFileParts {
  TextEncoding encoding = TextEncoding::kAnsi;
  // The file's text: no byte-order mark, nothing from the first NUL on.
  std::string_view text;
  // Where each part ends in the text: each but the last just after a line feed.
  std::vector<std::size_t> ends;

  std::size_t Count() const { return ends.size(); }
  std::string_view Part(std::size_t k) const {
    const std::size_t start = k == 0 ? 0 : ends[k - 1];
    return text.substr(start, ends[k] - start);
  }
};
// At most count parts (at least one), of about equal size.
HideListFileParts CutHideListFile(std::string_view bytes, std::size_t count);
// One part, as the editor holds text: CR LF line ends.
std::u16string DecodeHideListPart(std::string_view part, TextEncoding encoding,
                                  SystemText& system);

// The editor's text as a file's bytes. A file read as UTF-16 is written as UTF-16 again, in
// its byte order. Otherwise a text whose every character fits the ANSI code page is written as
// ANSI, byte for byte as older versions wrote it, so that they and other tools keep reading
// it, unless those bytes begin like a byte-order mark (they would read back as another form);
// a text holding a lone surrogate, which UTF-8 cannot carry, is written as UTF-16 LE; any
// other text as UTF-8 with a byte-order mark. Every text reads back exactly as it was.
// encoding, when given, receives the form written.
std::string EncodeHideListFile(std::u16string_view text, TextEncoding readAs, SystemText& system,
                               TextEncoding* encoding = nullptr);

// The result of one file operation: 0 for success, else the system's error code.
using IoError = std::uint32_t;

// The operations on one target file that a save needs. A Win32 implementation works on the
// real file; tests use one in memory.
class ReplaceableFile {
 public:
  virtual ~ReplaceableFile() = default;

  virtual bool TargetExists() = 0;
  // The target is one of several names (hard links) of one file.
  virtual bool TargetHasOtherNames() = 0;
  // Writes bytes to a new file beside the target. createError is set when the new file could
  // not be made at all, writeError when it was made and could not be written in full (it is
  // then deleted again).
  virtual void WriteNewFile(std::string_view bytes, IoError& createError, IoError& writeError) = 0;
  // Puts the new file in the target's place: replacing an existing target keeps the target's
  // attributes and security; a failure leaves the target as it was and deletes the new file.
  virtual IoError CommitNewFile() = 0;
  // Writes bytes over the existing target in place (opened without truncating, then cut to the
  // new length). openError when it cannot be opened for writing, writeError when writing failed.
  virtual void OverwriteTarget(std::string_view bytes, IoError& openError, IoError& writeError) = 0;
};

struct SaveOutcome {
  enum Kind { kSaved, kCannotCreate, kWriteError } kind = kSaved;
  IoError error = 0;  // the system's reason for kCannotCreate
};

// Writes bytes as the new content of the file. The usual way writes a complete new file beside
// the old one and then replaces it. A file with other names (hard links) is written in place,
// so that every name keeps holding the one file; so is a file in a folder where no new file can
// be made (the user may write the file but not create files there). In place, the bytes are
// ready in full before anything is written, so nothing is cut short in advance, and the old
// content is written back should the new one not fit.
SaveOutcome SaveReplacing(ReplaceableFile& file, std::string_view bytes);

}  // namespace velmora
