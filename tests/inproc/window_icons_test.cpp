// The rows' icon look-ups on the system: a window whose icon comes only from its class, and
// the program file of a process that lives at a path longer than the old 260-unit limit.
#include "windowlist/win32/window_icons.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/win32/desktop_win32.h"
#include "platform/win32/handles.h"
#include "platform/win32/win.h"
#include "tests/inproc/pump.h"

namespace velmora {
namespace {

// A 16 x 16 opaque icon of one colour.
HICON SolidIcon(COLORREF colour) {
  HDC screen = GetDC(nullptr);
  HBITMAP picture = CreateCompatibleBitmap(screen, 16, 16);
  HBITMAP mask = CreateBitmap(16, 16, 1, 1, nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HGDIOBJ old = SelectObject(dc, picture);
  HBRUSH brush = CreateSolidBrush(colour);
  RECT all{0, 0, 16, 16};
  FillRect(dc, &all, brush);
  SelectObject(dc, mask);
  PatBlt(dc, 0, 0, 16, 16, BLACKNESS);  // all opaque
  SelectObject(dc, old);
  DeleteObject(brush);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
  ICONINFO info{TRUE, 0, 0, mask, picture};
  HICON icon = CreateIconIndirect(&info);
  DeleteObject(picture);
  DeleteObject(mask);
  return icon;
}

// The colour at the middle of an image of the list.
COLORREF MiddleOf(HIMAGELIST list, int image) {
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, 16, 16);
  HGDIOBJ old = SelectObject(dc, bitmap);
  PatBlt(dc, 0, 0, 16, 16, WHITENESS);
  ImageList_Draw(list, image, dc, 0, 0, ILD_NORMAL);
  const COLORREF colour = GetPixel(dc, 8, 8);
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
  return colour;
}

// A window that hands out no icon (WM_GETICON answers none) but whose class has one shows the
// class's, never the shell's icon of its program file; a class given only a large icon
// shows the small one the system makes from it.
TEST(WindowIcons, AWindowWhoseIconComesOnlyFromItsClassShowsThatIcon) {
  struct Case {
    const wchar_t* className;
    bool smallOnly;
    COLORREF colour;
  } cases[] = {{L"VelmoraClassSmallIcon", true, RGB(200, 0, 0)},
               {L"VelmoraClassLargeIcon", false, RGB(0, 0, 200)}};
  win::UniqueImageList programImages(ImageList_Create(16, 16, ILC_COLOR32 | ILC_MASK, 3, 0));
  HICON white = SolidIcon(RGB(255, 255, 255));
  for (int i = 0; i < 3; ++i) ImageList_ReplaceIcon(programImages.get(), -1, white);
  DestroyIcon(white);
  for (const Case& c : cases) {
    SCOPED_TRACE(win::WideToUtf8(c.className));
    HICON icon = SolidIcon(c.colour);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = c.className;
    (c.smallOnly ? wc.hIconSm : wc.hIcon) = icon;
    ASSERT_TRUE(RegisterClassExW(&wc));
    win::UniqueWindow window(CreateWindowExW(0, c.className, L"Class icon", WS_OVERLAPPEDWINDOW, 0,
                                             0, 200, 100, nullptr, nullptr,
                                             GetModuleHandleW(nullptr), nullptr));
    ASSERT_TRUE(window);
    win::UniqueImageList rows(ImageList_Create(16, 16, ILC_COLOR32 | ILC_MASK, 0, 4));
    {
      Win32WindowIcons icons(programImages.get(), rows.get(), nullptr, nullptr);
      EXPECT_EQ(icons.WindowSmallIcon(FromHwnd(window.get())), 0u) << "it hands out none";
      const WindowImage made = PutWindowIcon(icons, FromHwnd(window.get()), -1);
      ASSERT_EQ(made.image, 0);
      EXPECT_EQ(made.windowIcon, 0u);
    }
    EXPECT_EQ(MiddleOf(rows.get(), 0), c.colour);
    window.reset();
    UnregisterClassW(c.className, GetModuleHandleW(nullptr));
    DestroyIcon(icon);
  }
}

// The folder of this test program.
std::wstring TestFolder() {
  const std::wstring self = ModulePath(nullptr);
  return self.substr(0, self.find_last_of(L"\\/"));
}

// A program started from a folder deeper than 260 units is named in full, by the system's
// long-path form, both for the window list's rows and for its icon's look-up.
TEST(WindowIcons, AProgramAtALongPathIsNamedInFull) {
  wchar_t temp[MAX_PATH + 1] = {};
  ASSERT_GT(GetTempPathW(MAX_PATH + 1, temp), 0u);
  std::wstring folder = std::wstring(L"\\\\?\\") + temp + L"velmora-long-path";
  std::vector<std::wstring> made;
  CreateDirectoryW(folder.c_str(), nullptr);
  made.push_back(folder);
  while (folder.size() < 320) {
    folder += L"\\" + std::wstring(60, L'd');
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr) ||
                GetLastError() == ERROR_ALREADY_EXISTS);
    made.push_back(folder);
  }
  const std::wstring program = folder + L"\\long path target.exe";
  ASSERT_TRUE(CopyFileW((L"\\\\?\\" + TestFolder() + L"\\velmora_test_targets.exe").c_str(),
                        program.c_str(), FALSE))
      << GetLastError();
  std::wstring line = L"\"" + program + L"\" \"Long path target\"";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  bool started = CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                nullptr, &si, &pi);
  const DWORD refusal = started ? 0 : GetLastError();
  if (!started) {
    // The plain form, as a shell would hand it over.
    line = L"\"" + program.substr(4) + L"\" \"Long path target\"";
    started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                             &si, &pi);
  }
  if (started) {
    win::UniqueHandle process(pi.hProcess), thread(pi.hThread);
    HWND target = nullptr;
    PumpUntil([&] { return (target = FindWindowW(nullptr, L"Long path target")) != nullptr; });
    ASSERT_NE(target, nullptr);

    const std::optional<std::wstring> named = ProcessImagePath(pi.dwProcessId);
    ASSERT_TRUE(named);
    EXPECT_GT(named->size(), 300u);
    // The system may name it with or without the long-path prefix.
    const std::wstring plain = program.substr(4);
    EXPECT_TRUE(lstrcmpiW(named->c_str(), plain.c_str()) == 0 ||
                lstrcmpiW(named->c_str(), program.c_str()) == 0)
        << win::WideToUtf8(*named);
    Win32Desktop desktop;
    EXPECT_EQ(desktop.ProgramPath(pi.dwProcessId), std::u16string(win::AsU16(*named)));
    Win32WindowIcons icons(nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(icons.ProcessMainModuleFileName(FromHwnd(target)), win::WideToUtf8(*named));

    TerminateProcess(process.get(), 0);
    WaitForSingleObject(process.get(), 5000);
  }
  DeleteFileW(program.c_str());
  for (auto it = made.rbegin(); it != made.rend(); ++it) RemoveDirectoryW(it->c_str());
  // Wine 8 starts no program from a path this long (measured: "Invalid name" for the
  // long-path form, "Path not found" for the plain one); Windows 10 and later do.
  if (!started)
    GTEST_SKIP() << "the system would not start a program at a long path: "
                 << win::SystemErrorText(refusal) << " / " << win::SystemErrorText(GetLastError());
}

}  // namespace
}  // namespace velmora
