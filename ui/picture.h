// A picture control: draws a bitmap from its top-left corner at its natural size (scaled
// with the DPI of its window), neither stretched to the control nor centred.
#pragma once

#include <windows.h>

namespace velmora {

constexpr wchar_t kPictureClass[] = L"VelmoraPicture";

class Picture {
 public:
  // False, with the failure logged, when the class cannot be registered.
  static bool RegisterClassOnce();
  // The control shows `bitmap` (not owned), scaled from 96 DPI to dpi.
  static void Set(HWND control, HBITMAP bitmap, int dpi);
  // Its window has moved to another DPI.
  static void SetDpi(HWND control, int dpi);
};

// The banner, decoded from the program's JPEG resource with the system's imaging codecs.
// Decoded once and kept for the run; null when decoding fails.
HBITMAP LoadBanner();

}  // namespace velmora
