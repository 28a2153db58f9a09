// Writes skin-contact-sheet.png into the build directory (the tests' working directory): every picture of
// both built-in skins and every application picture, decoded by DecodeImage exactly as the program decodes
// them, at 1:1 and, for the small ones, enlarged three times, each over a checkerboard with its name. It is
// for people to review the artwork; the test itself checks only that every picture decodes.
#include "skin/BuiltinResource.h"
#include "skin/SkinImageSet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// Pictures wrap to a new row when their cell would pass kSheetWidth - kMargin.
constexpr int kSheetWidth = 1280;
constexpr int kMargin = 12;
constexpr int kLabelHeight = 16;
// Pictures at most 48 pixels in both directions are drawn a second time, kZoom times larger,
// beside the 1:1 copy.
constexpr int kZoom = 3;

// Width and height stay 0 when decoding fails. labelWidth is the measured pixel width of the
// name-and-size label.
struct Picture {
    std::wstring label;
    UniqueGpBitmap bitmap;
    int width = 0, height = 0;
    int labelWidth = 0;
};

struct Section {
    std::wstring title;
    std::vector<Picture> pictures;
};

// picture points into sections, which must not change after layout, or these pointers would
// dangle.
struct Placed {
    const Picture* picture;
    int x, y;
    int zoom;
};

int Zoom(const Picture& p) { return p.width <= 48 && p.height <= 48 ? kZoom : 1; }
// The cell is the 1:1 picture plus, when zoomed, a 6-pixel gap and the enlarged copy, but never
// narrower than its label or 60, plus 12 padding. Example: a 16×16 icon gives 16 + 48 + 6 = 70,
// and with a 50-pixel label the cell is 82.
int CellWidth(const Picture& p) {
    const int z = Zoom(p);
    return std::max({p.width + (z > 1 ? p.width * z + 6 : 0), p.labelWidth, 60}) + 12;
}
// Only the zoomed height counts because both copies share the same top. Below them come the label
// row and 10 pixels of padding.
int CellHeight(const Picture& p) { return p.height * Zoom(p) + kLabelHeight + 10; }

// Labels: the picture's name and its size.
UniqueGpFont LabelFont(int size, bool bold) {
    // An empty font is returned if the family or the font cannot be created; MeasureWidth and Text
    // check for that.
    UniqueGpFontFamily family;
    UniqueGpFont font;
    if (gdip::GdipCreateFontFamilyFromName(L"微软雅黑", nullptr, family.put()) == Gdiplus::Ok)
        gdip::GdipCreateFont(family.get(), static_cast<Gdiplus::REAL>(size),
                             bold ? Gdiplus::FontStyleBold : Gdiplus::FontStyleRegular, Gdiplus::UnitPixel, font.put());
    return font;
}

// A 1×1 scratch bitmap exists only to obtain a Graphics for measuring. If any step fails, the
// width is estimated as size pixels per character.
int MeasureWidth(const std::wstring& text, int size) {
    UniqueGpBitmap scratch;
    gdip::GdipCreateBitmapFromScan0(1, 1, 0, PixelFormat32bppARGB, nullptr, scratch.put());
    UniqueGpGraphics g;
    gdip::GdipGetImageGraphicsContext(scratch.get(), g.put());
    UniqueGpFont font = LabelFont(size, false);
    Gdiplus::RectF layout(0, 0, 4000, 100), box;
    if (!g || !font ||
        gdip::GdipMeasureString(g.get(), text.c_str(), static_cast<INT>(text.size()), font.get(), &layout, nullptr,
                                &box, nullptr, nullptr) != Gdiplus::Ok)
        return static_cast<int>(text.size()) * size;
    // Adding 1 covers the fractional part cut off by the int conversion.
    return static_cast<int>(box.Width) + 1;
}

std::wstring Label(const Picture& p) {
    return p.label + L"  " + std::to_wstring(p.width) + L"×" + std::to_wstring(p.height);
}

// The label is measured even when decoding fails, and its size then reads 0×0.
Picture Decode(std::wstring label, std::string_view bytes) {
    Picture p;
    p.label = std::move(label);
    p.bitmap = DecodeImage(bytes);
    if (p.bitmap) {
        UINT w = 0, h = 0;
        gdip::GdipGetImageWidth(p.bitmap.get(), &w);
        gdip::GdipGetImageHeight(p.bitmap.get(), &h);
        p.width = static_cast<int>(w);
        p.height = static_cast<int>(h);
    }
    p.labelWidth = MeasureWidth(Label(p), 11);
    return p;
}

// Every entry of the built-in container is decoded as a picture. If loading fails, the test is
// marked failed and the empty database yields no pictures.
Section SkinSection(std::wstring title, std::string_view resource) {
    Section section{std::move(title), {}};
    SkinDatabase db;
    EXPECT_TRUE(db.LoadBytes(BuiltinResource(resource)));
    for (const SkinDatabaseEntry& e : db.Entries()) section.pictures.push_back(Decode(WideFromText(e.name), e.data));
    return section;
}

void FillRect(Gdiplus::GpGraphics* g, Gdiplus::ARGB colour, int x, int y, int w, int h) {
    UniqueGpSolidFill brush;
    gdip::GdipCreateSolidFill(colour, brush.put());
    gdip::GdipFillRectangleI(g, brush.get(), x, y, w, h);
}

// The 6-pixel squares alternate by row: even rows start at 0, odd rows at 6, stepping 12. std::min
// clips the last square at the right and bottom edges.
void Checkerboard(Gdiplus::GpGraphics* g, int x, int y, int w, int h) {
    FillRect(g, 0xFFFFFFFF, x, y, w, h);
    for (int cy = 0; cy < h; cy += 6)
        for (int cx = (cy / 6 % 2) * 6; cx < w; cx += 12)
            FillRect(g, 0xFFE3E8EE, x + cx, y + cy, std::min(6, w - cx), std::min(6, h - cy));
}

// The 4000×40 layout box keeps labels on one line. Nothing is drawn when the font could not be
// created.
void Text(Gdiplus::GpGraphics* g, const std::wstring& text, int x, int y, int size, Gdiplus::ARGB colour, bool bold) {
    UniqueGpFont font = LabelFont(size, bold);
    if (!font) return;
    UniqueGpSolidFill brush;
    gdip::GdipCreateSolidFill(colour, brush.put());
    Gdiplus::RectF box(static_cast<Gdiplus::REAL>(x), static_cast<Gdiplus::REAL>(y), 4000, 40);
    gdip::GdipDrawString(g, text.c_str(), static_cast<INT>(text.size()), font.get(), &box, nullptr, brush.get());
}

bool SavePng(Gdiplus::GpBitmap* bitmap, const wchar_t* path) {
    // the PNG encoder {557CF406-1A04-11D3-9A73-0000F81EF32E}
    const CLSID png = {0x557CF406, 0x1A04, 0x11D3, {0x9A, 0x73, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};
    return gdip::GdipSaveImageToFile(bitmap, path, &png, nullptr) == Gdiplus::Ok;
}

}  // namespace

TEST(SkinContactSheet, EveryPictureDecodesAndIsWrittenForReview) {
    // The lambda runs only once per process, and GDI+ is never shut down, so the token is not
    // kept.
    static const bool started = [] {
        Gdiplus::GdiplusStartupInput input;
        ULONG_PTR token = 0;
        return Gdiplus::GdiplusStartup(&token, &input, nullptr) == Gdiplus::Ok;
    }();
    ASSERT_TRUE(started);

    std::vector<Section> sections;
    sections.push_back(SkinSection(L"默认皮肤 default.skin (68)", kDefaultSkinResource));
    sections.push_back(SkinSection(L"第二皮肤 second.skin (66)", kSecondSkinResource));
    Section app{L"程序图片 application pictures", {}};
    unsigned count = 0;
    const BuiltinResourceEntry* resources = BuiltinResources(count);
    for (unsigned i = 0; i < count; ++i) {
        const std::string_view name = resources[i].name;
        // .skin containers are skipped here because their pictures are already listed in the two
        // skin sections above.
        if (name.ends_with(".skin")) continue;
        app.pictures.push_back(Decode(std::wstring(name.begin(), name.end()),
                                      {reinterpret_cast<const char*>(resources[i].data), resources[i].size}));
    }
    sections.push_back(std::move(app));

    // lay out: sections one under another, pictures flowing left to right
    std::vector<Placed> placed;
    // Each section's top is remembered so its title can be drawn once the sheet exists, since the
    // sheet's height is known only after layout.
    std::vector<std::pair<const Section*, int>> headings;
    int y = kMargin;
    for (const Section& section : sections) {
        headings.push_back({&section, y});
        y += 26;
        int x = kMargin, rowHeight = 0;
        for (const Picture& p : section.pictures) {
            EXPECT_TRUE(p.bitmap) << "undecodable: " << TextToUtf8(TextFromWide(p.label));
            if (!p.bitmap) continue;
            // A cell wraps only when it would pass the right margin and the row already holds
            // something, so a cell wider than the sheet still starts its own row.
            if (x + CellWidth(p) > kSheetWidth - kMargin && x > kMargin) {
                x = kMargin;
                y += rowHeight;
                rowHeight = 0;
            }
            placed.push_back({&p, x, y, Zoom(p)});
            x += CellWidth(p);
            rowHeight = std::max(rowHeight, CellHeight(p));
        }
        // A 14-pixel gap separates sections. After the last section, y is the full sheet height
        // used below.
        y += rowHeight + 14;
    }

    UniqueGpBitmap sheet;
    ASSERT_EQ(gdip::GdipCreateBitmapFromScan0(kSheetWidth, y, 0, PixelFormat32bppARGB, nullptr, sheet.put()),
              Gdiplus::Ok);
    UniqueGpGraphics g;
    ASSERT_EQ(gdip::GdipGetImageGraphicsContext(sheet.get(), g.put()), Gdiplus::Ok);
    gdip::GdipSetTextRenderingHint(g.get(), Gdiplus::TextRenderingHintAntiAliasGridFit);
    FillRect(g.get(), 0xFFF4F6F9, 0, 0, kSheetWidth, y);
    for (auto [section, top] : headings) Text(g.get(), section->title, kMargin, top + 2, 15, 0xFF1F2A37, true);
    // pixels as they are: no smoothing when enlarging
    gdip::GdipSetInterpolationMode(g.get(), Gdiplus::InterpolationModeNearestNeighbor);
    gdip::GdipSetPixelOffsetMode(g.get(), Gdiplus::PixelOffsetModeHalf);
    for (const Placed& p : placed) {
        const Picture& pic = *p.picture;
        // A checkerboard goes under each copy so transparent pixels are visible.
        Checkerboard(g.get(), p.x, p.y, pic.width, pic.height);
        gdip::GdipDrawImageRectI(g.get(), pic.bitmap.get(), p.x, p.y, pic.width, pic.height);
        if (p.zoom > 1) {
            const int zx = p.x + pic.width + 6;
            Checkerboard(g.get(), zx, p.y, pic.width * p.zoom, pic.height * p.zoom);
            gdip::GdipDrawImageRectI(g.get(), pic.bitmap.get(), zx, p.y, pic.width * p.zoom, pic.height * p.zoom);
        }
        // The label goes below the enlarged copy, which is the taller of the two.
        Text(g.get(), Label(pic), p.x, p.y + pic.height * p.zoom + 2, 11, 0xFF4B5563, false);
    }
    // Releasing the graphics context before saving finishes drawing on the bitmap.
    g.reset();
    ASSERT_TRUE(SavePng(sheet.get(), L"skin-contact-sheet.png"));

    UniqueGpBitmap back;
    // Reading the file back checks that a decodable image of the sheet's width was written.
    ASSERT_EQ(gdip::GdipCreateBitmapFromFile(L"skin-contact-sheet.png", back.put()), Gdiplus::Ok);
    UINT w = 0;
    gdip::GdipGetImageWidth(back.get(), &w);
    EXPECT_EQ(w, static_cast<UINT>(kSheetWidth));
    // The total is 68 + 66 skin entries plus 12 application pictures. It matches only if every
    // picture decoded, because undecodable ones get no cell.
    EXPECT_EQ(placed.size(), 68u + 66u + 12u);
}
