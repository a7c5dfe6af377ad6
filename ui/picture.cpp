/*
 * Paints one bitmap in the top-left corner of a small child control, stretched for the DPI of its
 * window, and decodes the banner picture from the program's resources. The window class has to be
 * registered before a control of it is created. Each control keeps its bitmap handle and DPI in
 * its window user data; setting either one invalidates the control, and the next WM_PAINT draws
 * from that state. The bitmap is only borrowed by the control, while the banner is decoded once
 * and kept by its loader.
 */
#include "ui/picture.h"

#include <objbase.h>
#include <shlwapi.h>
#include <wincodec.h>

#include <memory>

#include "platform/win32/handles.h"
#include "platform/win32/log.h"
#include "platform/win32/win.h"
#include "resources/resource_ids.h"

namespace velmora {

namespace {

struct PictureState {
  // Not owned: the control never deletes it, so it must stay valid for as long as the control may
  // paint it.
  HBITMAP bitmap = nullptr;
  int dpi = 96;  // the DPI of the window the picture is in
};

// The control's state, held by the window from WM_NCCREATE to WM_NCDESTROY.
PictureState* StateOf(HWND hwnd) {
  return reinterpret_cast<PictureState*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

LRESULT CALLBACK PictureProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  PictureState* state = StateOf(hwnd);
  switch (message) {
    case WM_NCCREATE: {
      // The window holds the state; WM_NCDESTROY takes it back into an owner that frees it.
      auto made = std::make_unique<PictureState>();
      // Messages sent before this one find a null state, which is why the painting and the setters
      // test for it.
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(made.release()));
      break;
    }
    case WM_NCDESTROY: {
      const std::unique_ptr<PictureState> owned(state);
      // Cleared so that a message or setter coming later sees null and not the freed state.
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
      break;
    }
    case WM_NCHITTEST:
      return HTTRANSPARENT;  // the window beneath handles the mouse
    // Reports the background as erased, because WM_PAINT fills the whole client area itself;
    // erasing here as well would flicker.
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT: {
      const win::PaintDc paint(hwnd);
      HDC dc = paint.Dc();
      const RECT client = win::HwndClientRect(hwnd);
      FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
      if (state && state->bitmap) {
        BITMAP info{};
        GetObjectW(state->bitmap, sizeof info, &info);
        const win::UniqueDc source(CreateCompatibleDC(dc));
        const win::SelectObjectGuard selected(source.get(), state->bitmap);
        SetStretchBltMode(dc, HALFTONE);
        // HALFTONE stretching needs the brush origin set again after the mode is chosen, or the
        // brush may be misaligned.
        SetBrushOrgEx(dc, 0, 0, nullptr);
        StretchBlt(dc, 0, 0, win::Scale(info.bmWidth, state->dpi),
                   win::Scale(info.bmHeight, state->dpi), source.get(), 0, 0, info.bmWidth,
                   info.bmHeight, SRCCOPY);
      }
      return 0;
    }
    default:
      break;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

// Needs COM initialized on the calling thread. Any step that fails gives null; on success the
// caller owns the bitmap.
HBITMAP DecodeJpeg(const void* bytes, DWORD size) {
  using win::ComPtr;
  ComPtr<IWICImagingFactory> factory;
  if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                              IID_IWICImagingFactory, factory.PutVoid())))
    return nullptr;
  ComPtr<IStream> stream;
  *stream.Put() = SHCreateMemStream(static_cast<const BYTE*>(bytes), size);
  if (!stream) return nullptr;
  ComPtr<IWICBitmapDecoder> decoder;
  if (FAILED(factory->CreateDecoderFromStream(stream.Get(), nullptr,
                                              WICDecodeMetadataCacheOnDemand, decoder.Put())))
    return nullptr;
  ComPtr<IWICBitmapFrameDecode> frame;
  if (FAILED(decoder->GetFrame(0, frame.Put()))) return nullptr;
  // Whatever pixel format the frame has, it is converted to the 32-bit layout of the DIB section
  // below, so the pixels can be copied straight into it.
  ComPtr<IWICFormatConverter> converter;
  if (FAILED(factory->CreateFormatConverter(converter.Put()))) return nullptr;
  if (FAILED(converter->Initialize(frame.Get(), GUID_WICPixelFormat32bppBGR,
                                   WICBitmapDitherTypeNone, nullptr, 0.0,
                                   WICBitmapPaletteTypeCustom)))
    return nullptr;
  UINT width = 0, height = 0;
  converter->GetSize(&width, &height);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = static_cast<LONG>(width);
  // A negative height makes the DIB top-down, matching the row order CopyPixels writes; a positive
  // one would show the picture upside down.
  info.bmiHeader.biHeight = -static_cast<LONG>(height);
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  win::UniqueBitmap bitmap(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  if (!bitmap) return nullptr;
  // Four bytes a pixel keep each row DWORD-aligned without padding: a width of 300 gives a stride
  // of 1200 bytes.
  if (FAILED(converter->CopyPixels(nullptr, width * 4, width * height * 4,
                                   static_cast<BYTE*>(bits))))
    return nullptr;
  return bitmap.release();
}

}  // namespace

bool Picture::RegisterClassOnce() {
  WNDCLASSW wc{};
  // A class already registered counts as success, so repeated calls do no harm.
  if (GetClassInfoW(GetModuleHandleW(nullptr), kPictureClass, &wc)) return true;
  wc.lpfnWndProc = PictureProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  wc.lpszClassName = kPictureClass;
  if (RegisterClassW(&wc)) return true;
  win::LogFailure("RegisterClass of the picture control");
  return false;
}

// The control must be of this class, since its user data is read as a PictureState. A null bitmap
// leaves just the background.
void Picture::Set(HWND control, HBITMAP bitmap, int dpi) {
  PictureState* state = StateOf(control);
  if (!state) return;
  state->bitmap = bitmap;
  state->dpi = dpi;
  InvalidateRect(control, nullptr, TRUE);
}

void Picture::SetDpi(HWND control, int dpi) {
  PictureState* state = StateOf(control);
  if (!state) return;
  state->dpi = dpi;
  InvalidateRect(control, nullptr, TRUE);
}

HBITMAP LoadBanner() {
  // Decoded on the first call only; a failure is kept too, so later calls return null without
  // another try. Callers share this handle and must not delete it.
  static const win::UniqueBitmap banner([]() -> HBITMAP {
    HMODULE module = GetModuleHandleW(nullptr);
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(kIdBanner), MAKEINTRESOURCEW(10));
    if (!found) return nullptr;
    HGLOBAL loaded = LoadResource(module, found);
    const void* bytes = loaded ? LockResource(loaded) : nullptr;
    if (!bytes) return nullptr;
    // The user-interface thread is in its apartment already; this joins it where it is not.
    const win::ComApartment com(COINIT_APARTMENTTHREADED);
    // The result is a plain GDI bitmap, so it stays usable after the apartment object above is
    // gone.
    HBITMAP decoded = DecodeJpeg(bytes, SizeofResource(module, found));
    if (!decoded) win::LogFailure("decoding the banner picture");
    return decoded;
  }());
  return banner.get();
}

}  // namespace velmora
