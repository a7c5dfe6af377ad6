// Saving the hide-list file so that a failed save never destroys the old file, and the file
// the user had keeps what belongs to it (attributes, permissions, links).
#pragma once

#include <cstdint>
#include <string_view>

namespace velmora {

// The result of one file operation: 0 for success, else the system's error code.
using IoError = std::uint32_t;

// The operations on one target file that a save needs. A Win32 implementation works on the
// real file; tests use one in memory.
class ReplaceableFile {
 public:
  virtual ~ReplaceableFile() = default;

  virtual bool TargetExists() = 0;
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
// the old one and then replaces it. Where no new file can be made in the folder (the user may
// write the file but not create files there), the old file is written in place instead; the
// bytes are ready in full before anything is written, so nothing is cut short in advance.
SaveOutcome SaveReplacing(ReplaceableFile& file, std::string_view bytes);

}  // namespace velmora
