// The options window and the About window moved to a monitor of another DPI, on the real
// window code in this process. The system first asks a window for its size at the new DPI
// (WM_GETDPISCALEDSIZE), then tells it the new DPI with a rectangle of that size
// (WM_DPICHANGED); the tests send the two messages as the system does.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "app/app.h"
#include "platform/win32/win.h"
#include "tests/e2e/window_layout.h"
#include "ui/about_window.h"
#include "ui/options_window.h"
#include "ui/picture.h"

namespace velmora {
namespace {

constexpr UINT kGetDpiScaledSize = 0x02E4;  // WM_GETDPISCALEDSIZE

int At(int px96, int dpi) { return MulDiv(px96, dpi, 96); }

// Tells the window its DPI changed, with the rectangle the system would suggest: the size the
// window asked for, somewhere else on the screen. Returns that rectangle.
RECT ChangeDpi(HWND window, int dpi) {
  SIZE size{};
  EXPECT_TRUE(SendMessageW(window, kGetDpiScaledSize, MAKEWPARAM(dpi, dpi),
                           reinterpret_cast<LPARAM>(&size)));
  RECT now{};
  GetWindowRect(window, &now);
  const RECT suggested{now.left + 10, now.top + 20, now.left + 10 + size.cx,
                       now.top + 20 + size.cy};
  SendMessageW(window, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
  return suggested;
}

RECT RectInParent(HWND w) {
  RECT r{};
  GetWindowRect(w, &r);
  MapWindowPoints(nullptr, GetParent(w), reinterpret_cast<POINT*>(&r), 2);
  return r;
}

// The window's client area and every control of its table at the DPI, and the window at the
// place the system suggested.
template <std::size_t N>
void ExpectLaidOutAt(HWND window, int dpi, const RECT& suggested, SIZE client96,
                     const layout::ControlRow (&rows)[N], const std::function<HWND(int)>& control) {
  RECT frame{};
  GetWindowRect(window, &frame);
  EXPECT_EQ(frame.left, suggested.left);
  EXPECT_EQ(frame.top, suggested.top);
  RECT client{};
  GetClientRect(window, &client);
  EXPECT_EQ(client.right, At(client96.cx, dpi));
  EXPECT_EQ(client.bottom, At(client96.cy, dpi));
  for (const layout::ControlRow& c : rows) {
    HWND w = control(c.id);
    ASSERT_NE(w, nullptr) << c.id;
    const RECT r = RectInParent(w);
    EXPECT_EQ(r.left, At(c.x, dpi)) << c.id;
    EXPECT_EQ(r.top, At(c.y, dpi)) << c.id;
    EXPECT_EQ(r.right - r.left, At(c.w, dpi)) << c.id;
    EXPECT_EQ(r.bottom - r.top, At(c.h, dpi)) << c.id;
  }
}

void ExpectFont(HWND control, const layout::FontRow& expected, int dpi) {
  LOGFONTA font{};
  ASSERT_TRUE(GetObjectA(reinterpret_cast<HFONT>(SendMessageA(control, WM_GETFONT, 0, 0)),
                         sizeof font, &font));
  EXPECT_STREQ(font.lfFaceName, expected.face);
  EXPECT_EQ(font.lfHeight, -MulDiv(expected.points, dpi, 72)) << expected.face;
  EXPECT_EQ(font.lfWeight, expected.weight) << expected.face;
  EXPECT_EQ(font.lfCharSet, expected.charset) << expected.face;
}

SIZE IconSizeOf(HIMAGELIST images) {
  int cx = 0, cy = 0;
  ImageList_GetIconSize(images, &cx, &cy);
  return {cx, cy};
}

// A visible top-level window with a title, so that the window list has a row.
struct RowWindow {
  explicit RowWindow(const wchar_t* title)
      : hwnd(CreateWindowExW(0, L"Static", title, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100,
                             nullptr, nullptr, GetModuleHandleW(nullptr), nullptr)) {}
  ~RowWindow() { DestroyWindow(hwnd); }
  RowWindow(const RowWindow&) = delete;
  RowWindow& operator=(const RowWindow&) = delete;
  HWND hwnd;
};

TEST(DpiChange, WindowsAreLaidOutFromTheirTablesAtEachNewDpi) {
  Picture::RegisterClassOnce();
  const RowWindow rowWindows[] = {RowWindow(L"A row"), RowWindow(L"Another row")};
  App app;
  OptionsWindow& options = app.Options();
  AboutWindow& about = app.About();
  ASSERT_TRUE(options.Create(nullptr, nullptr));
  ASSERT_TRUE(about.Create(nullptr, nullptr));
  HWND list = options.Control(kWindowList);
  options.WindowList().Rebuild();
  const int rows = static_cast<int>(SendMessageW(list, LB_GETCOUNT, 0, 0));
  ASSERT_GE(rows, 2);  // rows after the first keep their own heights
  const auto aboutControl = [&](int id) { return GetDlgItem(about.Hwnd(), id); };

  const auto expectFonts = [&](int dpi) {
    ExpectFont(options.Control(kHideButton), layout::kOptionsFont, dpi);
    ExpectFont(options.Control(kHideKeyField), layout::kOptionsFont, dpi);
    ExpectFont(list, layout::kOptionsFont, dpi);
    ExpectFont(options.Control(kHideListEdit), layout::kHideListFont, dpi);
    ExpectFont(aboutControl(kAboutOkButton), layout::kAboutFont, dpi);
    ExpectFont(aboutControl(kAboutLink), layout::kAboutLinkFont, dpi);
    ExpectFont(aboutControl(kAboutVersion), layout::kAboutVersionFont, dpi);
    ExpectFont(aboutControl(kAboutCopyright), layout::kAboutNoticeFont, dpi);
  };
  {
    SCOPED_TRACE("as created, at the system DPI");
    expectFonts(win::SystemDpi());
  }

  for (int dpi : {144, 96}) {
    SCOPED_TRACE("at " + std::to_string(dpi) + " DPI");
    const RECT optionsRect = ChangeDpi(options.Hwnd(), dpi);
    const RECT aboutRect = ChangeDpi(about.Hwnd(), dpi);
    EXPECT_EQ(options.Dpi(), dpi);
    EXPECT_EQ(about.Dpi(), dpi);

    ExpectLaidOutAt(options.Hwnd(), dpi, optionsRect, layout::kOptionsClient,
                    layout::kOptionsControls, [&](int id) { return options.Control(id); });
    ExpectLaidOutAt(about.Hwnd(), dpi, aboutRect, layout::kAboutClient, layout::kAboutControls,
                    aboutControl);
    expectFonts(dpi);

    // The list's rows and icons, and the program's pictures drawn in it: 24 x 24 at 144 DPI.
    for (int i = 0; i < rows; ++i)
      EXPECT_EQ(SendMessageW(list, LB_GETITEMHEIGHT, i, 0), At(layout::kRowHeight, dpi)) << i;
    const SIZE icon{At(16, dpi), At(16, dpi)};
    EXPECT_EQ(IconSizeOf(options.WindowList().RowImages()).cx, icon.cx);
    EXPECT_EQ(IconSizeOf(options.WindowList().RowImages()).cy, icon.cy);
    EXPECT_EQ(IconSizeOf(options.TrayIcon().Images()).cx, icon.cx);
    EXPECT_EQ(ImageList_GetImageCount(options.TrayIcon().Images()), 3);
  }
}

// An opaque icon of one colour and size.
class SolidIcon {
 public:
  SolidIcon(COLORREF colour, int size) {
    HDC screen = GetDC(nullptr);
    HBITMAP picture = CreateCompatibleBitmap(screen, size, size);
    HDC dc = CreateCompatibleDC(screen);
    HGDIOBJ before = SelectObject(dc, picture);
    HBRUSH brush = CreateSolidBrush(colour);
    const RECT all{0, 0, size, size};
    FillRect(dc, &all, brush);
    DeleteObject(brush);
    SelectObject(dc, before);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    const std::string opaque(static_cast<std::size_t>(size * size / 8), '\0');
    HBITMAP mask = CreateBitmap(size, size, 1, 1, opaque.data());
    ICONINFO info{TRUE, 0, 0, mask, picture};
    icon_ = CreateIconIndirect(&info);
    DeleteObject(mask);
    DeleteObject(picture);
  }
  ~SolidIcon() { DestroyIcon(icon_); }
  SolidIcon(const SolidIcon&) = delete;
  SolidIcon& operator=(const SolidIcon&) = delete;
  HICON Get() const { return icon_; }

 private:
  HICON icon_ = nullptr;
};

// The colour in the middle of each of the rows' images.
std::vector<COLORREF> ImageColours(HIMAGELIST images) {
  const SIZE size = IconSizeOf(images);
  std::vector<COLORREF> colours;
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP canvas = CreateCompatibleBitmap(screen, size.cx, size.cy);
  HGDIOBJ before = SelectObject(dc, canvas);
  for (int i = 0; i < ImageList_GetImageCount(images); ++i) {
    HICON icon = ImageList_GetIcon(images, i, ILD_NORMAL);
    const RECT all{0, 0, size.cx, size.cy};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    DrawIconEx(dc, 0, 0, icon, 0, 0, 0, nullptr, DI_NORMAL);
    colours.push_back(GetPixel(dc, size.cx / 2, size.cy / 2));
    DestroyIcon(icon);
  }
  SelectObject(dc, before);
  DeleteObject(canvas);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
  return colours;
}

bool Has(const std::vector<COLORREF>& colours, COLORREF colour) {
  return std::find(colours.begin(), colours.end(), colour) != colours.end();
}

// A window with a red 16 x 16 small icon and a green 32 x 32 large one. At 96 DPI its row shows
// the small icon; at 144 DPI the rows' icons are made again at 24 x 24, its row's from the large
// icon scaled down, never from the small one stretched up.
TEST(DpiChange, RowIconsAreMadeAgainAtTheNewSizeNeverStretchedUp) {
  constexpr COLORREF kRed = RGB(255, 0, 0);
  constexpr COLORREF kGreen = RGB(0, 255, 0);
  const SolidIcon small(kRed, 16), large(kGreen, 32);
  const RowWindow target(L"A window with two icons");
  ASSERT_NE(target.hwnd, nullptr);
  SendMessageW(target.hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small.Get()));
  SendMessageW(target.hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(large.Get()));

  App app;
  OptionsWindow& options = app.Options();
  ASSERT_TRUE(options.Create(nullptr, nullptr));
  ChangeDpi(options.Hwnd(), 96);
  options.WindowList().Rebuild();
  HIMAGELIST rows = options.WindowList().RowImages();
  const int count = ImageList_GetImageCount(rows);
  ASSERT_GE(count, 1);
  EXPECT_TRUE(Has(ImageColours(rows), kRed));
  EXPECT_FALSE(Has(ImageColours(rows), kGreen));

  ChangeDpi(options.Hwnd(), 144);
  EXPECT_EQ(IconSizeOf(rows).cx, 24);
  EXPECT_EQ(ImageList_GetImageCount(rows), count);  // every row has its image again
  EXPECT_TRUE(Has(ImageColours(rows), kGreen));
  EXPECT_FALSE(Has(ImageColours(rows), kRed));

  ChangeDpi(options.Hwnd(), 96);
  EXPECT_EQ(IconSizeOf(rows).cx, 16);
  EXPECT_EQ(ImageList_GetImageCount(rows), count);
  EXPECT_TRUE(Has(ImageColours(rows), kRed));
}

}  // namespace
}  // namespace velmora
