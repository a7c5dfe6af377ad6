// A picture control: draws a bitmap from its top-left corner at its natural size (scaled
// with the system DPI), neither stretched to the control nor centred.
#pragma once

#include <windows.h>

namespace velmora {

constexpr char kPictureClass[] = "VelmoraPicture";

class Picture {
 public:
  static void RegisterClassOnce();
  // The control shows `bitmap` (not owned).
  static void Set(HWND control, HBITMAP bitmap);
};

// The banner, decoded from the program's JPEG resource with the system's imaging codecs.
// Decoded once and kept for the run; null when decoding fails.
HBITMAP LoadBanner();

}  // namespace velmora
