// Owners of the system's handles, one type per kind: each closes its handle once, when it
// goes, and can be moved but not copied. No class of the program closes a handle by hand.
#pragma once

#include <windows.h>
// after windows.h, which they need
#include <commctrl.h>
#include <objbase.h>
#include <unknwn.h>

#include <memory>
#include <type_traits>
#include <utility>

namespace velmora::win {

template <class Handle, class Close>
using UniqueOf = std::unique_ptr<std::remove_pointer_t<Handle>, Close>;

// Calls Close on the handle it is given.
template <auto Close>
struct Closer {
  template <class Handle>
  void operator()(Handle h) const {
    Close(h);
  }
};

using UniqueWindow = UniqueOf<HWND, Closer<&DestroyWindow>>;
using UniqueHook = UniqueOf<HHOOK, Closer<&UnhookWindowsHookEx>>;
using UniqueFont = UniqueOf<HFONT, Closer<&DeleteObject>>;
using UniqueBitmap = UniqueOf<HBITMAP, Closer<&DeleteObject>>;
using UniqueMenu = UniqueOf<HMENU, Closer<&DestroyMenu>>;
using UniqueImageList = UniqueOf<HIMAGELIST, Closer<&ImageList_Destroy>>;
using UniqueIcon = UniqueOf<HICON, Closer<&DestroyIcon>>;
using UniqueHandle = UniqueOf<HANDLE, Closer<&CloseHandle>>;
using UniqueKey = UniqueOf<HKEY, Closer<&RegCloseKey>>;
using UniqueDc = UniqueOf<HDC, Closer<&DeleteDC>>;  // a memory DC of CreateCompatibleDC

// Memory the system hands out with LocalAlloc (CommandLineToArgvW's list, FormatMessage's
// buffer), given back with LocalFree.
struct LocalFreer {
  void operator()(void* p) const { LocalFree(p); }
};
template <class T>
using UniqueLocal = std::unique_ptr<T, LocalFreer>;

// Memory a COM method hands out (a string it returns), given back with CoTaskMemFree.
struct CoTaskMemFreer {
  void operator()(void* p) const { CoTaskMemFree(p); }
};
template <class T>
using UniqueCoTaskMem = std::unique_ptr<T, CoTaskMemFreer>;

// File functions report failure as INVALID_HANDLE_VALUE, which owns nothing.
inline UniqueHandle OwnFile(HANDLE h) {
  return UniqueHandle(h == INVALID_HANDLE_VALUE ? nullptr : h);
}

// BeginPaint and EndPaint, paired.
class PaintDc {
 public:
  explicit PaintDc(HWND hwnd) : hwnd_(hwnd), dc_(BeginPaint(hwnd, &paint_)) {}
  ~PaintDc() { EndPaint(hwnd_, &paint_); }
  PaintDc(const PaintDc&) = delete;
  PaintDc& operator=(const PaintDc&) = delete;
  HDC Dc() const { return dc_; }
  const RECT& Area() const { return paint_.rcPaint; }

 private:
  HWND hwnd_;
  PAINTSTRUCT paint_{};
  HDC dc_;
};

// GetDC and ReleaseDC, paired: a window's DC, or the screen's for a null window. Dc() is null
// when the system gave none.
class WindowDc {
 public:
  explicit WindowDc(HWND hwnd) : hwnd_(hwnd), dc_(GetDC(hwnd)) {}
  ~WindowDc() {
    if (dc_) ReleaseDC(hwnd_, dc_);
  }
  WindowDc(const WindowDc&) = delete;
  WindowDc& operator=(const WindowDc&) = delete;
  HDC Dc() const { return dc_; }

 private:
  HWND hwnd_;
  HDC dc_;
};

// COM for the calling thread, for as long as this lives.
class ComApartment {
 public:
  explicit ComApartment(DWORD model) : result_(CoInitializeEx(nullptr, model)) {}
  ~ComApartment() {
    if (SUCCEEDED(result_)) CoUninitialize();
  }
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;
  bool Joined() const { return SUCCEEDED(result_); }
  HRESULT Result() const { return result_; }

 private:
  HRESULT result_;
};

// An object selected into a DC, with the DC's previous object put back when it goes.
class SelectObjectGuard {
 public:
  SelectObjectGuard(HDC dc, HGDIOBJ object) : dc_(dc), previous_(SelectObject(dc, object)) {}
  ~SelectObjectGuard() {
    if (dc_ && previous_) SelectObject(dc_, previous_);
  }
  SelectObjectGuard(SelectObjectGuard&& other) noexcept
      : dc_(std::exchange(other.dc_, nullptr)), previous_(std::exchange(other.previous_, nullptr)) {}
  SelectObjectGuard& operator=(SelectObjectGuard&&) = delete;
  SelectObjectGuard(const SelectObjectGuard&) = delete;

 private:
  HDC dc_;
  HGDIOBJ previous_;
};

// A COM interface pointer, released once.
template <class T>
class ComPtr {
 public:
  ComPtr() = default;
  ~ComPtr() { Reset(); }
  ComPtr(ComPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  ComPtr& operator=(ComPtr&& other) noexcept {
    if (this != &other) {
      Reset();
      p_ = std::exchange(other.p_, nullptr);
    }
    return *this;
  }
  ComPtr(const ComPtr&) = delete;
  ComPtr& operator=(const ComPtr&) = delete;

  T* Get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  // For the functions that hand one out.
  T** Put() {
    Reset();
    return &p_;
  }
  void** PutVoid() { return reinterpret_cast<void**>(Put()); }
  void Reset() {
    if (p_) std::exchange(p_, nullptr)->Release();
  }

 private:
  T* p_ = nullptr;
};

}  // namespace velmora::win
