#include "skin/Drawing.h"
#include "skin/Surface.h"
#include "skin/Toolkit.h"
#include "tests/skin/DrawTestSupport_win.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

class Drawing : public ::testing::Test {
protected:
    static void SetUpTestSuite() { StartToolkitForTests(); }
};

constexpr WinColour kWhite = 0xFFFFFF;

Surface WhiteSurface(int w, int h) {
    Surface s = Surface::Create(w, h);
    FillArgbRect(s.graphics(), 0xFFFFFFFF, 0, 0, w, h);
    return s;
}

// The bounding box of every pixel that is not white.
UiRect InkBounds(const Surface& s) {
    int left = s.width(), top = s.height(), right = -1, bottom = -1;
    for (int y = 0; y < s.height(); ++y)
        for (int x = 0; x < s.width(); ++x)
            if (Rgb(s, x, y) != kWhite) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    return right < 0 ? UiRect{} : UiRect{left, top, right - left + 1, bottom - top + 1};
}

}  // namespace

TEST_F(Drawing, SurfaceIsA32BitDibReadTopDown) {
    Surface s = Surface::Create(7, 5);
    ASSERT_TRUE(s.valid());
    DIBSECTION dib{};
    ASSERT_EQ(GetObjectW(s.bitmap(), sizeof dib, &dib), static_cast<int>(sizeof dib));
    EXPECT_EQ(dib.dsBm.bmBitsPixel, 32);
    EXPECT_EQ(dib.dsBmih.biWidth, 7);
    EXPECT_EQ(dib.dsBmih.biHeight, 5) << "bottom-up";
    EXPECT_EQ(GetCurrentObject(s.dc(), OBJ_BITMAP), s.bitmap());

    FillArgbRect(s.graphics(), 0xFF000000, 0, 0, 7, 5);
    FillArgbRect(s.graphics(), 0xFF112233, 0, 0, 7, 1);  // top row only
    EXPECT_EQ(Rgb(s, 3, 0), 0x112233u);
    EXPECT_EQ(Rgb(s, 3, 4), 0x000000u);
    // GDI sees the same pixels: GetPixel answers in Windows colour order.
    EXPECT_EQ(GetPixel(s.dc(), 3, 0), static_cast<COLORREF>(ColourFromArgb(0xFF112233)));

    Surface moved = std::move(s);
    EXPECT_FALSE(s.valid());
    EXPECT_EQ(s.Pixel(0, 0), 0u);
    EXPECT_EQ(Rgb(moved, 3, 0), 0x112233u);
    const HDC dc = moved.dc();
    const HBITMAP bitmap = moved.bitmap();
    ReleaseSurface(moved);
    EXPECT_FALSE(moved.valid());
    EXPECT_EQ(GetObjectType(dc), 0u) << "the memory DC was deleted";
    EXPECT_EQ(GetObjectType(bitmap), 0u) << "the bitmap was deselected and deleted";
    EXPECT_EQ(moved.dc(), nullptr);
    ReleaseSurface(moved);  // releasing an empty surface again is harmless

    for (auto [w, h] : {std::pair{0, 10}, {10, 0}, {-3, 4}}) {
        Surface empty = CreateSurface(w, h);
        EXPECT_FALSE(empty.valid()) << w << "x" << h;
        FillArgbRect(empty.graphics(), 0xFFFFFFFF, 0, 0, 1, 1);  // draws nothing, crashes nothing
    }
}

TEST_F(Drawing, NineGridCopiesCornersUnscaledAndStretchesTheRest) {
    // A 30 x 30 picture with 10-pixel margins. Corners are checkerboards of two colours each (any scaling
    // or filtering would smear them), the edges are plain colours, the centre is red on the left half and
    // green on the right half.
    auto picture = [](int x, int y) -> ArgbColour {
        const bool left = x < 10, right = x >= 20, top = y < 10, bottom = y >= 20;
        const bool odd = (x + y) % 2 != 0;
        if (top && left) return odd ? 0xFF0000AA : 0xFFAAAA00;
        if (top && right) return odd ? 0xFF00AA00 : 0xFFAA00AA;
        if (bottom && left) return odd ? 0xFFAA0000 : 0xFF00AAAA;
        if (bottom && right) return odd ? 0xFF202020 : 0xFFDDDDDD;
        if (top) return 0xFF336699;
        if (bottom) return 0xFF996633;
        if (left) return 0xFF669933;
        if (right) return 0xFF993366;
        return x < 15 ? 0xFFFF0000 : 0xFF00FF00;
    };
    UniqueGpBitmap image = MakeBitmap(30, 30, picture);
    ASSERT_TRUE(image);
    Surface s = WhiteSurface(220, 140);
    const UiRect to{5, 7, 200, 120};
    DrawNineGrid(s.graphics(), image.get(), to, {10, 10, 10, 10});

    // Corners: every pixel equals the source pixel at the same offset.
    struct Corner { int sx, sy, dx, dy; };
    for (Corner c : {Corner{0, 0, 5, 7}, {20, 0, 195, 7}, {0, 20, 5, 117}, {20, 20, 195, 117}})
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 10; ++x)
                ASSERT_EQ(Rgb(s, c.dx + x, c.dy + y), picture(c.sx + x, c.sy + y) & 0xFFFFFF)
                    << "corner from (" << c.sx << "," << c.sy << ") at +" << x << ",+" << y;

    // Edges keep their colour along their whole stretched length, without bleeding from the corners.
    for (int x = 15; x < 195; x += 7) {
        EXPECT_EQ(Rgb(s, x, 7), 0x336699u) << x;
        EXPECT_EQ(Rgb(s, x, 126), 0x996633u) << x;
    }
    for (int y = 17; y < 117; y += 7) {
        EXPECT_EQ(Rgb(s, 5, y), 0x669933u) << y;
        EXPECT_EQ(Rgb(s, 204, y), 0x993366u) << y;
    }
    // Centre: 10 source columns stretched to 180, so the red/green boundary moves from 5 columns in to
    // 90 columns in (x = 105).
    EXPECT_EQ(Rgb(s, 15, 60), 0xFF0000u) << "first centre column, no bleed from the left edge";
    EXPECT_EQ(Rgb(s, 60, 17), 0xFF0000u);
    EXPECT_EQ(Rgb(s, 60, 116), 0xFF0000u);
    EXPECT_EQ(Rgb(s, 150, 60), 0x00FF00u);
    EXPECT_EQ(Rgb(s, 194, 60), 0x00FF00u) << "last centre column, no bleed from the right edge";
    int boundary = -1;
    for (int x = 15; x < 195 && boundary < 0; ++x)
        if ((Rgb(s, x, 60) & 0x00FF00) > 0x008000) boundary = x;
    // (GDI+ implementations place the filtered transition up to half a source pixel apart: 9 pixels here.)
    EXPECT_NEAR(boundary, 105, 10);

    // Nothing outside the destination.
    EXPECT_EQ(InkBounds(s), to);
}

TEST_F(Drawing, StretchedPiecesCoverTheirWholeDestination) {
    // An opaque picture stretched by awkward factors leaves no transparent first or last row or column
    // anywhere (a sample point a hair outside the source must not turn into a see-through line).
    UniqueGpBitmap image = MakeBitmap(24, 24, [](int x, int y) { return MakeArgb(255, 4, std::uint8_t(150 + x + y), 251); });
    for (UiRect to : {UiRect{10, 10, 120, 40}, {3, 5, 61, 93}, {0, 0, 37, 29}, {1, 2, 130, 13}}) {
        Surface s = WhiteSurface(140, 110);
        DrawNineGrid(s.graphics(), image.get(), to, {6, 6, 6, 6});
        EXPECT_EQ(InkBounds(s), to);
        int holes = 0;
        for (int y = to.y; y < to.y + to.height; ++y)
            for (int x = to.x; x < to.x + to.width; ++x) holes += Rgb(s, x, y) == kWhite;
        EXPECT_EQ(holes, 0) << to.x << "," << to.y << " " << to.width << "x" << to.height;

        Surface plain = WhiteSurface(140, 110);
        DrawImageTransparent(plain.graphics(), image.get(), to);
        holes = 0;
        for (int y = to.y; y < to.y + to.height; ++y)
            for (int x = to.x; x < to.x + to.width; ++x) holes += Rgb(plain, x, y) == kWhite;
        EXPECT_EQ(holes, 0) << "whole picture stretched to " << to.width << "x" << to.height;
    }
}

TEST_F(Drawing, NineGridSkipsPiecesThatComeOutEmpty) {
    UniqueGpBitmap image = MakeBitmap(30, 30, [](int, int) { return 0xFF0000FFu; });
    Surface s = WhiteSurface(40, 40);
    // Narrower than the two side margins: the middle column would have a negative width (which GDI+ would
    // draw mirrored, outside the destination).
    DrawNineGrid(s.graphics(), image.get(), {10, 10, 15, 25}, {10, 10, 10, 10});
    const UiRect ink = InkBounds(s);
    EXPECT_GE(ink.x, 10);
    EXPECT_LE(ink.x + ink.width, 25 + 1);
    EXPECT_LE(ink.y + ink.height, 35);
}

TEST_F(Drawing, RoundRectOutlineGeometry) {
    Surface s = WhiteSurface(64, 44);
    DrawRoundRect(s.graphics(), 0xFF000000, 2, 3, 50, 30, 8);  // arcs in 16 x 16 boxes

    // Like DrawRectangle, the outline covers x..x+w and y..y+h.
    EXPECT_EQ(InkBounds(s), (UiRect{2, 3, 51, 31}));
    // Straight runs between the arcs, on all four sides, one pixel thick.
    for (int x = 2 + 8; x <= 2 + 50 - 8; ++x) {
        EXPECT_NE(Rgb(s, x, 3), kWhite) << "top " << x;
        EXPECT_NE(Rgb(s, x, 33), kWhite) << "bottom " << x;
        EXPECT_EQ(Rgb(s, x, 4), kWhite) << "inside top " << x;
    }
    for (int y = 3 + 8; y <= 3 + 30 - 8; ++y) {
        EXPECT_NE(Rgb(s, 2, y), kWhite) << "left " << y;
        EXPECT_NE(Rgb(s, 52, y), kWhite) << "right " << y;
        EXPECT_EQ(Rgb(s, 3, y), kWhite) << "inside left " << y;
    }
    // The corners are cut: the arc of radius 8 passes about 2.3 pixels in from each corner along the
    // diagonal, so the corner pixels and their diagonal neighbours stay empty.
    struct Pt { int x, y; };
    for (Pt corner : {Pt{2, 3}, {52, 3}, {2, 33}, {52, 33}}) {
        const int dx = corner.x == 2 ? 1 : -1, dy = corner.y == 3 ? 1 : -1;
        EXPECT_EQ(Rgb(s, corner.x, corner.y), kWhite) << corner.x << "," << corner.y;
        EXPECT_EQ(Rgb(s, corner.x + dx, corner.y + dy), kWhite) << corner.x << "," << corner.y;
        int arcInk = 0;  // the arc crosses the square 2..4 pixels in from the corner
        for (int i = 2; i <= 4; ++i)
            for (int j = 2; j <= 4; ++j) arcInk += Rgb(s, corner.x + i * dx, corner.y + j * dy) != kWhite;
        EXPECT_GE(arcInk, 2) << "arc near " << corner.x << "," << corner.y;
    }
    // Inside stays empty.
    EXPECT_EQ(Rgb(s, 27, 18), kWhite);
}

TEST_F(Drawing, RoundRectPathDegenerateRadii) {
    struct Case { float radius; UiRect bounds; bool cornerInk; };
    const Case cases[] = {
        {0.0f, {0, 0, 21, 11}, true},    // plain rectangle
        {0.4f, {0, 0, 21, 11}, true},    // trunc(0.8) = 0: still a rectangle, not an empty path
        {100.0f, {0, 0, 21, 11}, false},  // arcs clamped to the rectangle: no crossing loops outside it
    };
    for (const Case& c : cases) {
        Surface s = WhiteSurface(30, 20);
        UniqueGpPath path = RoundRectPath(0, 0, 20, 10, c.radius);
        ASSERT_TRUE(path);
        INT points = 0;
        gdip::GdipGetPointCount(path.get(), &points);
        EXPECT_GT(points, 3) << c.radius;
        DrawRoundRect(s.graphics(), 0xFF000000, 0, 0, 20, 10, c.radius);
        EXPECT_EQ(InkBounds(s), c.bounds) << c.radius;
        EXPECT_EQ(Rgb(s, 0, 0) != kWhite, c.cornerInk) << c.radius;
    }
}

TEST_F(Drawing, DrawRectIsTheOuterOfTwoLines) {
    // The window border: shade outside at (0, 0, w-1, h-1), highlight inside at (1, 1, w-3, h-3).
    Surface s = WhiteSurface(20, 12);
    DrawRect(s.graphics(), 0xFF000000, 0, 0, 19, 11);
    DrawRect(s.graphics(), 0xFFFF0000, 1, 1, 17, 9);
    EXPECT_EQ(Rgb(s, 0, 0), 0x000000u);
    EXPECT_EQ(Rgb(s, 19, 11), 0x000000u);
    EXPECT_EQ(Rgb(s, 10, 0), 0x000000u);
    EXPECT_EQ(Rgb(s, 1, 1), 0xFF0000u);
    EXPECT_EQ(Rgb(s, 18, 10), 0xFF0000u);
    EXPECT_EQ(Rgb(s, 10, 10), 0xFF0000u);
    EXPECT_EQ(Rgb(s, 10, 5), kWhite);
}

TEST_F(Drawing, EdgeFadeRampsAlphaOverTheLastFiftyPixels) {
    const int iw = 160, ih = 120;
    UniqueGpBitmap image = MakeBitmap(iw, ih, [](int, int) { return 0xFFFF0000u; });  // red
    Surface s = Surface::Create(iw, ih);
    DrawImageTransparent(s.graphics(), image.get());
    EdgeFade(image.get(), s.graphics(), 0x200000FF);  // blue; its own alpha does not matter

    // Right band, on a row above the bottom band: the blue share is the gradient's alpha.
    const int row = 20;
    for (int x = 0; x < iw - 50; ++x) ASSERT_EQ(Rgb(s, x, row), 0xFF0000u) << "before the band, x " << x;
    int previous = -1;
    for (int k = 0; k < 50; ++k) {
        const WinColour c = Rgb(s, iw - 50 + k, row);
        const int blue = c & 0xFF, red = (c >> 16) & 0xFF;
        EXPECT_NEAR(blue, 255.0 * (k + 0.5) / 50.0, 8.0) << "column " << k << " of the band";
        EXPECT_NEAR(red + blue, 255, 2) << "a blend of the two, column " << k;
        EXPECT_GE(blue, previous) << "monotonic, column " << k;
        previous = blue;
    }
    EXPECT_LT(Rgb(s, iw - 50, row) & 0xFF, 12u) << "starts transparent";
    EXPECT_GT(Rgb(s, iw - 1, row) & 0xFF, 243u) << "ends opaque";

    // Bottom band, on a column left of the right band.
    const int column = 30;
    for (int y = 0; y < ih - 50; ++y) ASSERT_EQ(Rgb(s, column, y), 0xFF0000u) << "above the band, y " << y;
    previous = -1;
    for (int k = 0; k < 50; ++k) {
        const int blue = Rgb(s, column, ih - 50 + k) & 0xFF;
        EXPECT_NEAR(blue, 255.0 * (k + 0.5) / 50.0, 8.0) << "row " << k << " of the band";
        EXPECT_GE(blue, previous);
        previous = blue;
    }
}

TEST_F(Drawing, DrawImageTransparentScalesAlpha) {
    UniqueGpBitmap image = MakeBitmap(10, 10, [](int, int) { return 0xFF000000u; });  // opaque black
    struct Case { int transparency; int grey; };
    const Case cases[] = {{0, 0}, {25, 64}, {50, 128}, {100, 255}, {150, 255}, {-20, 0}};
    for (const Case& c : cases) {
        Surface s = WhiteSurface(10, 10);
        DrawImageTransparent(s.graphics(), image.get(), std::nullopt, std::nullopt, c.transparency);
        EXPECT_NEAR(static_cast<int>(Rgb(s, 5, 5) & 0xFF), c.grey, 2) << "transparency " << c.transparency;
    }
    // Source and destination rectangles.
    UniqueGpBitmap halves = MakeBitmap(20, 10, [](int x, int) { return x < 10 ? 0xFFFF0000u : 0xFF0000FFu; });
    Surface s = WhiteSurface(40, 20);
    DrawImageTransparent(s.graphics(), halves.get(), UiRect{5, 5, 10, 10}, UiRect{10, 0, 10, 10});
    EXPECT_EQ(InkBounds(s), (UiRect{5, 5, 10, 10}));
    EXPECT_EQ(Rgb(s, 6, 6), 0x0000FFu) << "the right half of the picture";
}

TEST_F(Drawing, DrawIconImageDrawsTheIconsPixels) {
    // A 16 x 16 icon with a 32-bit colour bitmap: green with a transparent left half.
    std::uint32_t pixels[16 * 16];
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) pixels[y * 16 + x] = x < 8 ? 0x00000000u : 0xFF00C000u;
    BITMAPV5HEADER header{};
    header.bV5Size = sizeof header;
    header.bV5Width = 16;
    header.bV5Height = -16;
    header.bV5Planes = 1;
    header.bV5BitCount = 32;
    header.bV5Compression = BI_RGB;
    void* bits = nullptr;
    UniqueBitmap colour(CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS, &bits,
                                         nullptr, 0));
    ASSERT_TRUE(colour);
    std::memcpy(bits, pixels, sizeof pixels);
    UniqueBitmap mask(CreateBitmap(16, 16, 1, 1, nullptr));
    ICONINFO info{TRUE, 0, 0, mask.get(), colour.get()};
    UniqueIcon icon(CreateIconIndirect(&info));
    ASSERT_TRUE(icon);

    Surface s = WhiteSurface(40, 40);
    DrawIconImage(s.graphics(), icon.get(), 7, 6);
    EXPECT_EQ(Rgb(s, 7 + 12, 6 + 8), 0x00C000u);
    EXPECT_EQ(Rgb(s, 7 + 2, 6 + 8), kWhite) << "transparent half";
    EXPECT_EQ(InkBounds(s), (UiRect{15, 6, 8, 16}));

    Surface big = WhiteSurface(40, 40);
    DrawIconImage(big.graphics(), icon.get(), 0, 0, 32, 32);
    // Enlarged to 32 x 32: the opaque right half, give or take the one filtered column at its edge.
    const UiRect bigInk = InkBounds(big);
    EXPECT_NEAR(bigInk.x, 16, 1);
    EXPECT_EQ(bigInk.x + bigInk.width, 32);
    EXPECT_EQ(bigInk.height, 32);
    EXPECT_EQ(Rgb(big, 24, 16), 0x00C000u);
    DrawIconImage(big.graphics(), nullptr, 0, 0);  // no icon: nothing
}

TEST_F(Drawing, RepresentativeColourOfAPicture) {
    UniqueGpBitmap plain = MakeBitmap(33, 21, [](int, int) { return 0xFF04A1FBu; });
    EXPECT_EQ(RepresentativeColour(plain.get()), 0xFF04A1FBu);
    // Nearest neighbour picks one pixel of the picture, never a mixture of its colours.
    UniqueGpBitmap quarters =
        MakeBitmap(40, 40, [](int x, int y) { return x < 20 ? (y < 20 ? 0xFF102030u : 0xFF405060u) : 0xFF708090u; });
    const ArgbColour c = RepresentativeColour(quarters.get());
    EXPECT_TRUE(c == 0xFF102030u || c == 0xFF405060u || c == 0xFF708090u) << std::hex << c;
    EXPECT_EQ(RepresentativeColour(nullptr), 0u);
}

TEST_F(Drawing, AlphaBlendFallsBackToSoftwareWhenTheRoutineIsMissing) {
    ASSERT_NE(AlphaBlendRoutine(), nullptr) << "msimg32!AlphaBlend is resolved at start-up";
    auto render = [](std::uint8_t constant, bool perPixel, UiRect from) {
        Surface target = Surface::Create(30, 20);
        Surface source = Surface::Create(30, 20);
        // A gradient target and a premultiplied half-transparent source, written directly as pixels.
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 30; ++x) {
                target.bits()[y * 30 + x] = 0xFF000000u | (x * 8u << 16) | (y * 12u);
                source.bits()[y * 30 + x] = x < 15 ? 0x80400020u : 0xFF00FF00u;
            }
        EXPECT_TRUE(AlphaBlendDc(target.dc(), {2, 3, 20, 14}, source.dc(), from, constant, perPixel));
        return target;
    };
    struct Case { std::uint8_t constant; bool perPixel; UiRect from; };
    const Case cases[] = {
        {200, false, {0, 0, 20, 14}},
        {255, true, {5, 2, 20, 14}},
        {90, true, {0, 0, 20, 14}},
        {128, false, {0, 0, 10, 7}},  // stretched
    };
    for (const Case& c : cases) {
        Surface withRoutine = render(c.constant, c.perPixel, c.from);
        const AlphaBlendFunction saved = SetAlphaBlendRoutine(nullptr);
        Surface software = render(c.constant, c.perPixel, c.from);
        SetAlphaBlendRoutine(saved);
        int worst = 0;
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 30; ++x) {
                const std::uint32_t a = withRoutine.Pixel(x, y), b = software.Pixel(x, y);
                for (int shift = 0; shift < 24; shift += 8)
                    worst = std::max(worst, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
            }
        EXPECT_LE(worst, 2) << "constant " << int{c.constant} << (c.perPixel ? " per-pixel" : "");
    }
}
