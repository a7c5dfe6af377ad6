// Reusable drawing objects: an icon that owns its handle, and a bitmap with its own memory
// DC, so that code drawing many small images makes no GDI object per image.
#pragma once

#include <windows.h>

namespace velmora {

// Owns the icon handle it holds: taking a new one destroys the one held before.
class IconObject {
 public:
  IconObject() = default;
  ~IconObject() { Assign(nullptr); }
  IconObject(const IconObject&) = delete;
  IconObject& operator=(const IconObject&) = delete;

  void Assign(HICON icon) {
    if (icon == icon_) return;
    if (icon_) DestroyIcon(icon_);
    icon_ = icon;
  }
  HICON Handle() const { return icon_; }

 private:
  HICON icon_ = nullptr;
};

// A screen-compatible bitmap selected into a memory DC of its own for its whole life.
class BitmapObject {
 public:
  BitmapObject() = default;
  ~BitmapObject() { Release(); }
  BitmapObject(const BitmapObject&) = delete;
  BitmapObject& operator=(const BitmapObject&) = delete;

  // Gives the bitmap this size; an unchanged size keeps the bitmap. False if the system
  // refused the DC or the bitmap.
  bool SetSize(int width, int height) {
    if (bitmap_ && width == width_ && height == height_) return true;
    HDC screen = GetDC(nullptr);
    if (!dc_) dc_ = CreateCompatibleDC(screen);
    HBITMAP bitmap = dc_ ? CreateCompatibleBitmap(screen, width, height) : nullptr;
    ReleaseDC(nullptr, screen);
    if (!bitmap) return false;
    HGDIOBJ previous = SelectObject(dc_, bitmap);
    if (bitmap_) {
      DeleteObject(bitmap_);
    } else {
      original_ = previous;
    }
    bitmap_ = bitmap;
    width_ = width;
    height_ = height;
    return true;
  }
  // The DC to draw into the bitmap with; valid after a successful SetSize.
  HDC Canvas() const { return dc_; }

 private:
  void Release() {
    if (dc_ && original_) SelectObject(dc_, original_);
    if (bitmap_) DeleteObject(bitmap_);
    if (dc_) DeleteDC(dc_);
    dc_ = nullptr;
    bitmap_ = nullptr;
    original_ = nullptr;
  }

  HDC dc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ original_ = nullptr;
  int width_ = 0;
  int height_ = 0;
};

}  // namespace velmora
