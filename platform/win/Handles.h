// RAII owners for the Win32 and COM handles the window layer holds; copying is deleted, moving hands over.
#pragma once
#include <windows.h>
#include <commctrl.h>
#include <unknwn.h>

#include <utility>

namespace platform::win {

// One owner template: Traits::Invalid() is the empty value, Traits::Close(h) releases it.
template <typename Traits>
class UniqueHandle {
 public:
  using Handle = typename Traits::Handle;
  UniqueHandle() = default;
  explicit UniqueHandle(Handle h) : h_(h) {}
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;
  // The new owner takes the handle and leaves the source empty, so the source's destructor closes
  // nothing.
  UniqueHandle(UniqueHandle&& o) noexcept : h_(o.Release()) {}
  // The handle held now is closed, and the other's is taken over.
  UniqueHandle& operator=(UniqueHandle&& o) noexcept {
    if (this != &o) Reset(o.Release());
    return *this;
  }
  ~UniqueHandle() { Reset(); }

  Handle Get() const { return h_; }
  explicit operator bool() const { return h_ != Traits::Invalid(); }
  // This hands the handle to the caller unclosed and leaves this owner empty.
  Handle Release() { return std::exchange(h_, Traits::Invalid()); }
  // The held handle is closed only when it is not the empty value. Calling Reset with no argument
  // just empties the owner.
  void Reset(Handle h = Traits::Invalid()) {
    if (h_ != Traits::Invalid()) Traits::Close(h_);
    h_ = h;
  }

 private:
  Handle h_ = Traits::Invalid();
};

// The empty value is null, so any non-null handle counts as owned and is closed.
struct KernelHandleTraits {
  using Handle = HANDLE;
  static Handle Invalid() { return nullptr; }
  static void Close(Handle h) { ::CloseHandle(h); }
};
// A single traits template serves fonts, bitmaps and brushes, all freed with DeleteObject.
template <typename T>
struct GdiObjectTraits {
  using Handle = T;
  static Handle Invalid() { return nullptr; }
  static void Close(Handle h) { ::DeleteObject(h); }
};
struct IconTraits {
  using Handle = HICON;
  static Handle Invalid() { return nullptr; }
  static void Close(Handle h) { ::DestroyIcon(h); }
};
struct ImageListTraits {
  using Handle = HIMAGELIST;
  static Handle Invalid() { return nullptr; }
  static void Close(Handle h) { ::ImageList_Destroy(h); }
};
struct MenuTraits {
  using Handle = HMENU;
  static Handle Invalid() { return nullptr; }
  static void Close(Handle h) { ::DestroyMenu(h); }
};
struct ModuleTraits {
  using Handle = HMODULE;
  static Handle Invalid() { return nullptr; }
  static void Close(Handle h) { ::FreeLibrary(h); }
};

struct RegistryKeyTraits {
  using Handle = HKEY;
  static Handle Invalid() { return nullptr; }
  static void Close(Handle h) { ::RegCloseKey(h); }
};

using KernelHandle = UniqueHandle<KernelHandleTraits>;
using FontHandle = UniqueHandle<GdiObjectTraits<HFONT>>;
using BitmapHandle = UniqueHandle<GdiObjectTraits<HBITMAP>>;
using BrushHandle = UniqueHandle<GdiObjectTraits<HBRUSH>>;
using IconHandle = UniqueHandle<IconTraits>;
using ImageListHandle = UniqueHandle<ImageListTraits>;
using MenuHandle = UniqueHandle<MenuTraits>;
using ModuleHandle = UniqueHandle<ModuleTraits>;
using RegistryKeyHandle = UniqueHandle<RegistryKeyTraits>;

// A COM interface pointer that releases what it holds.
template <typename T>
class ComPtr {
 public:
  ComPtr() = default;
  // A copy adds a reference, so the copy and the original each hold one.
  ComPtr(const ComPtr& o) : p_(o.p_) {
    if (p_) p_->AddRef();
  }
  ComPtr(ComPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  // The parameter is a copy or a move. After the swap it holds the old pointer and releases it
  // when it goes out of scope, which also covers self-assignment.
  ComPtr& operator=(ComPtr o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }
  ~ComPtr() { Reset(); }

  T* Get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  void Reset() {
    // The member is cleared before Release runs.
    if (p_) std::exchange(p_, nullptr)->Release();
  }
  // For functions that hand out a new reference through an out parameter.
  T** Put() {
    Reset();
    return &p_;
  }
  void** PutVoid() { return reinterpret_cast<void**>(Put()); }
  template <typename U>
  ComPtr<U> As() const {
    ComPtr<U> r;
    if (p_) p_->QueryInterface(__uuidof(U), r.PutVoid());
    return r;
  }

 private:
  T* p_ = nullptr;
};

// Runs a callable when the scope ends (restores state on every exit path).
template <typename F>
class ScopeExit {
 public:
  explicit ScopeExit(F f) : f_(std::move(f)) {}
  ScopeExit(const ScopeExit&) = delete;
  ScopeExit& operator=(const ScopeExit&) = delete;
  // The callable runs on every exit path; ShowModal uses this to clear its modal flag on each
  // return.
  ~ScopeExit() { f_(); }

 private:
  F f_;
};

}  // namespace platform::win
