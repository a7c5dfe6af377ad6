// The Win32 side of files and icons, on real files and windows in this process.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "hiding/win32/hide_list_storage.h"
#include "hiding/win32/record_file.h"
#include "windowlist/win32/window_icons.h"
#include "platform/message_error.h"
#include "platform/win32/desktop_win32.h"
#include "platform/win32/win.h"

namespace velmora {
namespace {

std::wstring TempFolder() {
  wchar_t base[MAX_PATH];
  GetTempPathW(MAX_PATH, base);
  LARGE_INTEGER now{};
  QueryPerformanceCounter(&now);
  std::wstring folder = std::wstring(base) + L"velmora-inproc-" + std::to_wstring(now.QuadPart);
  CreateDirectoryW(folder.c_str(), nullptr);
  return folder;
}

std::string ReadAll(const std::wstring& path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_EXISTING, 0, nullptr);
  std::string bytes;
  char buffer[4096];
  DWORD read = 0;
  while (file != INVALID_HANDLE_VALUE && ReadFile(file, buffer, sizeof buffer, &read, nullptr) &&
         read > 0)
    bytes.append(buffer, read);
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  return bytes;
}

void WriteAll(const std::wstring& path, const std::string& bytes) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD written = 0;
  WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(file);
}

// Saving over a file keeps what belongs to it: a hidden file stays hidden, a read-only one is
// not written and is named by its full path in the message; no new file is left beside it.
TEST(HideListFile, SavesOverTheRealFileKeepingItsAttributes) {
  const std::wstring folder = TempFolder();
  const std::wstring path = folder + L"\\hidelist.txt";
  const HideListFile file(win::WideToUtf8(folder), L"C:\\unused\\velmora.exe");
  ASSERT_EQ(file.Path(), path);

  WriteAll(path, "old\r\n");
  ASSERT_TRUE(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_HIDDEN));
  file.Save("hidden\r\n");
  EXPECT_EQ(ReadAll(path), "hidden\r\n");
  EXPECT_TRUE(GetFileAttributesW(path.c_str()) & FILE_ATTRIBUTE_HIDDEN);

  ASSERT_TRUE(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY));
  std::string message;
  try {
    file.Save("must not land");
  } catch (const MessageError& e) {
    message = e.what();
  }
  EXPECT_EQ(message.rfind("Cannot create file \"" + win::WideToUtf8(path) + "\". ", 0), 0u)
      << message;
  EXPECT_EQ(ReadAll(path), "hidden\r\n");
  EXPECT_TRUE(GetFileAttributesW(path.c_str()) & FILE_ATTRIBUTE_READONLY);
  for (const wchar_t* leftover : {L".new", L".old"})
    EXPECT_EQ(GetFileAttributesW((path + leftover).c_str()), INVALID_FILE_ATTRIBUTES) << leftover;

  SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  DeleteFileW(path.c_str());
  RemoveDirectoryW(folder.c_str());
}

// A list that a package manager keeps in its own folder and links into the program's: a save
// reaches every name of the file, and the old content stays whole until the new one is in.
TEST(HideListFile, SavesAHardLinkedListInPlaceSoThatEveryNameHoldsTheNewText) {
  const std::wstring folder = TempFolder();
  const std::wstring path = folder + L"\\hidelist.txt";
  const std::wstring kept = folder + L"\\kept-by-the-package-manager.txt";
  WriteAll(kept, "a much longer old list\r\nthat the new one is shorter than\r\n");
  ASSERT_TRUE(CreateHardLinkW(path.c_str(), kept.c_str(), nullptr)) << GetLastError();
  const HideListFile file(win::WideToUtf8(folder), L"C:\\unused\\velmora.exe");

  file.Save("new\r\nlist");
  EXPECT_EQ(ReadAll(path), "new\r\nlist");
  EXPECT_EQ(ReadAll(kept), "new\r\nlist");
  for (const wchar_t* leftover : {L".new", L".old"})
    EXPECT_EQ(GetFileAttributesW((path + leftover).c_str()), INVALID_FILE_ATTRIBUTES) << leftover;

  // Still one file with two names, for the next save too.
  file.Save("again");
  EXPECT_EQ(ReadAll(kept), "again");

  DeleteFileW(path.c_str());
  DeleteFileW(kept.c_str());
  RemoveDirectoryW(folder.c_str());
}

// The record of a hide is replaced (with the sessions it muted) under the name it was written
// to, through a file beside it that is renamed over it, which leaves nothing else behind.
TEST(HiddenRecordFile, ReplaceTakesThePlaceOfTheRecordTheLastWriteMade) {
  for (bool blocked : {false, true}) {
    SCOPED_TRACE(blocked ? "record name blocked: the second name" : "the record's own name");
    const std::wstring folder = TempFolder();
    HiddenRecordFile record(folder);
    // Before any write of this run too: a start puts its record in place of one a run before
    // left.
    ASSERT_TRUE(record.Replace("left by a run before"));
    EXPECT_EQ(record.Read(), std::optional<std::string>("left by a run before"));
    record.Remove();
    // A folder where the record belongs makes the write take the second name.
    if (blocked) CreateDirectoryW(record.RecordPath().c_str(), nullptr);
    ASSERT_TRUE(record.Write("windows"));
    ASSERT_EQ(record.UsedFallback(), blocked);
    ASSERT_TRUE(record.Replace("windows and sessions"));
    EXPECT_EQ(record.Read(), std::optional<std::string>("windows and sessions"));
    EXPECT_EQ(ReadAll(blocked ? record.FallbackPath() : record.RecordPath()),
              "windows and sessions");
    record.Remove();
    RemoveDirectoryW(record.RecordPath().c_str());
    EXPECT_TRUE(RemoveDirectoryW(folder.c_str())) << "a file was left behind";
  }
}

TEST(WindowIcons, ANullInstanceHandleNamesThisProgramsFile) {
  HWND window = CreateWindowExW(0, L"STATIC", L"x", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(window, nullptr);
  SetWindowLongPtrW(window, GWLP_HINSTANCE, 0);
  ASSERT_EQ(GetWindowLongPtrW(window, GWLP_HINSTANCE), 0);
  Win32WindowIcons icons(nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(icons.InstanceModuleFileName(FromHwnd(window)), win::WideToUtf8(win::ProgramPath()));
  DestroyWindow(window);
}

}  // namespace
}  // namespace velmora
