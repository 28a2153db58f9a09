/*
 * Renders text as an uncompressed 24-bit BMP: a light background, then seeded speckles, then each
 * character from a 5x7 dot glyph scaled fourfold, with a small random vertical offset. One
 * xorshift generator drives both the speckles and the offsets, so the same text and seed always
 * give the same bytes.
 */
#include "tools/simulator/CaptchaImage.h"

#include <vector>

namespace simulator {

namespace {

// Each row has five characters, and '#' marks a dot.
struct Glyph {
    char c;
    const char* rows[7];
};

const Glyph kGlyphs[] = {
    {'2', {".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"}},
    {'3', {"####.", "....#", "....#", ".###.", "....#", "....#", "####."}},
    {'4', {"...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."}},
    {'5', {"#####", "#....", "####.", "....#", "....#", "#...#", ".###."}},
    {'6', {"..##.", ".#...", "#....", "####.", "#...#", "#...#", ".###."}},
    {'7', {"#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#..."}},
    {'8', {".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."}},
    {'A', {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'C', {".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."}},
    {'E', {"#####", "#....", "#....", "####.", "#....", "#....", "#####"}},
    {'F', {"#####", "#....", "#....", "####.", "#....", "#....", "#...."}},
    {'H', {"#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'K', {"#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"}},
    {'M', {"#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"}},
    {'N', {"#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#", "#...#"}},
    {'P', {"####.", "#...#", "#...#", "####.", "#....", "#....", "#...."}},
    {'R', {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"}},
    {'T', {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."}},
    {'W', {"#...#", "#...#", "#...#", "#.#.#", "#.#.#", "##.##", "#...#"}},
    {'X', {"#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#"}},
    {'Y', {"#...#", "#...#", ".#.#.", "..#..", "..#..", "..#..", "..#.."}},
};

// Lowercase letters match their uppercase glyph; other characters missing from the table give null
// and leave an empty cell.
const Glyph* FindGlyph(char c) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    for (const Glyph& g : kGlyphs) {
        if (g.c == c) return &g;
    }
    return nullptr;
}

void Put16(std::string& s, unsigned v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>((v >> 8) & 0xFF);
}

void Put32(std::string& s, std::uint32_t v) {
    Put16(s, v & 0xFFFF);
    Put16(s, v >> 16);
}

}  // namespace

std::string RenderCaptchaBmp(std::string_view text, std::uint64_t seed) {
    constexpr int kScale = 4;
    constexpr int kCell = 7 * kScale;  // 5 dots + 2 of spacing
    constexpr int kMargin = 8;
    // Width is 16 plus 28 per character: four characters give 128 by 44 pixels, and empty text
    // gives 16 by 44.
    const int width = kMargin * 2 + static_cast<int>(text.size()) * kCell;
    const int height = kMargin * 2 + 7 * kScale;
    std::vector<unsigned char> pixels(static_cast<std::size_t>(width * height * 3), 0xF4);

    // A zero xorshift state stays zero, so the low bit is forced on; seeds differing only in that
    // bit give the same image.
    std::uint64_t state = seed | 1;
    auto next = [&state] {  // xorshift64
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    auto set = [&](int x, int y, unsigned char r, unsigned char g, unsigned char b) {
        if (x < 0 || y < 0 || x >= width || y >= height) return;
        // y counts from the top while BMP stores rows bottom-up, in blue, green, red order; points
        // outside the image are dropped.
        std::size_t at = static_cast<std::size_t>(((height - 1 - y) * width + x) * 3);  // bottom-up rows
        pixels[at] = b;
        pixels[at + 1] = g;
        pixels[at + 2] = r;
    };
    // Speckles are drawn first, so the glyph strokes cover them.
    for (int i = 0; i < width * height / 12; ++i) {  // speckles, light enough not to hide a stroke
        std::uint64_t v = next();
        set(static_cast<int>(v % static_cast<std::uint64_t>(width)), static_cast<int>((v >> 20) % static_cast<std::uint64_t>(height)),
            0xC8, 0xC8, 0xD8);
    }
    for (std::size_t k = 0; k < text.size(); ++k) {
        const Glyph* g = FindGlyph(text[k]);
        // A skipped character draws no offset, which shifts the offsets of every later character.
        if (!g) continue;
        int left = kMargin + static_cast<int>(k) * kCell;
        // The lift ranges from -2 to 2, and the 8-pixel margin keeps a lifted glyph inside the
        // image.
        int lift = static_cast<int>(next() % 5) - 2;  // characters dance a little
        for (int row = 0; row < 7; ++row) {
            for (int col = 0; col < 5; ++col) {
                if (g->rows[row][col] != '#') continue;
                for (int dy = 0; dy < kScale; ++dy) {
                    for (int dx = 0; dx < kScale; ++dx) {
                        set(left + col * kScale + dx, kMargin + lift + row * kScale + dy, 0x20, 0x30, 0x80);
                    }
                }
            }
        }
    }

    // Since width is 4 × (4 + 7 per character), width × 3 is already a multiple of 4, so the
    // padding is zero here.
    const int stride = (width * 3 + 3) & ~3;
    std::string bmp;
    bmp += "BM";
    // 54 is the 14-byte file header plus the 40-byte info header, before the padded rows.
    Put32(bmp, static_cast<std::uint32_t>(54 + stride * height));
    Put32(bmp, 0);
    Put32(bmp, 54);
    Put32(bmp, 40);
    Put32(bmp, static_cast<std::uint32_t>(width));
    Put32(bmp, static_cast<std::uint32_t>(height));
    Put16(bmp, 1);
    // 24 bits per pixel with no compression, then the pixel data size.
    Put16(bmp, 24);
    Put32(bmp, 0);
    Put32(bmp, static_cast<std::uint32_t>(stride * height));
    Put32(bmp, 2835);
    Put32(bmp, 2835);
    Put32(bmp, 0);
    Put32(bmp, 0);
    // The buffer is already bottom-up, so rows are copied in order.
    for (int y = 0; y < height; ++y) {
        bmp.append(reinterpret_cast<const char*>(&pixels[static_cast<std::size_t>(y * width * 3)]),
                   static_cast<std::size_t>(width * 3));
        bmp.append(static_cast<std::size_t>(stride - width * 3), '\0');
    }
    return bmp;
}

}  // namespace simulator
