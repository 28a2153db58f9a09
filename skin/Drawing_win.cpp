#include "skin/Drawing.h"

#include "skin/Toolkit.h"

#include <algorithm>
#include <cmath>
#include <span>

using Gdiplus::GpGraphics;
using Gdiplus::GpImage;

namespace {

UniqueGpImageAttributes MirroredEdges() {
    UniqueGpImageAttributes attributes;
    if (gdip::GdipCreateImageAttributes(attributes.put()) == Gdiplus::Ok)
        gdip::GdipSetImageAttributesWrapMode(attributes.get(), Gdiplus::WrapModeTileFlipXY, 0, FALSE);
    return attributes;
}

// Draws `from` of the image into `to`. A stretched draw is made in two steps: stretched into a scratch
// bitmap of the destination's size at the origin, then copied unscaled into place. GDI+ maps each
// destination pixel back into the source through an inverted float matrix, and away from the origin the
// first row or column can land a hair outside the source, which some implementations (Wine's) then leave
// transparent: a see-through line along the edge of every stretched picture. At the origin the mapping is
// exact. Pass attributes with mirrored edges for stretched draws, so nothing beyond the source is blended in.
void DrawPiece(GpGraphics* graphics, GpImage* image, Gdiplus::GpImageAttributes* attributes, UiRect to, UiRect from) {
    if (to.width <= 0 || to.height <= 0 || from.width <= 0 || from.height <= 0) return;
    const bool stretched = to.width != from.width || to.height != from.height;
    UniqueGpBitmap canvas;
    UniqueGpGraphics canvasGraphics;
    if (stretched &&
        gdip::GdipCreateBitmapFromScan0(to.width, to.height, 0, PixelFormat32bppARGB, nullptr, canvas.put()) ==
            Gdiplus::Ok &&
        gdip::GdipGetImageGraphicsContext(canvas.get(), canvasGraphics.put()) == Gdiplus::Ok) {
        Gdiplus::InterpolationMode mode = Gdiplus::InterpolationModeDefault;
        gdip::GdipGetInterpolationMode(graphics, &mode);
        gdip::GdipSetInterpolationMode(canvasGraphics.get(), mode);
        gdip::GdipGraphicsClear(canvasGraphics.get(), 0);
        gdip::GdipDrawImageRectRectI(canvasGraphics.get(), image, 0, 0, to.width, to.height, from.x, from.y,
                                     from.width, from.height, Gdiplus::UnitPixel, attributes, nullptr, nullptr);
        canvasGraphics.reset();
        gdip::GdipDrawImageRectRectI(graphics, canvas.get(), to.x, to.y, to.width, to.height, 0, 0, to.width,
                                     to.height, Gdiplus::UnitPixel, nullptr, nullptr, nullptr);
        return;
    }
    gdip::GdipDrawImageRectRectI(graphics, image, to.x, to.y, to.width, to.height, from.x, from.y, from.width,
                                 from.height, Gdiplus::UnitPixel, attributes, nullptr, nullptr);
}

// One slice of a nine-grid. A slice drawn at its own size is copied as it is. A stretched one is cut out
// first: filtering samples a little beyond the slice, and from the whole picture that would pull in the
// neighbouring slice (a corner's colour smeared along an edge) or, at the picture's border, transparent
// nothing. Cut out and drawn with mirrored edges, the slice only ever samples itself.
void DrawSlice(GpGraphics* graphics, GpImage* image, Gdiplus::GpImageAttributes* mirrored, UiRect to, UiRect from) {
    if (to.width <= 0 || to.height <= 0 || from.width <= 0 || from.height <= 0) return;
    if (to.width == from.width && to.height == from.height) {
        DrawPiece(graphics, image, nullptr, to, from);
        return;
    }
    UniqueGpBitmap slice;
    Gdiplus::ImageType type = Gdiplus::ImageTypeUnknown;
    if (gdip::GdipGetImageType(image, &type) == Gdiplus::Ok && type == Gdiplus::ImageTypeBitmap &&
        gdip::GdipCloneBitmapAreaI(from.x, from.y, from.width, from.height, PixelFormat32bppARGB,
                                   static_cast<Gdiplus::GpBitmap*>(image), slice.put()) == Gdiplus::Ok) {
        DrawPiece(graphics, slice.get(), mirrored, to, {0, 0, from.width, from.height});
        return;
    }
    DrawPiece(graphics, image, mirrored, to, from);  // not a bitmap (a metafile): draw it as it comes
}

// A 32-bit top-down DIB on its own memory DC: the scratch rows of the software blend.
struct ScratchDib {
    UniqueHdc dc;
    UniqueBitmap bitmap;
    SelectedObject selected;
    std::uint32_t* bits = nullptr;

    ScratchDib(int width, int height) {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* memory = nullptr;
        dc.reset(CreateCompatibleDC(nullptr));
        bitmap.reset(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &memory, nullptr, 0));
        if (dc && bitmap && memory) {
            selected = SelectedObject(dc.get(), bitmap.get());
            if (selected.valid()) bits = static_cast<std::uint32_t*>(memory);
        }
    }
};

bool SoftwareAlphaBlend(HDC targetDc, UiRect target, HDC sourceDc, UiRect source, std::uint8_t constantAlpha,
                        bool sourceHasAlpha) {
    ScratchDib below(target.width, target.height);
    ScratchDib above(target.width, target.height);
    if (!below.bits || !above.bits) return false;
    if (!BitBlt(below.dc.get(), 0, 0, target.width, target.height, targetDc, target.x, target.y, SRCCOPY))
        return false;
    bool copied;
    if (source.width == target.width && source.height == target.height) {
        copied = BitBlt(above.dc.get(), 0, 0, target.width, target.height, sourceDc, source.x, source.y, SRCCOPY);
    } else {
        SetStretchBltMode(above.dc.get(), COLORONCOLOR);
        copied = StretchBlt(above.dc.get(), 0, 0, target.width, target.height, sourceDc, source.x, source.y,
                            source.width, source.height, SRCCOPY);
    }
    if (!copied) return false;
    GdiFlush();
    const std::size_t count = static_cast<std::size_t>(target.width) * static_cast<std::size_t>(target.height);
    BlendRow(std::span(below.bits, count), std::span<const std::uint32_t>(above.bits, count), constantAlpha,
             sourceHasAlpha);
    return BitBlt(targetDc, target.x, target.y, target.width, target.height, below.dc.get(), 0, 0, SRCCOPY);
}

}  // namespace

UiSize ImageSize(GpImage* image) {
    UINT width = 0;
    UINT height = 0;
    if (!image || gdip::GdipGetImageWidth(image, &width) != Gdiplus::Ok ||
        gdip::GdipGetImageHeight(image, &height) != Gdiplus::Ok)
        return {};
    return {static_cast<int>(width), static_cast<int>(height)};
}

void DrawImageTransparent(GpGraphics* graphics, GpImage* image, std::optional<UiRect> destination,
                          std::optional<UiRect> source, int transparency) {
    if (!graphics || !image) return;
    transparency = std::clamp(transparency, 0, 100);
    if (transparency == 100) return;
    const UiSize size = ImageSize(image);
    const UiRect from = source.value_or(UiRect{0, 0, size.width, size.height});
    const UiRect to = destination.value_or(UiRect{0, 0, size.width, size.height});
    UniqueGpImageAttributes attributes = MirroredEdges();
    if (transparency > 0 && attributes) {
        Gdiplus::ColorMatrix matrix{};
        for (int i = 0; i < 5; ++i) matrix.m[i][i] = 1.0f;
        matrix.m[3][3] = static_cast<float>(100 - transparency) / 100.0f;
        gdip::GdipSetImageAttributesColorMatrix(attributes.get(), Gdiplus::ColorAdjustTypeDefault, TRUE, &matrix,
                                                nullptr, Gdiplus::ColorMatrixFlagsDefault);
    }
    DrawPiece(graphics, image, attributes.get(), to, from);
}

void DrawNineGrid(GpGraphics* graphics, GpImage* image, UiRect to, UiMargins m) {
    if (!graphics || !image) return;
    const UiSize size = ImageSize(image);
    const int iw = size.width, ih = size.height;
    const int x = to.x, y = to.y, w = to.width, h = to.height;
    const int l = m.left, t = m.top, r = m.right, b = m.bottom;
    UniqueGpImageAttributes attributes = MirroredEdges();
    auto piece = [&](UiRect dst, UiRect src) { DrawSlice(graphics, image, attributes.get(), dst, src); };
    if (iw < l + r || ih < t + b) {
        // A picture smaller than its own margins has no middle to stretch (its slices would have negative
        // sizes): the whole picture is stretched instead.
        piece(to, {0, 0, iw, ih});
        return;
    }
    // corners, unscaled
    piece({x, y, l, t}, {0, 0, l, t});
    piece({x + w - r, y, r, t}, {iw - r, 0, r, t});
    piece({x, y + h - b, l, b}, {0, ih - b, l, b});
    piece({x + w - r, y + h - b, r, b}, {iw - r, ih - b, r, b});
    // edges, stretched along their length
    piece({x + l, y, w - l - r, t}, {l, 0, iw - l - r, t});
    piece({x + l, y + h - b, w - l - r, b}, {l, ih - b, iw - l - r, b});
    piece({x, y + t, l, h - t - b}, {0, t, l, ih - t - b});
    piece({x + w - r, y + t, r, h - t - b}, {iw - r, t, r, ih - t - b});
    // centre, stretched both ways
    piece({x + l, y + t, w - l - r, h - t - b}, {l, t, iw - l - r, ih - t - b});
}

void DrawIconImage(GpGraphics* graphics, HICON icon, int x, int y, std::optional<int> width,
                   std::optional<int> height) {
    if (!graphics || !icon) return;
    UniqueGpBitmap bitmap;
    if (gdip::GdipCreateBitmapFromHICON(icon, bitmap.put()) != Gdiplus::Ok) return;
    const UiSize size = ImageSize(bitmap.get());
    const int w = width.value_or(size.width), h = height.value_or(size.height);
    if (w <= 0 || h <= 0) return;
    gdip::GdipDrawImageRectI(graphics, bitmap.get(), x, y, w, h);
}

void FillArgbRect(GpGraphics* graphics, ArgbColour colour, int x, int y, int width, int height) {
    if (!graphics || width <= 0 || height <= 0) return;
    UniqueGpSolidFill brush;
    if (gdip::GdipCreateSolidFill(colour, brush.put()) != Gdiplus::Ok) return;
    gdip::GdipFillRectangleI(graphics, brush.get(), x, y, width, height);
}

void DrawRect(GpGraphics* graphics, ArgbColour colour, int x, int y, int width, int height) {
    if (!graphics) return;
    UniqueGpPen pen;
    if (gdip::GdipCreatePen1(colour, 1.0f, Gdiplus::UnitWorld, pen.put()) != Gdiplus::Ok) return;
    gdip::GdipDrawRectangleI(graphics, pen.get(), x, y, width, height);
}

UniqueGpPath RoundRectPath(int x, int y, int width, int height, float radius) {
    UniqueGpPath path;
    if (gdip::GdipCreatePath(Gdiplus::FillModeAlternate, path.put()) != Gdiplus::Ok) return path;
    int d = radius > 0 ? static_cast<int>(std::trunc(2.0f * radius)) : 0;
    // Arcs larger than the rectangle would cross each other; a zero box would make no arc at all.
    d = std::min({d, width, height});
    if (d <= 0) {
        gdip::GdipAddPathRectangleI(path.get(), x, y, width, height);
        return path;
    }
    gdip::GdipAddPathArcI(path.get(), x, y, d, d, 180.0f, 90.0f);
    gdip::GdipAddPathArcI(path.get(), x + width - d, y, d, d, 270.0f, 90.0f);
    gdip::GdipAddPathArcI(path.get(), x + width - d, y + height - d, d, d, 0.0f, 90.0f);
    gdip::GdipAddPathArcI(path.get(), x, y + height - d, d, d, 90.0f, 90.0f);
    gdip::GdipClosePathFigure(path.get());
    return path;
}

void DrawRoundRect(GpGraphics* graphics, ArgbColour colour, int x, int y, int width, int height, float radius) {
    if (!graphics) return;
    UniqueGpPath path = RoundRectPath(x, y, width, height, radius);
    UniqueGpPen pen;
    if (!path || gdip::GdipCreatePen1(colour, 1.0f, Gdiplus::UnitWorld, pen.put()) != Gdiplus::Ok) return;
    gdip::GdipDrawPath(graphics, pen.get(), path.get());
}

void EdgeFade(GpImage* image, GpGraphics* graphics, ArgbColour colour) {
    if (!graphics || !image) return;
    const UiSize size = ImageSize(image);
    const ArgbColour clear = colour & 0x00FFFFFFu;
    const ArgbColour opaque = clear | 0xFF000000u;
    auto band = [&](Gdiplus::Rect rect, Gdiplus::LinearGradientMode direction) {
        if (rect.Width <= 0 || rect.Height <= 0) return;
        // Mirrored wrapping: with plain tiling GDI+ paints the band's first row or column in the far colour.
        UniqueGpLineGradient brush;
        if (gdip::GdipCreateLineBrushFromRectI(&rect, clear, opaque, direction, Gdiplus::WrapModeTileFlipXY,
                                               brush.put()) != Gdiplus::Ok)
            return;
        gdip::GdipFillRectangleI(graphics, brush.get(), rect.X, rect.Y, rect.Width, rect.Height);
    };
    const int across = std::min(kEdgeFadeWidth, size.width);
    const int down = std::min(kEdgeFadeWidth, size.height);
    band(Gdiplus::Rect(size.width - across, 0, across, size.height), Gdiplus::LinearGradientModeHorizontal);
    band(Gdiplus::Rect(0, size.height - down, size.width, down), Gdiplus::LinearGradientModeVertical);
}

ArgbColour RepresentativeColour(GpImage* image) {
    if (!image) return 0;
    UniqueGpBitmap pixel;
    UniqueGpGraphics graphics;
    if (gdip::GdipCreateBitmapFromScan0(1, 1, 0, PixelFormat32bppARGB, nullptr, pixel.put()) != Gdiplus::Ok ||
        gdip::GdipGetImageGraphicsContext(pixel.get(), graphics.put()) != Gdiplus::Ok)
        return 0;
    gdip::GdipSetInterpolationMode(graphics.get(), Gdiplus::InterpolationModeNearestNeighbor);
    gdip::GdipSetCompositingMode(graphics.get(), Gdiplus::CompositingModeSourceCopy);
    gdip::GdipDrawImageRectI(graphics.get(), image, 0, 0, 1, 1);
    graphics.reset();
    Gdiplus::ARGB colour = 0;
    gdip::GdipBitmapGetPixel(pixel.get(), 0, 0, &colour);
    return colour;
}

bool AlphaBlendDc(HDC targetDc, UiRect target, HDC sourceDc, UiRect source, std::uint8_t constantAlpha,
                  bool sourceHasAlpha) {
    if (!targetDc || !sourceDc || target.width <= 0 || target.height <= 0 || source.width <= 0 ||
        source.height <= 0)
        return false;
    // Never call through a routine that was not found: blend in software instead.
    if (AlphaBlendFunction blend = AlphaBlendRoutine()) {
        BLENDFUNCTION function{AC_SRC_OVER, 0, constantAlpha, static_cast<BYTE>(sourceHasAlpha ? AC_SRC_ALPHA : 0)};
        return blend(targetDc, target.x, target.y, target.width, target.height, sourceDc, source.x, source.y,
                     source.width, source.height, function);
    }
    return SoftwareAlphaBlend(targetDc, target, sourceDc, source, constantAlpha, sourceHasAlpha);
}
