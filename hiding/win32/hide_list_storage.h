// The hide-list file on disk: where it lives, reading it, and saving it without ever
// destroying the old file.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "hiding/hide_list_file.h"
#include "platform/message_error.h"

namespace velmora {

// The real file for SaveReplacing: a complete new file beside it, then ReplaceFile, which
// keeps the old file's attributes and security; in place where the folder takes no new file
// or the file has other names (hard links, GetFileInformationByHandle's nNumberOfLinks).
class Win32ReplaceableFile : public ReplaceableFile {
 public:
  explicit Win32ReplaceableFile(std::wstring path);

  bool TargetExists() override;
  bool TargetHasOtherNames() override;
  void WriteNewFile(std::string_view bytes, IoError& createError, IoError& writeError) override;
  IoError CommitNewFile() override;
  void OverwriteTarget(std::string_view bytes, IoError& openError, IoError& writeError) override;

 private:
  std::wstring path_;
  std::wstring newPath_;
  std::wstring backupPath_;
};

// Where the hide list is kept. With the "Path" setting it is "<Path>\hidelist.txt", joined as
// plain text. Without it (or with an empty one) it lives beside the program file, so that a
// program started from a portable folder, or by autorun with another current folder, finds
// and can save its list; a list that an older version kept at the root of the current drive
// is read when none lies beside the program yet, and copied there.
class HideListFile {
 public:
  // installFolder is the "Path" setting in UTF-8, empty when there is none.
  HideListFile(const std::string& installFolder, const std::wstring& programPath);

  // Where the list is saved, and read from when it exists there.
  const std::wstring& Path() const { return path_; }
  // The file's bytes; nothing when it is missing or cannot be read (no access, locked for
  // writing by another program).
  std::optional<std::string> Load() const;
  // Writes the bytes; throws MessageError with the message for the user (UTF-8), which
  // names the file by its full path.
  void Save(const std::string& bytes) const;

 private:
  std::wstring path_;
  std::wstring legacyPath_;  // empty when "Path" is set
};

// The path as the system would open it, drive and folder included.
std::wstring FullPath(const std::wstring& path);

}  // namespace velmora
