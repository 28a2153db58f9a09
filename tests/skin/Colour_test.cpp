#include "skin/Colour.h"

#include <gtest/gtest.h>

#include <vector>

TEST(Colour, ArgbFromColourSwapsRedAndBlueAndAddsAlpha) {
    struct Case { WinColour colour; unsigned alpha; ArgbColour expected; };
    const Case cases[] = {
        {0x0000FF, 255, 0xFFFF0000},  // pure red in Windows order
        {0x0000FF, 96, 0x60FF0000},
        {0xFF0000, 255, 0xFF0000FF},  // pure blue
        {0x00FF00, 0, 0x0000FF00},
        {0xFB04A1, 255, 0xFFA104FB},  // every byte distinct: catches a swapped pair
        {0x12345678, 255, 0xFF785634},  // the top byte of a Windows colour is ignored
        {0x000000, 0x1FE, 0xFE000000},  // only the low 8 bits of the alpha count
    };
    for (const Case& c : cases)
        EXPECT_EQ(ArgbFromColour(c.colour, c.alpha), c.expected) << std::hex << c.colour << " alpha " << c.alpha;
    EXPECT_EQ(ArgbFromColour(0x0000FF), 0xFFFF0000u) << "alpha defaults to 255";
}

TEST(Colour, ComponentsAndRoundTrip) {
    const ArgbColour c = MakeArgb(0x12, 0x34, 0x56, 0x78);
    EXPECT_EQ(c, 0x12345678u);
    EXPECT_EQ(ArgbAlpha(c), 0x12);
    EXPECT_EQ(ArgbRed(c), 0x34);
    EXPECT_EQ(ArgbGreen(c), 0x56);
    EXPECT_EQ(ArgbBlue(c), 0x78);
    EXPECT_EQ(ColourFromArgb(c), 0x785634u);
    EXPECT_EQ(ArgbFromColour(ColourFromArgb(c), 0x12), c);
}

TEST(Colour, ContrastColourSplitsAtHalfTheBrightness) {
    struct Case { WinColour background; WinColour expected; };
    const Case cases[] = {
        {0x808080, 0x000000},  // sum 384 > 382.5: light, black text
        {0x7F7F7F, 0xFFFFFF},  // sum 381: dark, white text
        {0x7F807F, 0xFFFFFF},  // sum 382: still dark
        {0x807F80, 0x000000},  // sum 383: light
        {0x000000, 0xFFFFFF},
        {0xFFFFFF, 0x000000},
        {0xFB04A1, 0x000000},  // the accent blue 0x04A1FB: R 4 + G 161 + B 251 = 416
        {0xFF0000FF, 0xFFFFFF},  // pure red (255) with a top byte that must not count
    };
    for (const Case& c : cases) EXPECT_EQ(ContrastColour(c.background), c.expected) << std::hex << c.background;
}

TEST(Colour, BlendRowMatchesAlphaBlendArithmetic) {
    // Pixels are BGRA in memory, i.e. 0xAARRGGBB as 32-bit values.
    struct Case { std::uint32_t target, source; std::uint8_t constant; bool perPixel; std::uint32_t expected; };
    const Case cases[] = {
        {0x00000000, 0xFFFFFFFF, 255, false, 0xFFFFFFFF},  // opaque copy
        {0xFF102030, 0x00FFFFFF, 0, false, 0xFF102030},    // constant 0 leaves the target
        {0xFF000000, 0xFFFFFFFF, 128, false, 0xFF808080},  // half way
        {0xFF0000FF, 0xFFFF0000, 51, false, 0xFF3300CC},   // 20 % red over blue
        // premultiplied source: half-transparent white (0x80808080) over opaque black
        {0xFF000000, 0x80808080, 255, true, 0xFF808080},
        // fully transparent source pixel keeps the target even at constant 255
        {0xFF336699, 0x00000000, 255, true, 0xFF336699},
        // both alphas: source alpha 255 scaled to 128 by the constant
        {0xFF0000FF, 0xFFFF0000, 128, true, 0xFF80007F},
    };
    for (const Case& c : cases) {
        std::vector<std::uint32_t> target{c.target};
        const std::vector<std::uint32_t> source{c.source};
        BlendRow(target, source, c.constant, c.perPixel);
        EXPECT_EQ(target[0], c.expected) << std::hex << c.target << " <- " << c.source << " constant "
                                         << std::dec << int{c.constant} << (c.perPixel ? " per-pixel" : "");
    }
}
