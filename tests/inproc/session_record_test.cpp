// The record of hidden windows per log-on session, on real files: one user's sessions share
// the folder, and a start in one session neither reads nor removes another's record, while a
// record whose session has ended is removed by the next start in any session. The sessions
// are a fake: Wine runs one.
#include <gtest/gtest.h>
#include <windows.h>

#include <set>
#include <string>

#include "hiding/hidden_record.h"
#include "hiding/win32/record_file.h"
#include "platform/win32/desktop_win32.h"

namespace velmora {
namespace {

struct FakeSessions : LogonSessions {
  std::uint32_t current = 0;
  std::set<std::uint32_t> alive;
  std::uint32_t Current() override { return current; }
  bool Alive(std::uint32_t session) override { return alive.count(session) != 0; }
};

bool Exists(const std::wstring& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// A start as the program makes it: the leftover record restored and removed, then the
// records of ended sessions removed.
void StartIn(HiddenRecordFile& record, FakeSessions& sessions) {
  Win32Desktop desktop;
  Win32ProcessIdentity processes;
  RestoreFromLeftoverRecord(record, CurrentBootId(), desktop, processes);
  record.RemoveRecordsOfEndedSessions(sessions);
}

TEST(SessionRecords, NeitherSessionsStartTouchesTheOthersRecord) {
  wchar_t base[MAX_PATH];
  GetTempPathW(MAX_PATH, base);
  const std::wstring folder = std::wstring(base) + L"velmora-sessions-" +
                              std::to_wstring(GetCurrentProcessId()) + L"\\Velmora";
  HiddenRecordFile first(folder, 1), second(folder, 2);
  EXPECT_NE(first.RecordPath(), second.RecordPath());
  EXPECT_NE(first.RecordPath().find(L"hidden-windows-session-1.dat"), std::wstring::npos);

  const std::string firstBytes = EncodeHiddenRecord({CurrentBootId(), {{0x1234, 77, 5}}});
  const std::string secondBytes = EncodeHiddenRecord({CurrentBootId(), {{0x5678, 88, 6}}});
  ASSERT_TRUE(first.Write(firstBytes));  // makes the folder and its parent
  ASSERT_TRUE(second.Write(secondBytes));
  EXPECT_EQ(first.Read(), firstBytes);
  EXPECT_EQ(second.Read(), secondBytes);

  // Session 2 starts again (its Velmora was killed) while session 1's runs on.
  FakeSessions sessions;
  sessions.current = 2;
  sessions.alive = {1, 2};
  StartIn(second, sessions);
  EXPECT_FALSE(Exists(second.RecordPath()));
  EXPECT_EQ(first.Read(), firstBytes) << "the other session's record was touched";

  // And the other way round.
  ASSERT_TRUE(second.Write(secondBytes));
  sessions.current = 1;
  StartIn(first, sessions);
  EXPECT_FALSE(Exists(first.RecordPath()));
  EXPECT_EQ(second.Read(), secondBytes);

  // Session 2 ends (its windows with it): the next start in session 1 removes its record,
  // the second name's and a temporary file's included.
  ASSERT_TRUE(first.Write(firstBytes));
  const std::wstring stray = folder + L"\\hidden-windows-session-2.tmp";
  CloseHandle(CreateFileW(stray.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
  sessions.alive = {1};
  first.RemoveRecordsOfEndedSessions(sessions);
  EXPECT_FALSE(Exists(second.RecordPath()));
  EXPECT_FALSE(Exists(stray));
  EXPECT_EQ(first.Read(), firstBytes) << "a start removes its own record only by restoring it";

  // The record an older version kept for every session is read where a session has none,
  // and removed with the session's own.
  first.Remove();
  const std::wstring shared = folder + L"\\hidden-windows.dat";
  HANDLE file = CreateFileW(shared.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD written = 0;
  WriteFile(file, secondBytes.data(), static_cast<DWORD>(secondBytes.size()), &written, nullptr);
  CloseHandle(file);
  EXPECT_EQ(first.Read(), secondBytes);
  first.Remove();
  EXPECT_FALSE(Exists(shared));

  RemoveDirectoryW(folder.c_str());
  RemoveDirectoryW(folder.substr(0, folder.rfind(L'\\')).c_str());
}

}  // namespace
}  // namespace velmora
