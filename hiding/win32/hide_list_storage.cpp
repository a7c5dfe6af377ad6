#include "hiding/win32/hide_list_storage.h"

#include <algorithm>

#include "platform/text.h"
#include "platform/win32/file_io.h"
#include "platform/win32/handles.h"
#include "platform/win32/log.h"
#include "platform/win32/win.h"

namespace velmora {

namespace {

using win::WriteAll;

std::optional<std::string> ReadAll(HANDLE file) {
  const std::optional<std::uint64_t> size = win::FileSize(file);
  if (!size || *size > 0x7FFFFFFF) return std::nullopt;
  return win::ReadUpTo(file, static_cast<std::size_t>(*size));
}

std::optional<std::string> ReadFileShared(const std::wstring& path) {
  // Shared for reading only: a file another program holds open for writing is not read.
  win::UniqueHandle file = win::OwnFile(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ,
                                                       nullptr, OPEN_EXISTING,
                                                       FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return std::nullopt;
  return ReadAll(file.get());
}

bool IsFile(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::wstring FolderOf(const std::wstring& path) {
  const std::size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

}  // namespace

std::wstring FullPath(const std::wstring& path) {
  const DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return path;
  std::wstring full(needed, L'\0');
  const DWORD n = GetFullPathNameW(path.c_str(), needed, full.data(), nullptr);
  if (n == 0 || n >= needed) return path;
  full.resize(n);
  return full;
}

// ---- the file ---------------------------------------------------------------------------------

Win32ReplaceableFile::Win32ReplaceableFile(std::wstring path)
    : path_(std::move(path)), newPath_(path_ + L".new"), backupPath_(path_ + L".old") {}

bool Win32ReplaceableFile::TargetExists() { return IsFile(path_); }

bool Win32ReplaceableFile::TargetHasOtherNames() {
  // Opened for its attributes only, so that a file another program holds open is still told.
  win::UniqueHandle file = win::OwnFile(CreateFileW(
      path_.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  BY_HANDLE_FILE_INFORMATION info{};
  return file && GetFileInformationByHandle(file.get(), &info) && info.nNumberOfLinks > 1;
}

void Win32ReplaceableFile::WriteNewFile(std::string_view bytes, IoError& createError,
                                        IoError& writeError) {
  win::UniqueHandle file = win::OwnFile(CreateFileW(newPath_.c_str(), GENERIC_WRITE, 0, nullptr,
                                                       CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                                       nullptr));
  if (!file) {
    createError = GetLastError();
    return;
  }
  writeError = WriteAll(file.get(), bytes);
  // The new file must be complete on disk before it takes the old one's place.
  if (writeError == 0 && !FlushFileBuffers(file.get())) writeError = GetLastError();
  file.reset();
  if (writeError != 0) DeleteFileW(newPath_.c_str());
}

IoError Win32ReplaceableFile::CommitNewFile() {
  IoError error = 0;
  if (!IsFile(path_)) {
    if (!MoveFileExW(newPath_.c_str(), path_.c_str(), MOVEFILE_WRITE_THROUGH)) error = GetLastError();
  } else if (const DWORD attributes = GetFileAttributesW(path_.c_str());
             ReplaceFileW(path_.c_str(), newPath_.c_str(), backupPath_.c_str(),
                          REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)) {
    DeleteFileW(backupPath_.c_str());
    // The replace keeps the old file's attributes; where a system's replace does not (Wine's
    // renames the new file over the old one), they are put back.
    constexpr DWORD kKept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_READONLY |
                            FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    const DWORD now = GetFileAttributesW(path_.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && now != INVALID_FILE_ATTRIBUTES &&
        (now & kKept) != (attributes & kKept))
      SetFileAttributesW(path_.c_str(), (now & ~kKept) | (attributes & kKept));
  } else {
    error = GetLastError();
    // Given a backup name, a failed replace leaves both files under their own names, or the
    // old one under the backup name: it goes back then.
    if (!IsFile(path_) && IsFile(backupPath_)) MoveFileExW(backupPath_.c_str(), path_.c_str(), 0);
  }
  DeleteFileW(newPath_.c_str());
  return error;
}

void Win32ReplaceableFile::OverwriteTarget(std::string_view bytes, IoError& openError,
                                           IoError& writeError) {
  win::UniqueHandle file = win::OwnFile(CreateFileW(path_.c_str(), GENERIC_READ | GENERIC_WRITE,
                                                       0, nullptr, OPEN_EXISTING,
                                                       FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) {
    openError = GetLastError();
    return;
  }
  // The old content is kept in memory, to be written back should the new one not fit.
  const std::optional<std::string> old = ReadAll(file.get());
  auto writeFromStart = [&](std::string_view content) -> IoError {
    LARGE_INTEGER zero{};
    if (!SetFilePointerEx(file.get(), zero, nullptr, FILE_BEGIN)) return GetLastError();
    if (const IoError e = WriteAll(file.get(), content)) return e;
    if (!SetEndOfFile(file.get())) return GetLastError();
    return 0;
  };
  writeError = writeFromStart(bytes);
  // The caller tells the user that the save failed; should the old content not go back
  // either, the file is left short, and that is noted (the editor still holds the list, so
  // the next save puts it right).
  if (writeError != 0 && old) {
    if (const IoError rollback = writeFromStart(*old))
      win::LogFailure("writing the hide list's old content back", rollback);
  } else if (writeError != 0) {
    win::LogFailure("overwriting the hide list whose old content could not be read", writeError);
  }
  if (writeError == 0 && !FlushFileBuffers(file.get())) writeError = GetLastError();
}

// ---- where the list lives -----------------------------------------------------------------------

HideListFile::HideListFile(const std::string& installFolder, const std::wstring& programPath) {
  if (!installFolder.empty()) {
    path_ = win::Utf8ToWide(installFolder) + L"\\hidelist.txt";
  } else {
    path_ = FolderOf(programPath) + L"\\hidelist.txt";
    legacyPath_ = L"\\hidelist.txt";
  }
}

std::optional<std::string> HideListFile::Load() const {
  if (legacyPath_.empty() || GetFileAttributesW(path_.c_str()) != INVALID_FILE_ATTRIBUTES)
    return ReadFileShared(path_);
  // None beside the program yet: an older version's list at the root of the current drive is
  // read, and copied beside the program so that it is read there from now on.
  std::optional<std::string> legacy = ReadFileShared(legacyPath_);
  if (legacy) {
    // Where the copy fails the list is still read this time, and at the next start from the
    // root again, until a save puts it beside the program.
    Win32ReplaceableFile copy(path_);
    const SaveOutcome outcome = SaveReplacing(copy, *legacy);
    if (outcome.kind != SaveOutcome::kSaved)
      win::LogFailure("copying the old hide list beside the program", outcome.error);
  }
  return legacy;
}

void HideListFile::Save(const std::string& bytes) const {
  Win32ReplaceableFile file(path_);
  const SaveOutcome outcome = SaveReplacing(file, bytes);
  switch (outcome.kind) {
    case SaveOutcome::kSaved:
      return;
    case SaveOutcome::kCannotCreate:
      throw MessageError("Cannot create file \"" + win::WideToUtf8(FullPath(path_)) +
                               "\". " + win::SystemErrorText(outcome.error));
    case SaveOutcome::kWriteError:
      throw MessageError("Stream write error");
  }
}

}  // namespace velmora
