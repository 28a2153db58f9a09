// WinOwners — one typed owner for every kind of Windows resource the program holds.
//
// Each owner releases its resource with the one function that matches how it was obtained, so the classic
// mistakes cannot be written: a DC from CreateCompatibleDC is a UniqueHdc (DeleteDC), a DC from GetDC is a
// WindowDc (ReleaseDC with its window), a bitmap selected into a DC is put back by SelectedObject before
// either is deleted, a GDI+ bitmap is disposed and a GDI+ brush deleted. Owners are move-only; `get()`
// lends the raw value, `put()` hands the address of a cleared slot to a creating function, `release()`
// gives ownership away.
//
// The generic owner is UniqueResource (UniqueResource.h); kernel handles are in WinHandles.h, which this
// header includes, so one include brings every owner a window or drawing module needs.
#pragma once

#include <windows.h>
#include <objbase.h>
#include <mmsystem.h>
#include <gdiplus.h>

#include <utility>

#include "base/ScopeExit.h"
#include "base/WinHandles.h"

// ---- GDI --------------------------------------------------------------------------------------------------
// A DC we created (CreateCompatibleDC, CreateDCW). Never use this for GetDC: see WindowDc.
using UniqueHdc = UniqueNullable<HDC, DeleteDC>;

template <typename T>
using UniqueGdiObject = UniqueNullable<T, DeleteObject>;
using UniqueBitmap = UniqueGdiObject<HBITMAP>;
using UniqueBrush = UniqueGdiObject<HBRUSH>;
using UniquePen = UniqueGdiObject<HPEN>;
using UniqueFont = UniqueGdiObject<HFONT>;
using UniqueRegion = UniqueGdiObject<HRGN>;
using UniqueIcon = UniqueNullable<HICON, DestroyIcon>;

// A DC lent by a window (GetDC), given back with ReleaseDC on the same window. A null window means the
// screen.
class WindowDc {
public:
    WindowDc() noexcept = default;
    explicit WindowDc(HWND window) noexcept : window_(window), dc_(GetDC(window)) {}
    ~WindowDc() { reset(); }
    WindowDc(WindowDc&& other) noexcept
        : window_(std::exchange(other.window_, nullptr)), dc_(std::exchange(other.dc_, nullptr)) {}
    WindowDc& operator=(WindowDc&& other) noexcept {
        if (this != &other) {
            reset();
            window_ = std::exchange(other.window_, nullptr);
            dc_ = std::exchange(other.dc_, nullptr);
        }
        return *this;
    }
    WindowDc(const WindowDc&) = delete;
    WindowDc& operator=(const WindowDc&) = delete;

    [[nodiscard]] HDC get() const noexcept { return dc_; }
    [[nodiscard]] HWND window() const noexcept { return window_; }
    explicit operator bool() const noexcept { return dc_ != nullptr; }
    void reset() noexcept {
        if (dc_) ReleaseDC(window_, dc_);
        dc_ = nullptr;
        window_ = nullptr;
    }

private:
    HWND window_ = nullptr;
    HDC dc_ = nullptr;
};

// BeginPaint ... EndPaint for one WM_PAINT.
class PaintDc {
public:
    explicit PaintDc(HWND window) noexcept : window_(window) { dc_ = BeginPaint(window, &paint_); }
    ~PaintDc() {
        if (dc_) EndPaint(window_, &paint_);
    }
    PaintDc(const PaintDc&) = delete;
    PaintDc& operator=(const PaintDc&) = delete;

    [[nodiscard]] HDC get() const noexcept { return dc_; }
    [[nodiscard]] const PAINTSTRUCT& paint() const noexcept { return paint_; }

private:
    HWND window_;
    PAINTSTRUCT paint_{};
    HDC dc_ = nullptr;
};

// An object selected into a DC; the object that was selected before is put back on destruction, so the
// selected object (and then the DC) can be deleted safely afterwards. Declare it AFTER the owners of the
// DC and of the object, so that it is destroyed first.
class SelectedObject {
public:
    SelectedObject() noexcept = default;
    SelectedObject(HDC dc, HGDIOBJ object) noexcept : dc_(dc), previous_(dc ? SelectObject(dc, object) : nullptr) {
        if (previous_ == nullptr || previous_ == HGDI_ERROR) dc_ = nullptr, previous_ = nullptr;
    }
    ~SelectedObject() { reset(); }
    SelectedObject(SelectedObject&& other) noexcept
        : dc_(std::exchange(other.dc_, nullptr)), previous_(std::exchange(other.previous_, nullptr)) {}
    SelectedObject& operator=(SelectedObject&& other) noexcept {
        if (this != &other) {
            reset();
            dc_ = std::exchange(other.dc_, nullptr);
            previous_ = std::exchange(other.previous_, nullptr);
        }
        return *this;
    }
    SelectedObject(const SelectedObject&) = delete;
    SelectedObject& operator=(const SelectedObject&) = delete;

    [[nodiscard]] bool valid() const noexcept { return dc_ != nullptr; }
    [[nodiscard]] HGDIOBJ previous() const noexcept { return previous_; }
    void reset() noexcept {
        if (dc_) SelectObject(dc_, previous_);
        dc_ = nullptr;
        previous_ = nullptr;
    }

private:
    HDC dc_ = nullptr;
    HGDIOBJ previous_ = nullptr;
};

// ---- GDI+ (flat API) ----------------------------------------------------------------------------------------
namespace gdip = Gdiplus::DllExports;

using UniqueGpGraphics = UniqueNullable<Gdiplus::GpGraphics*, gdip::GdipDeleteGraphics>;
// Bitmaps and other images are disposed, whatever their concrete type.
template <typename T>
using UniqueGpImageOf = UniqueNullable<T*, gdip::GdipDisposeImage>;
using UniqueGpImage = UniqueGpImageOf<Gdiplus::GpImage>;
using UniqueGpBitmap = UniqueGpImageOf<Gdiplus::GpBitmap>;
// Brushes of every kind are deleted with GdipDeleteBrush; the pointer keeps its creating type so that it
// can be handed to the creating function directly (GpSolidFill**, GpLineGradient**).
template <typename T>
using UniqueGpBrushOf = UniqueNullable<T*, gdip::GdipDeleteBrush>;
using UniqueGpBrush = UniqueGpBrushOf<Gdiplus::GpBrush>;
using UniqueGpSolidFill = UniqueGpBrushOf<Gdiplus::GpSolidFill>;
using UniqueGpLineGradient = UniqueGpBrushOf<Gdiplus::GpLineGradient>;
using UniqueGpPen = UniqueNullable<Gdiplus::GpPen*, gdip::GdipDeletePen>;
using UniqueGpFont = UniqueNullable<Gdiplus::GpFont*, gdip::GdipDeleteFont>;
using UniqueGpFontFamily = UniqueNullable<Gdiplus::GpFontFamily*, gdip::GdipDeleteFontFamily>;
using UniqueGpStringFormat = UniqueNullable<Gdiplus::GpStringFormat*, gdip::GdipDeleteStringFormat>;
using UniqueGpPath = UniqueNullable<Gdiplus::GpPath*, gdip::GdipDeletePath>;
using UniqueGpImageAttributes = UniqueNullable<Gdiplus::GpImageAttributes*, gdip::GdipDisposeImageAttributes>;
using UniqueGpRegion = UniqueNullable<Gdiplus::GpRegion*, gdip::GdipDeleteRegion>;
using UniqueGpMatrix = UniqueNullable<Gdiplus::GpMatrix*, gdip::GdipDeleteMatrix>;

// ---- timers -----------------------------------------------------------------------------------------------
// A window timer (SetTimer on a window with an id), killed on destruction. The id is the caller's.
class WindowTimer {
public:
    WindowTimer() noexcept = default;
    WindowTimer(HWND window, UINT_PTR id, UINT intervalMs) noexcept
        : window_(window), id_(SetTimer(window, id, intervalMs, nullptr)) {}
    ~WindowTimer() { reset(); }
    WindowTimer(WindowTimer&& other) noexcept
        : window_(std::exchange(other.window_, nullptr)), id_(std::exchange(other.id_, 0)) {}
    WindowTimer& operator=(WindowTimer&& other) noexcept {
        if (this != &other) {
            reset();
            window_ = std::exchange(other.window_, nullptr);
            id_ = std::exchange(other.id_, 0);
        }
        return *this;
    }
    WindowTimer(const WindowTimer&) = delete;
    WindowTimer& operator=(const WindowTimer&) = delete;

    [[nodiscard]] bool valid() const noexcept { return id_ != 0; }
    [[nodiscard]] UINT_PTR id() const noexcept { return id_; }
    void reset() noexcept {
        if (id_ != 0) KillTimer(window_, id_);
        window_ = nullptr;
        id_ = 0;
    }

private:
    HWND window_ = nullptr;
    UINT_PTR id_ = 0;
};

// A multimedia timer (timeSetEvent); its id 0 means failure.
struct MultimediaTimerTraits {
    using Type = UINT;
    static constexpr Type Invalid() noexcept { return 0; }
    static void Close(Type id) noexcept { timeKillEvent(id); }
};
using UniqueMultimediaTimer = UniqueResource<MultimediaTimerTraits>;

// ---- COM --------------------------------------------------------------------------------------------------
// An interface pointer holding one reference.
template <typename T>
class ComPtr {
public:
    ComPtr() noexcept = default;
    ComPtr(std::nullptr_t) noexcept {}
    // Adopts a reference the caller already owns (as returned by a creating function).
    static ComPtr Adopt(T* raw) noexcept {
        ComPtr p;
        p.ptr_ = raw;
        return p;
    }
    ComPtr(const ComPtr& other) noexcept : ptr_(other.ptr_) {
        if (ptr_) ptr_->AddRef();
    }
    ComPtr(ComPtr&& other) noexcept : ptr_(std::exchange(other.ptr_, nullptr)) {}
    ComPtr& operator=(ComPtr other) noexcept {
        std::swap(ptr_, other.ptr_);
        return *this;
    }
    ~ComPtr() { reset(); }

    [[nodiscard]] T* get() const noexcept { return ptr_; }
    T* operator->() const noexcept { return ptr_; }
    explicit operator bool() const noexcept { return ptr_ != nullptr; }
    void reset() noexcept {
        if (T* p = std::exchange(ptr_, nullptr)) p->Release();
    }
    [[nodiscard]] T** put() noexcept {
        reset();
        return &ptr_;
    }
    // For functions taking void** (QueryInterface, CoCreateInstance).
    [[nodiscard]] void** putVoid() noexcept { return reinterpret_cast<void**>(put()); }

private:
    T* ptr_ = nullptr;
};

// COM initialised on the calling thread for the life of this object (COM is set up around each use).
class ComInit {
public:
    ComInit() noexcept : result_(CoInitialize(nullptr)) {}
    ~ComInit() {
        if (SUCCEEDED(result_)) CoUninitialize();
    }
    ComInit(const ComInit&) = delete;
    ComInit& operator=(const ComInit&) = delete;
    [[nodiscard]] bool ok() const noexcept { return SUCCEEDED(result_); }

private:
    HRESULT result_;
};
