#include "skin/TextResources.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <string>

namespace {

using Gdiplus::GpGraphics;

// The graphics' text rendering hint set for one drawing and put back afterwards.
class TextHintScope {
public:
    TextHintScope(GpGraphics* graphics, int hint) : graphics_(graphics) {
        if (gdip::GdipGetTextRenderingHint(graphics_, &previous_) == Gdiplus::Ok)
            gdip::GdipSetTextRenderingHint(graphics_, static_cast<Gdiplus::TextRenderingHint>(hint));
        else
            graphics_ = nullptr;
    }
    ~TextHintScope() {
        if (graphics_) gdip::GdipSetTextRenderingHint(graphics_, previous_);
    }
    TextHintScope(const TextHintScope&) = delete;
    TextHintScope& operator=(const TextHintScope&) = delete;

private:
    GpGraphics* graphics_;
    Gdiplus::TextRenderingHint previous_{};
};

Gdiplus::StringAlignment Alignment(std::uint32_t style, std::uint32_t nearBit, std::uint32_t centreBit,
                                   std::uint32_t farBit) {
    if (style & nearBit) return Gdiplus::StringAlignmentNear;
    if (style & centreBit) return Gdiplus::StringAlignmentCenter;
    if (style & farBit) return Gdiplus::StringAlignmentFar;
    return Gdiplus::StringAlignmentNear;
}

int GdiplusFontStyle(std::uint32_t style) {
    int result = 0;
    if (style & FontStyle::kBold) result |= Gdiplus::FontStyleBold;
    if (style & FontStyle::kItalic) result |= Gdiplus::FontStyleItalic;
    if (style & FontStyle::kStrikeOut) result |= Gdiplus::FontStyleStrikeout;
    if (style & FontStyle::kUnderline) result |= Gdiplus::FontStyleUnderline;
    return result;
}

UniqueGpFontFamily FindFamily(const std::wstring& face) {
    UniqueGpFontFamily family;
    if (!face.empty()) gdip::GdipCreateFontFamilyFromName(face.c_str(), nullptr, family.put());
    return family;
}

int TextLength(std::wstring_view text) { return static_cast<int>(std::min<std::size_t>(text.size(), INT_MAX)); }

// The glow's blur: the rendered text reduced to a third of its size by averaging every block of source
// pixels that falls on one small pixel (in premultiplied terms, so transparent pixels add no colour).
// Scaling through DrawImage instead depends on the GDI+ at hand: a reduction that only samples a few
// points per block (as Wine's does) skips thin strokes and leaves a blotchy, aliased halo.
UniqueGpBitmap ReduceToThird(Gdiplus::GpBitmap* full, int width, int height, int smallWidth, int smallHeight) {
    UniqueGpBitmap small;
    if (gdip::GdipCreateBitmapFromScan0(smallWidth, smallHeight, 0, PixelFormat32bppARGB, nullptr, small.put()) !=
        Gdiplus::Ok)
        return small;
    Gdiplus::GpRect fullRect(0, 0, width, height), smallRect(0, 0, smallWidth, smallHeight);
    Gdiplus::BitmapData in{}, out{};
    if (gdip::GdipBitmapLockBits(full, &fullRect, Gdiplus::ImageLockModeRead, PixelFormat32bppARGB, &in) !=
        Gdiplus::Ok) {
        small.reset();
        return small;
    }
    if (gdip::GdipBitmapLockBits(small.get(), &smallRect, Gdiplus::ImageLockModeWrite, PixelFormat32bppARGB, &out) !=
        Gdiplus::Ok) {
        gdip::GdipBitmapUnlockBits(full, &in);
        small.reset();
        return small;
    }
    auto row = [](const Gdiplus::BitmapData& data, int y) {
        return reinterpret_cast<std::uint32_t*>(static_cast<BYTE*>(data.Scan0) + static_cast<std::ptrdiff_t>(y) * data.Stride);
    };
    for (int sy = 0; sy < smallHeight; ++sy) {
        const int y0 = sy * height / smallHeight, y1 = std::max(y0 + 1, (sy + 1) * height / smallHeight);
        std::uint32_t* target = row(out, sy);
        for (int sx = 0; sx < smallWidth; ++sx) {
            const int x0 = sx * width / smallWidth, x1 = std::max(x0 + 1, (sx + 1) * width / smallWidth);
            std::uint64_t alpha = 0, red = 0, green = 0, blue = 0;
            for (int y = y0; y < y1; ++y) {
                const std::uint32_t* source = row(in, y);
                for (int x = x0; x < x1; ++x) {
                    const std::uint32_t p = source[x], a = p >> 24;
                    alpha += a;
                    red += a * ((p >> 16) & 0xFF);
                    green += a * ((p >> 8) & 0xFF);
                    blue += a * (p & 0xFF);
                }
            }
            const std::uint64_t count = static_cast<std::uint64_t>(y1 - y0) * static_cast<std::uint64_t>(x1 - x0);
            std::uint32_t pixel = 0;
            if (alpha > 0) {
                pixel = static_cast<std::uint32_t>((alpha + count / 2) / count) << 24 |
                        static_cast<std::uint32_t>((red + alpha / 2) / alpha) << 16 |
                        static_cast<std::uint32_t>((green + alpha / 2) / alpha) << 8 |
                        static_cast<std::uint32_t>((blue + alpha / 2) / alpha);
            }
            target[sx] = pixel;
        }
    }
    gdip::GdipBitmapUnlockBits(small.get(), &out);
    gdip::GdipBitmapUnlockBits(full, &in);
    return small;
}

// Renders the text in the second colour, blurs it by a round trip through a third of its size and
// draws the result under where the text goes.
void DrawGlow(GpGraphics* graphics, const TextResources& r, std::wstring_view text, const UiRect& box) {
    UniqueGpBitmap full;
    UniqueGpGraphics fullGraphics;
    if (gdip::GdipCreateBitmapFromScan0(box.width, box.height, 0, PixelFormat32bppARGB, nullptr, full.put()) !=
            Gdiplus::Ok ||
        gdip::GdipGetImageGraphicsContext(full.get(), fullGraphics.put()) != Gdiplus::Ok)
        return;
    gdip::GdipGraphicsClear(fullGraphics.get(), 0);
    gdip::GdipSetTextRenderingHint(fullGraphics.get(), static_cast<Gdiplus::TextRenderingHint>(TextRenderingHint()));
    Gdiplus::RectF layout(0, 0, static_cast<float>(box.width), static_cast<float>(box.height));
    gdip::GdipDrawString(fullGraphics.get(), text.data(), TextLength(text), r.font.get(), &layout, r.format.get(),
                         r.shadowBrush.get());
    fullGraphics.reset();

    const int smallWidth = std::max(1, box.width / 3);
    const int smallHeight = std::max(1, box.height / 3);
    UniqueGpBitmap small = ReduceToThird(full.get(), box.width, box.height, smallWidth, smallHeight);
    if (!small) return;

    // Stretch back with a smooth filter whatever the target's own mode, and mirror the edge pixels instead
    // of fading them towards transparent, so the halo does not thin out at the box's borders.
    Gdiplus::InterpolationMode previousMode{};
    gdip::GdipGetInterpolationMode(graphics, &previousMode);
    gdip::GdipSetInterpolationMode(graphics, Gdiplus::InterpolationModeHighQualityBicubic);
    UniqueGpImageAttributes attributes;
    if (gdip::GdipCreateImageAttributes(attributes.put()) == Gdiplus::Ok)
        gdip::GdipSetImageAttributesWrapMode(attributes.get(), Gdiplus::WrapModeTileFlipXY, 0, FALSE);
    gdip::GdipDrawImageRectRectI(graphics, small.get(), box.x, box.y, box.width, box.height, 0, 0, smallWidth,
                                 smallHeight, Gdiplus::UnitPixel, attributes.get(), nullptr, nullptr);
    gdip::GdipSetInterpolationMode(graphics, previousMode);
}

}  // namespace

TextResources MakeTextResources(const FontSpec& requested, bool noWrap, bool typographic) {
    TextResources r;
    r.spec = requested.size == 0 ? DefaultFontSpec() : requested;
    const FontSpec& spec = r.spec;

    if (typographic) {
        // The generic typographic format is GDI+'s own shared object: changing its flags would change them
        // for everyone and deleting it would free what we do not own. Work on a copy.
        Gdiplus::GpStringFormat* generic = nullptr;
        if (gdip::GdipStringFormatGetGenericTypographic(&generic) == Gdiplus::Ok && generic)
            gdip::GdipCloneStringFormat(generic, r.format.put());
    } else {
        gdip::GdipCreateStringFormat(0, LANG_NEUTRAL, r.format.put());
    }
    if (r.format) {
        INT flags = Gdiplus::StringFormatFlagsMeasureTrailingSpaces | Gdiplus::StringFormatFlagsNoFontFallback;
        if (noWrap) flags |= Gdiplus::StringFormatFlagsNoWrap;
        if (spec.style & FontStyle::kVertical) flags |= Gdiplus::StringFormatFlagsDirectionVertical;
        gdip::GdipSetStringFormatFlags(r.format.get(), flags);
        gdip::GdipSetStringFormatAlign(
            r.format.get(), Alignment(spec.style, FontStyle::kAlignNear, FontStyle::kAlignCentre, FontStyle::kAlignFar));
        gdip::GdipSetStringFormatLineAlign(
            r.format.get(), Alignment(spec.style, FontStyle::kLineNear, FontStyle::kLineCentre, FontStyle::kLineFar));
    }

    // A face that is not installed would leave the text invisible; the default face is the one the whole
    // program is designed around, so it stands in.
    UniqueGpFontFamily family = FindFamily(spec.face);
    if (!family) family = FindFamily(WideFromText(DefaultFace()));
    if (family)
        gdip::GdipCreateFont(family.get(), static_cast<float>(spec.size), GdiplusFontStyle(spec.style),
                             Gdiplus::UnitWorld, r.font.put());

    gdip::GdipCreateSolidFill(spec.colour, r.textBrush.put());
    r.shadow = (spec.style & FontStyle::kShadow) != 0;
    if (r.shadow) gdip::GdipCreateSolidFill(spec.secondColour, r.shadowBrush.put());
    return r;
}

void ReleaseTextResources(TextResources& resources) {
    resources.shadowBrush.reset();
    resources.textBrush.reset();
    resources.font.reset();
    resources.format.reset();
    resources.shadow = false;
}

UiSize MeasureText(std::wstring_view text, const TextResources& resources, GpGraphics* graphics) {
    if (!resources.font || !resources.format) return {};
    WindowDc screen;
    UniqueGpGraphics screenGraphics;
    if (!graphics) {
        screen = WindowDc(nullptr);
        if (gdip::GdipCreateFromHDC(screen.get(), screenGraphics.put()) != Gdiplus::Ok) return {};
        graphics = screenGraphics.get();
    }
    TextHintScope hint(graphics, TextRenderingHint());
    Gdiplus::RectF layout(0, 0, 0, 0);
    Gdiplus::RectF bounds(0, 0, 0, 0);
    if (gdip::GdipMeasureString(graphics, text.data(), TextLength(text), resources.font.get(), &layout,
                                resources.format.get(), &bounds, nullptr, nullptr) != Gdiplus::Ok)
        return {};
    // Rounded up, not cut off: a box of the cut-off width is narrower than the text, and drawing the text
    // into it wraps the last character onto a line of its own.
    return {static_cast<int>(std::ceil(bounds.Width)), static_cast<int>(std::ceil(bounds.Height))};
}

void DrawSkinText(GpGraphics* graphics, const TextResources& resources, std::wstring_view text,
                  std::optional<UiRect> rect) {
    if (!graphics || !resources.valid() || text.empty()) return;
    UiRect box;
    if (rect) {
        box = *rect;
    } else {
        UiSize size = MeasureText(text, resources, graphics);
        box = {0, 0, size.width, size.height};
    }
    if (box.width <= 0 || box.height <= 0) return;

    TextHintScope hint(graphics, TextRenderingHint());
    if (resources.shadow && resources.shadowBrush) DrawGlow(graphics, resources, text, box);
    Gdiplus::RectF layout(static_cast<float>(box.x), static_cast<float>(box.y), static_cast<float>(box.width),
                          static_cast<float>(box.height));
    gdip::GdipDrawString(graphics, text.data(), TextLength(text), resources.font.get(), &layout,
                         resources.format.get(), resources.textBrush.get());
}
