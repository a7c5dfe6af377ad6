// The window list's long-lived drawing objects: ScratchIcon, an icon that owns the handle it
// holds (a new one destroys the one before), and ScratchBitmap, a bitmap with a memory DC of
// its own, so that drawing many small images makes no GDI object per image.
#pragma once

#include <windows.h>

#include <optional>

#include "platform/win32/handles.h"

namespace velmora {

using ScratchIcon = win::UniqueIcon;

class ScratchBitmap {
 public:
  // Gives the bitmap this size; an unchanged size keeps the bitmap. False if the system
  // refused the DC or the bitmap.
  bool SetSize(int width, int height) {
    if (bitmap_ && width == width_ && height == height_) return true;
    win::UniqueBitmap bitmap;
    {
      const win::WindowDc screen(nullptr);
      if (!dc_) dc_.reset(CreateCompatibleDC(screen.Dc()));
      if (dc_) bitmap.reset(CreateCompatibleBitmap(screen.Dc(), width, height));
    }
    if (!bitmap) return false;
    // The DC's own bitmap goes back in before the old one of ours is deleted.
    selected_.reset();
    selected_.emplace(dc_.get(), bitmap.get());
    bitmap_ = std::move(bitmap);
    width_ = width;
    height_ = height;
    return true;
  }
  // The DC to draw into the bitmap with; valid after a successful SetSize.
  HDC Canvas() const { return dc_.get(); }

 private:
  // Destroyed in reverse: the selection is undone, then the bitmap and the DC go.
  win::UniqueDc dc_;
  win::UniqueBitmap bitmap_;
  std::optional<win::SelectObjectGuard> selected_;
  int width_ = 0;
  int height_ = 0;
};

}  // namespace velmora
