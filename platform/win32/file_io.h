// Whole-file transfers over a file handle, in chunks: each WriteFile or ReadFile call moves at
// most kIoChunk bytes, however large the content.
#pragma once

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmora::win {

constexpr DWORD kIoChunk = 1u << 20;

// Writes every byte from the current position; 0, or the system's error code
// (ERROR_WRITE_FAULT for a write that moved nothing).
inline DWORD WriteAll(HANDLE file, std::string_view bytes) {
  for (std::size_t done = 0; done < bytes.size();) {
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, kIoChunk));
    DWORD written = 0;
    if (!WriteFile(file, bytes.data() + done, want, &written, nullptr)) return GetLastError();
    if (written == 0) return ERROR_WRITE_FAULT;
    done += written;
  }
  return 0;
}

// The file's size, or nothing when the system cannot tell.
inline std::optional<std::uint64_t> FileSize(HANDLE file) {
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file, &size) || size.QuadPart < 0) return std::nullopt;
  return static_cast<std::uint64_t>(size.QuadPart);
}

// Reads up to size bytes from the current position: fewer when the file ends first (it
// shrank meanwhile); nothing when a read fails.
inline std::optional<std::string> ReadUpTo(HANDLE file, std::size_t size) {
  std::string bytes(size, '\0');
  std::size_t done = 0;
  while (done < bytes.size()) {
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, kIoChunk));
    DWORD read = 0;
    if (!ReadFile(file, &bytes[done], want, &read, nullptr)) return std::nullopt;
    if (read == 0) break;
    done += read;
  }
  bytes.resize(done);
  return bytes;
}

}  // namespace velmora::win
