/*
 * Implements Surface. Create builds a memory DC, a 32-bit DIB section, selects the bitmap into the
 * DC and opens a GDI+ graphics on it. Any failed step leaves an empty surface. Release undoes this
 * in reverse order, and Pixel reads the DIB memory directly after flushing both APIs.
 */
#include "skin/Surface.h"

#include <utility>

Surface& Surface::operator=(Surface&& other) noexcept {
    if (this != &other) {
        // The handles this surface holds are freed before the others' arrive; the other's pointer
        // and size are zeroed.
        Release();
        dc_ = std::move(other.dc_);
        bitmap_ = std::move(other.bitmap_);
        selected_ = std::move(other.selected_);
        graphics_ = std::move(other.graphics_);
        bits_ = std::exchange(other.bits_, nullptr);
        width_ = std::exchange(other.width_, 0);
        height_ = std::exchange(other.height_, 0);
    }
    return *this;
}

Surface Surface::Create(int width, int height) {
    Surface s;
    if (width <= 0 || height <= 0) return s;

    s.dc_.reset(CreateCompatibleDC(nullptr));
    if (!s.dc_) return s;

    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;  // positive: bottom-up rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    {
        WindowDc screen(nullptr);
        s.bitmap_.reset(CreateDIBSection(screen.get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    }
    // A bitmap without its bits pointer is treated as a failure, since Pixel and bits() read that
    // memory.
    if (!s.bitmap_ || !bits) {
        s.Release();
        return s;
    }
    // The bitmap must be in the DC before the graphics is made on it, so GDI+ draws into the DIB's
    // pixels.
    s.selected_ = SelectedObject(s.dc_.get(), s.bitmap_.get());
    if (!s.selected_.valid() ||
        gdip::GdipCreateFromHDC(s.dc_.get(), s.graphics_.put()) != Gdiplus::Ok) {
        s.Release();
        return s;
    }
    s.bits_ = static_cast<std::uint32_t*>(bits);
    s.width_ = width;
    s.height_ = height;
    return s;
}

void Surface::Release() noexcept {
    // The graphics goes while the bitmap is still selected, and the bitmap is deselected before
    // the DC or bitmap is deleted.
    graphics_.reset();
    selected_.reset();
    dc_.reset();
    bitmap_.reset();
    bits_ = nullptr;
    width_ = 0;
    height_ = 0;
}

void Surface::Flush() const {
    if (graphics_) gdip::GdipFlush(graphics_.get(), Gdiplus::FlushIntentionSync);
    GdiFlush();
}

ArgbColour Surface::Pixel(int x, int y) const {
    // Rows are stored bottom-up: with height 10, y 0 reads memory row 9.
    if (!bits_ || x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
    Flush();
    // BGRA in memory is 0xAARRGGBB as a little-endian 32-bit value.
    return bits_[static_cast<std::size_t>(height_ - 1 - y) * static_cast<std::size_t>(width_) + x];
}
