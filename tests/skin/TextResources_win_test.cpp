/*
 * Tests how MakeTextResources turns a FontSpec into a GDI+ font and string format, and how
 * MeasureText and DrawSkinText behave, by reading pixels back from off-screen Surfaces. The
 * fixture starts the toolkit once per suite, and each test then builds its own resources. Format
 * and font properties are read through the GDI+ flat getters. The drawing tests fill a grey
 * background, draw the seven-character sample and sort pixels by channel values into dark ink and
 * a red glow halo.
 */
#include "skin/Drawing.h"
#include "skin/TextResources.h"
#include "tests/skin/DrawTestSupport_win.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <vector>

namespace {

class TextDrawing : public ::testing::Test {
protected:
    // Runs once before the first test of the suite, so every test can make fonts and surfaces
    // without set-up of its own.
    static void SetUpTestSuite() { StartToolkitForTests(); }
};

// Seven CJK characters; the ink counts below assume seven glyphs, and ink only appears when a face
// that has them is really used.
const wchar_t kSample[] = L"解析百度云内容";

// These helpers define the packing used with Rgb: red in bits 16 to 23, green in 8 to 15, blue in
// 0 to 7, so 0x808080 gives 0x80 for each.
int Red(WinColour c) { return (c >> 16) & 0xFF; }
int Green(WinColour c) { return (c >> 8) & 0xFF; }
int Blue(WinColour c) { return c & 0xFF; }

// Draws the sample over opaque mid-grey, so ink darker than grey and glow redder than grey can
// both be told apart from the background.
Surface TextOnGrey(const TextResources& r, int w, int h) {
    Surface s = Surface::Create(w, h);
    FillArgbRect(s.graphics(), 0xFF808080, 0, 0, w, h);
    DrawSkinText(s.graphics(), r, kSample, UiRect{0, 0, w, h});
    return s;
}

}  // namespace

// Each case pairs FontStyle bits and the no-wrap flag with the format flags, alignments and GDI+
// font style they must produce at size 20.
TEST_F(TextDrawing, ResourcesFollowTheFontSpec) {
    // extraFlags is added to the two flags every format here carries: measure trailing spaces and
    // no font fallback.
    struct Case { std::uint32_t style; bool noWrap; Gdiplus::StringAlignment align, line; INT extraFlags; int gdiStyle; };
    const Case cases[] = {
        {0, false, Gdiplus::StringAlignmentNear, Gdiplus::StringAlignmentNear, 0, 0},
        {FontStyle::kAlignCentre | FontStyle::kLineFar, true, Gdiplus::StringAlignmentCenter,
         Gdiplus::StringAlignmentFar, Gdiplus::StringFormatFlagsNoWrap, 0},
        // the first set bit in the order near, centre, far wins
        {FontStyle::kAlignFar | FontStyle::kAlignCentre | FontStyle::kLineNear | FontStyle::kLineCentre, false,
         Gdiplus::StringAlignmentCenter, Gdiplus::StringAlignmentNear, 0, 0},
        {FontStyle::kVertical | FontStyle::kBold | FontStyle::kUnderline, false, Gdiplus::StringAlignmentNear,
         Gdiplus::StringAlignmentNear, Gdiplus::StringFormatFlagsDirectionVertical,
         Gdiplus::FontStyleBold | Gdiplus::FontStyleUnderline},
        {FontStyle::kItalic | FontStyle::kStrikeOut, false, Gdiplus::StringAlignmentNear, Gdiplus::StringAlignmentNear,
         0, Gdiplus::FontStyleItalic | Gdiplus::FontStyleStrikeout},
    };
    for (const Case& c : cases) {
        TextResources r = MakeTextResources(MakeFontSpec(c.style, std::nullopt, 20), c.noWrap);
        ASSERT_TRUE(r.valid()) << c.style;
        INT flags = 0;
        gdip::GdipGetStringFormatFlags(r.format.get(), &flags);
        EXPECT_EQ(flags, Gdiplus::StringFormatFlagsMeasureTrailingSpaces | Gdiplus::StringFormatFlagsNoFontFallback |
                             c.extraFlags)
            << c.style;
        Gdiplus::StringAlignment align{}, line{};
        gdip::GdipGetStringFormatAlign(r.format.get(), &align);
        gdip::GdipGetStringFormatLineAlign(r.format.get(), &line);
        EXPECT_EQ(align, c.align) << c.style;
        EXPECT_EQ(line, c.line) << c.style;
        // Starts at -1 so that a failed getter cannot pass as the regular style 0.
        INT fontStyle = -1;
        gdip::GdipGetFontStyle(r.font.get(), &fontStyle);
        EXPECT_EQ(fontStyle, c.gdiStyle) << c.style;
        Gdiplus::REAL size = 0;
        gdip::GdipGetFontSize(r.font.get(), &size);
        // An exact float comparison: the size in the spec must reach the font unchanged.
        EXPECT_EQ(size, 20.0f);
        // Without kShadow, neither the shadow flag nor a glow brush is made.
        EXPECT_FALSE(r.shadow);
        EXPECT_FALSE(r.shadowBrush);
    }
    // Only the style is given, so the glow brush takes its colour from the spec's default second
    // colour.
    TextResources glow = MakeTextResources(MakeFontSpec(FontStyle::kShadow));
    EXPECT_TRUE(glow.shadow);
    Gdiplus::ARGB colour = 0;
    gdip::GdipGetSolidFillColor(glow.shadowBrush.get(), &colour);
    EXPECT_EQ(colour, DefaultSecondColour());

    // Release empties the resources in place, so valid() turns false on the same object.
    ReleaseTextResources(glow);
    EXPECT_FALSE(glow.valid());
}

TEST_F(TextDrawing, SizeZeroMeansTheDefaultSpecAndUnknownFacesFallBack) {
    FontSpec empty;
    TextResources r = MakeTextResources(empty);
    ASSERT_TRUE(r.valid());
    // MakeTextResources stores the resolved spec in r.spec, so it holds the default size and style
    // rather than the empty spec passed in.
    EXPECT_EQ(r.spec.size, DefaultFontSize());
    EXPECT_EQ(r.spec.style, DefaultTextStyle());

    // A face that matches no installed family must still give valid resources whose text measures
    // wider than zero.
    FontSpec unknown = MakeFontSpec(0, "Quillet No Such Face", 14);
    TextResources fallback = MakeTextResources(unknown);
    ASSERT_TRUE(fallback.valid()) << "drawn in the default face rather than not at all";
    EXPECT_GT(MeasureText(kSample, fallback).width, 0);
}

TEST_F(TextDrawing, TypographicFormatIsACopyOfTheGenericOne) {
    // The second argument asks for no-wrap and the third for the typographic format; the format
    // must be a private copy of the shared generic one.
    TextResources r = MakeTextResources(MakeFontSpec(0), true, true);
    ASSERT_TRUE(r.valid());
    Gdiplus::GpStringFormat* generic = nullptr;
    ASSERT_EQ(gdip::GdipStringFormatGetGenericTypographic(&generic), Gdiplus::Ok);
    EXPECT_NE(r.format.get(), generic);
    INT genericFlags = 0;
    gdip::GdipGetStringFormatFlags(generic, &genericFlags);
    // These resources were made with no-wrap, so a clear bit on the shared format shows that the
    // flag went onto the copy only.
    EXPECT_EQ(genericFlags & Gdiplus::StringFormatFlagsNoWrap, 0) << "the shared format was not changed";
    // Typographic measuring leaves out the padding a fresh format adds.
    TextResources plain = MakeTextResources(MakeFontSpec(0), true, false);
    // Same text, face and size; only the format differs, so any narrower width comes from the
    // padding alone.
    EXPECT_LT(MeasureText(L"Quillet", r).width, MeasureText(L"Quillet", plain).width);
}

TEST_F(TextDrawing, MeasureTextGrowsWithTextAndSize) {
    TextResources small = MakeTextResources(MakeFontSpec(0, std::nullopt, 12), true);
    TextResources large = MakeTextResources(MakeFontSpec(0, std::nullopt, 24), true);
    const UiSize one = MeasureText(L"解", small);
    const UiSize seven = MeasureText(kSample, small);
    const UiSize sevenLarge = MeasureText(kSample, large);
    // Lower bounds only, loose enough to hold for whichever CJK face is installed.
    EXPECT_GT(one.width, 8);
    EXPECT_GT(one.height, 10);
    // Seven glyphs must measure more than five single-glyph widths, which leaves room for a
    // slightly narrower advance per glyph.
    EXPECT_GT(seven.width, 5 * one.width);
    // Doubling the size should about double the width: within a fifth of the 12-size width, so for
    // seven.width 100 anything from 180 to 220 passes.
    EXPECT_NEAR(sevenLarge.width, 2 * seven.width, seven.width / 5);
    EXPECT_GT(sevenLarge.height, seven.height);
    // With a graphics of our own, the same answer.
    Surface s = Surface::Create(10, 10);
    // Measuring with an explicit graphics must give exactly the size measured without one.
    EXPECT_EQ(MeasureText(kSample, small, s.graphics()), seven);
}

TEST_F(TextDrawing, PlainTextHasInkAndNoHalo) {
    // GDI+ under Wine does not fall back to another font for missing glyphs, so measuring succeeding says
    // nothing: look for ink.
    TextResources r = MakeTextResources(MakeFontSpec(FontStyle::kAlignCentre | FontStyle::kLineCentre,
                                                     std::nullopt, 24, 0xFF000000));
    Surface s = TextOnGrey(r, 220, 50);
    int ink = 0, lighter = 0;
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 220; ++x) {
            // ink counts near-black pixels with red below 0x30; lighter counts pixels more than 8
            // above the 0x80 grey, which only a glow could produce.
            const WinColour c = Rgb(s, x, y);
            ink += Red(c) < 0x30;
            lighter += Red(c) > 0x88;
        }
    EXPECT_GT(ink, 300) << "seven CJK glyphs at 24 pixels";
    EXPECT_EQ(lighter, 0) << "no glow without the shadow bit";
}

TEST_F(TextDrawing, GlowLeavesASoftHaloOfTheSecondColourAroundCrispText) {
    // Black text with a red glow on grey: halo pixels are redder than the grey around them.
    const int w = 220, h = 50;
    TextResources r = MakeTextResources(MakeFontSpec(FontStyle::kShadow | FontStyle::kAlignCentre |
                                                         FontStyle::kLineCentre,
                                                     std::nullopt, 24, 0xFF000000, 0xFFFF0000));
    Surface s = TextOnGrey(r, w, h);

    // Inked pixels need both red and green below 0x30, so red halo pixels with high red are never
    // counted as strokes.
    std::vector<bool> inked(w * h);
    int ink = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (Red(Rgb(s, x, y)) < 0x30 && Green(Rgb(s, x, y)) < 0x30) inked[y * w + x] = true, ++ink;
    EXPECT_GT(ink, 300) << "crisp black strokes are still there on top of the glow";

    // Gives the Chebyshev distance from (x, y) to the nearest inked pixel by scanning clipped
    // squares of growing radius up to 8, or 99 when none lies that close.
    auto distanceToInk = [&](int x, int y) {
        for (int d = 0; d <= 8; ++d)
            for (int yy = std::max(0, y - d); yy <= std::min(h - 1, y + d); ++yy)
                for (int xx = std::max(0, x - d); xx <= std::min(w - 1, x + d); ++xx)
                    if (inked[yy * w + xx]) return d;
        return 99;
    };
    int halo = 0, haloAwayFromStrokes = 0, strayHalo = 0;
    std::set<int> haloLevels;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const WinColour c = Rgb(s, x, y);
            // A halo pixel has red above 0x90, red at least 0x10 above green, and green and blue
            // within 0x10 of each other; this keeps out grey and the anti-aliased black edges.
            if (Red(c) > 0x90 && Red(c) > Green(c) + 0x10 && std::abs(Green(c) - Blue(c)) < 0x10) {
                ++halo;
                haloLevels.insert(Red(c));
                const int d = distanceToInk(x, y);
                // Halo at 2 or more pixels from ink shows the glow spreading; halo more than 6
                // away counts as stray and must not occur.
                haloAwayFromStrokes += d >= 2;
                strayHalo += d > 6;
            }
        }
    EXPECT_GT(halo, ink / 2) << "a halo of the second colour";
    EXPECT_GT(haloAwayFromStrokes, 50) << "the halo reaches beyond the strokes";
    EXPECT_EQ(strayHalo, 0) << "but stays close to them";
    // More than 15 distinct red levels means a graded blur rather than a solid outline.
    EXPECT_GT(haloLevels.size(), 15u) << "soft: many shades, not a hard outline";
    // Far from the text the background is untouched.
    EXPECT_EQ(Rgb(s, 1, 1), 0x808080u);
    EXPECT_EQ(Rgb(s, w - 2, h - 2), 0x808080u);
}

TEST_F(TextDrawing, GlowCatchesThinStrokesWhereverTheyFall) {
    // A thin vertical stroke moved one pixel at a time across the three-pixel blocks of the reduced
    // picture: the halo must not depend on where it falls (a reduction that samples points instead of
    // averaging blocks loses the stroke at some positions and doubles it at others).
    TextResources r = MakeTextResources(MakeFontSpec(FontStyle::kShadow, std::nullopt, 24, 0xFF808080, 0xFFFF0000));
    std::vector<long> halo;
    for (int offset = 0; offset < 3; ++offset) {
        Surface s = Surface::Create(60, 40);
        FillArgbRect(s.graphics(), 0xFF808080, 0, 0, 60, 40);
        // Offsets 0, 1 and 2 shift the layout box across every position within one three-pixel
        // block.
        DrawSkinText(s.graphics(), r, L"|", UiRect{offset, 0, 60, 40});
        long sum = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 60; ++x) sum += std::max(0, Red(Rgb(s, x, y)) - 0x80);
        halo.push_back(sum);
    }
    const auto [least, most] = std::minmax_element(halo.begin(), halo.end());
    ASSERT_GT(*most, 0);
    // The weakest total must be above three quarters of the strongest; sums of 900, 800 and 1000
    // give 0.8 and pass.
    EXPECT_GT(double(*least) / double(*most), 0.75) << halo[0] << " " << halo[1] << " " << halo[2];
}

TEST_F(TextDrawing, DrawSkinTextDefaultsToTheMeasuredBoxAndKeepsGraphicsSettings) {
    TextResources r = MakeTextResources(MakeFontSpec(FontStyle::kShadow, std::nullopt, 16, 0xFF000000, 0xFFFFFFFF));
    Surface s = Surface::Create(200, 40);
    FillArgbRect(s.graphics(), 0xFF808080, 0, 0, 200, 40);
    // Non-default hint and interpolation are set first so the test can check that DrawSkinText
    // puts them back after drawing.
    gdip::GdipSetTextRenderingHint(s.graphics(), Gdiplus::TextRenderingHintSingleBitPerPixel);
    gdip::GdipSetInterpolationMode(s.graphics(), Gdiplus::InterpolationModeNearestNeighbor);
    // With no rectangle given, the text is drawn into the measured box at the origin.
    DrawSkinText(s.graphics(), r, kSample);
    const UiSize size = MeasureText(kSample, r, s.graphics());
    int inkLeft = 200, inkRight = -1, inkBottom = -1;
    // Any pixel that differs from the grey, glow included, widens the ink bounds.
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 200; ++x)
            if (Rgb(s, x, y) != 0x808080u) inkLeft = std::min(inkLeft, x), inkRight = std::max(inkRight, x),
                                             inkBottom = std::max(inkBottom, y);
    EXPECT_GE(inkLeft, 0);
    EXPECT_GT(inkRight, size.width / 2);
    // The ink may run at most one pixel past the measured width and height.
    EXPECT_LT(inkRight, size.width + 2);
    EXPECT_LT(inkBottom, size.height + 2);
    Gdiplus::TextRenderingHint hint{};
    Gdiplus::InterpolationMode mode{};
    gdip::GdipGetTextRenderingHint(s.graphics(), &hint);
    gdip::GdipGetInterpolationMode(s.graphics(), &mode);
    EXPECT_EQ(hint, Gdiplus::TextRenderingHintSingleBitPerPixel);
    EXPECT_EQ(mode, Gdiplus::InterpolationModeNearestNeighbor);

    // No expectations follow these three calls; they pass by returning without drawing or
    // crashing.
    DrawSkinText(nullptr, r, kSample);     // no graphics: nothing
    DrawSkinText(s.graphics(), r, L"");     // no text: nothing
    TextResources none;
    DrawSkinText(s.graphics(), none, kSample);  // no resources: nothing
}
