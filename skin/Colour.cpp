/*
 * Blends pixel rows channel by channel in 8-bit fixed point, rounding every product through
 * MulDiv255, with or without the source's premultiplied alpha.
 */
#include "skin/Colour.h"

#include <algorithm>

namespace {

// x * y / 255, rounded, for x, y in 0..255.
constexpr unsigned MulDiv255(unsigned x, unsigned y) {
    // Adding t >> 8 stands in for dividing by 255 instead of 256: for 255 * 255, t is 65153, plus
    // 254 gives 65407, shifted to 255.
    unsigned t = x * y + 128;
    return (t + (t >> 8)) >> 8;
}

}  // namespace

void BlendRow(std::span<std::uint32_t> target, std::span<const std::uint32_t> source, std::uint8_t constantAlpha,
              bool sourceHasAlpha) {
    // Pixels past the shorter row stay untouched.
    const std::size_t n = std::min(target.size(), source.size());
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t s = source[i];
        const std::uint32_t d = target[i];
        std::uint32_t out = 0;
        if (sourceHasAlpha) {
            // Premultiplied source scaled by the constant alpha, then "over": d * (1 - sa).
            const unsigned sa = MulDiv255(s >> 24, constantAlpha);
            // The alpha byte goes through the same formula, giving sa + da * (1 - sa).
            for (int shift = 0; shift < 32; shift += 8) {
                unsigned sc = MulDiv255((s >> shift) & 0xFF, constantAlpha);
                unsigned dc = (d >> shift) & 0xFF;
                unsigned v = std::min(255u, sc + MulDiv255(dc, 255 - sa));
                out |= v << shift;
            }
        } else {
            for (int shift = 0; shift < 32; shift += 8) {
                unsigned sc = (s >> shift) & 0xFF;
                unsigned dc = (d >> shift) & 0xFF;
                out |= std::min(255u, MulDiv255(sc, constantAlpha) + MulDiv255(dc, 255u - constantAlpha)) << shift;
            }
        }
        target[i] = out;
    }
}
