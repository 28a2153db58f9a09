// Surface — an off-screen 32-bit drawing layer: a DIB section selected into a memory DC, with a GDI+
// graphics on that DC, so the same pixels can be drawn with GDI (BitBlt, AlphaBlend, UpdateLayeredWindow)
// and with GDI+.
//
// Windows keep two of them (the finished picture and the frame without controls, from which a control
// restores what lies behind it); controls and effects make temporary ones. A surface is move-only and
// releases everything it owns in the one safe order: graphics, the bitmap deselected, then DC and bitmap.
// An empty surface (failed creation or zero size) has null handles and draws nothing.
#pragma once

#include "skin/Colour.h"
#include "base/WinOwners.h"

#include <cstdint>
#include <utility>

class Surface {
public:
    Surface() = default;
    Surface(Surface&& other) noexcept { *this = std::move(other); }
    Surface& operator=(Surface&& other) noexcept;
    ~Surface() { Release(); }

    // A new surface of that size; empty when the size is not positive or a step fails.
    static Surface Create(int width, int height);
    void Release() noexcept;

    [[nodiscard]] bool valid() const noexcept { return graphics_.valid(); }
    [[nodiscard]] HDC dc() const noexcept { return dc_.get(); }
    [[nodiscard]] Gdiplus::GpGraphics* graphics() const noexcept { return graphics_.get(); }
    [[nodiscard]] HBITMAP bitmap() const noexcept { return bitmap_.get(); }
    [[nodiscard]] int width() const noexcept { return width_; }
    [[nodiscard]] int height() const noexcept { return height_; }

    // The pixel at (x, y), y counted from the top, as 0xAARRGGBB; 0 outside the surface. Pending GDI and
    // GDI+ drawing is flushed first.
    [[nodiscard]] ArgbColour Pixel(int x, int y) const;
    // Direct access to the rows (bottom-up, as a positive-height DIB stores them); call Flush first.
    [[nodiscard]] std::uint32_t* bits() const noexcept { return bits_; }
    void Flush() const;

private:
    UniqueHdc dc_;
    UniqueBitmap bitmap_;
    SelectedObject selected_;   // after dc_ and bitmap_: put back before either is deleted
    UniqueGpGraphics graphics_;  // last: deleted first
    std::uint32_t* bits_ = nullptr;
    int width_ = 0;
    int height_ = 0;
};

// The operations under their established names.
inline Surface CreateSurface(int width, int height) { return Surface::Create(width, height); }
inline void ReleaseSurface(Surface& surface) { surface.Release(); }
