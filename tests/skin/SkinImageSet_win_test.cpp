/*
 * Checks SkinImageSet and DecodeImage against the two built-in skins. It covers the fixed list of
 * picture names, how many pictures each skin decodes, the title-button margins, and which pictures
 * stay as encoded bytes. It also checks that a blob that is not a whole skin container leaves the
 * loaded skin in force, and that repeated loads neither pile up GDI objects nor grow memory.
 * Finally, DecodeImage must match a direct GDI+ decode pixel for pixel, or scale to a requested
 * size. The fixture starts GDI+ before every test.
 */
#include "skin/SkinImageSet.h"

#include "skin/BuiltinResource.h"

#include <gtest/gtest.h>
#include <psapi.h>
#include <shlwapi.h>

#include <set>

namespace {

// GDI+ for the whole test program, never shut down, as in the program itself (InitToolkit starts it there).
void EnsureGdiplus() {
    // The lambda runs only on the first call, and later calls just check the stored result.
    static const bool started = [] {
        Gdiplus::GdiplusStartupInput input;
        ULONG_PTR token = 0;
        return Gdiplus::GdiplusStartup(&token, &input, nullptr) == Gdiplus::Ok;
    }();
    ASSERT_TRUE(started);
}

class SkinImageSetTest : public testing::Test {
protected:
    void SetUp() override { EnsureGdiplus(); }
};

std::pair<UINT, UINT> Size(Gdiplus::GpImage* image) {
    UINT w = 0, h = 0;
    gdip::GdipGetImageWidth(image, &w);
    gdip::GdipGetImageHeight(image, &h);
    return {w, h};
}

Gdiplus::ARGB Pixel(Gdiplus::GpBitmap* bitmap, int x, int y) {
    Gdiplus::ARGB colour = 0;
    gdip::GdipBitmapGetPixel(bitmap, x, y, &colour);
    return colour;
}

// The picture as GDI+ decodes it, without our copy step.
UniqueGpBitmap DecodeDirectly(std::string_view bytes) {
    // The reference decode goes straight from an in-memory stream into GdipCreateBitmapFromStream,
    // with no conversion to a fixed pixel format.
    ComPtr<IStream> stream = ComPtr<IStream>::Adopt(
        SHCreateMemStream(reinterpret_cast<const BYTE*>(bytes.data()), static_cast<UINT>(bytes.size())));
    UniqueGpBitmap bitmap;
    gdip::GdipCreateBitmapFromStream(stream.get(), bitmap.put());
    return bitmap;
}

std::string T(std::u8string_view utf8) { return Utf8ToText(utf8); }

// GDI objects of this process. Wine answers 0 here, so the tests also watch the working set, which GDI+
// bitmaps (DIB sections under Wine) make grow by several MiB when a few dozen loads leak their pictures.
DWORD GdiObjects() { return GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS); }
// WorkingSet returns 0 if the query fails; the leak test asserts a nonzero value before relying on
// it.
size_t WorkingSet() {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    return K32GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters) ? counters.WorkingSetSize : 0;
}

}  // namespace


TEST_F(SkinImageSetTest, NamesFollowTheNamingRules) {
    const std::vector<std::string>& names = SkinImageSet::Names();
    // There must be exactly 65 names, all distinct.
    ASSERT_EQ(names.size(), 65u);
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), 65u);
    struct Case { size_t index; std::u8string_view name; };
    // Index 4 is kind 2, state 2, which is (2 - 1) × 3 + (2 - 1), and 7 kinds of 3 states fill
    // indices 0 to 20, so scroll-bar names start at 21.
    const Case cases[] = {
        {0, u8"关闭_正常"},          {4, u8"最大化_点燃"},   // kind 2, state 2
        {20, u8"皮肤_按下"},         {21, u8"滚动条_横向_减少按钮_正常"},
        {21 + 9 + 3 + 2, u8"滚动条_纵向_滚动条体_按下"},     {39, u8"选择框_正常_正常"},
        {45 + 3, u8"单选框_点燃_选中"}, {51, u8"选择夹左"},
        {53, u8"QeUI_信息图标"},     {56, u8"QeUI_警告图标"}, {64, u8"子菜单"},
    };
    for (const Case& c : cases) EXPECT_EQ(names[c.index], T(c.name)) << c.index;
}

TEST_F(SkinImageSetTest, DefaultSkinDecodesAllFiftyOnePictures) {
    SkinImageSet set;
    set.Load(BuiltinResource(kDefaultSkinResource));
    // DecodedCount counts decoded bitmaps only, so it is 51 while the database holds 68 entries.
    EXPECT_EQ(set.DecodedCount(), 51);
    EXPECT_EQ(set.database.Count(), 68);
    EXPECT_EQ(set.titleButtonMargins, (TitleButtonMargins{1, 0}));
    for (int kind = 1; kind <= 7; ++kind)
        EXPECT_EQ(Size(set.TitleButton(kind, 1)), std::make_pair(kind == 1 ? 39u : 28u, 20u)) << kind;
    EXPECT_EQ(Size(set.ScrollBar(2, 2, 3)), std::make_pair(16u, 40u));   // vertical thumb, pressed
    // Kinds outside 1 to 7 give null, and so does CheckBox(1, 3).
    EXPECT_EQ(set.TitleButton(0, 1), nullptr);
    EXPECT_EQ(set.TitleButton(8, 1), nullptr);
    EXPECT_EQ(set.CheckBox(1, 3), nullptr);
    // the encoded pictures are the stored bytes
    EXPECT_EQ(set.MessageIcon(3), *set.database.FindData(T(u8"QeUI_错误图标")));
    EXPECT_TRUE(set.MessageIcon(5).empty());
    // These fields hold encoded bytes, not bitmaps. Bytes 1 to 3 reading PNG shows each is stored
    // as PNG data.
    for (const ByteSet* bytes : {&set.tabEnds[0], &set.tabEnds[1], &set.linkPicture, &set.progressPicture,
                                 &set.calendarSteppers[0], &set.calendarSteppers[1], &set.sliderTrack,
                                 &set.expanderSigns[0], &set.expanderSigns[1], &set.submenuArrow})
        EXPECT_EQ(bytes->substr(1, 3), "PNG");
    // hot and pressed look different from normal
    for (int kind = 1; kind <= 7; ++kind) {
        const auto [w, h] = Size(set.TitleButton(kind, 1));
        int differHot = 0, differPressed = 0;
        for (UINT y = 0; y < h; ++y)
            for (UINT x = 0; x < w; ++x) {
                differHot += Pixel(set.TitleButton(kind, 1), x, y) != Pixel(set.TitleButton(kind, 2), x, y);
                differPressed += Pixel(set.TitleButton(kind, 2), x, y) != Pixel(set.TitleButton(kind, 3), x, y);
            }
        // More than half the pixels must differ between normal and hot, and between hot and
        // pressed.
        EXPECT_GT(differHot, static_cast<int>(w * h / 2)) << kind;
        EXPECT_GT(differPressed, static_cast<int>(w * h / 2)) << kind;
    }
}

TEST_F(SkinImageSetTest, SecondSkinMovesTheTitleButtonsAndLacksFivePictures) {
    SkinImageSet set;
    set.Load(BuiltinResource(kDefaultSkinResource));
    // The second skin replaces the first completely: new margins, 66 entries, no kind-6 title
    // button, no expander signs and 48 decoded pictures.
    set.Load(BuiltinResource(kSecondSkinResource));
    EXPECT_EQ(set.titleButtonMargins, (TitleButtonMargins{10, 1}));
    EXPECT_EQ(set.database.Count(), 66);
    for (int state = 1; state <= 3; ++state) EXPECT_EQ(set.TitleButton(6, state), nullptr);
    EXPECT_TRUE(set.expanderSigns[0].empty());
    EXPECT_TRUE(set.expanderSigns[1].empty());
    EXPECT_EQ(set.DecodedCount(), 48);
    EXPECT_EQ(Size(set.TitleButton(1, 1)), std::make_pair(28u, 20u));

    // a copy of the second skin that differs in one byte is just another skin
    ByteSet edited(BuiltinResource(kSecondSkinResource));
    SkinDatabase db;
    ASSERT_TRUE(db.LoadBytes(edited));
    ASSERT_TRUE(db.SetComment("x"));
    // With only the comment changed, the margins become {1, 0} as in the default skin, while the
    // same 48 pictures decode.
    set.Load(db.ToBytes());
    EXPECT_EQ(set.titleButtonMargins, (TitleButtonMargins{1, 0}));
    EXPECT_EQ(set.DecodedCount(), 48);
}

// Anything that is not a whole skin container leaves the loaded skin in force: its pictures and its margins.
TEST_F(SkinImageSetTest, NonSkinBlobKeepsTheLoadedSkin) {
    const std::string_view second = BuiltinResource(kSecondSkinResource);
    // The junk is an empty blob, plain text, the background picture, the second skin one byte
    // short, and the second skin with bytes after it.
    const ByteSet junk[] = {"", "not a skin", ByteSet(BuiltinResource(kBackgroundResource)),
                            ByteSet(second.substr(0, second.size() - 1)), ByteSet(second) + "tail"};
    SkinImageSet set;
    set.Load(second);
    for (const ByteSet& blob : junk) {
        set.Load(blob);
        EXPECT_EQ(set.DecodedCount(), 48) << blob.size();
        EXPECT_EQ(set.titleButtonMargins, (TitleButtonMargins{10, 1})) << blob.size();
        // The database must still be exactly the second skin's bytes.
        EXPECT_EQ(set.database.ToBytes(), second);
        EXPECT_TRUE(set.expanderSigns[0].empty());
    }
    SkinImageSet fresh;
    // A fresh set given junk decodes nothing.
    fresh.Load("not a skin");
    EXPECT_EQ(fresh.DecodedCount(), 0);
}

TEST_F(SkinImageSetTest, ReloadingReleasesThePreviousBitmaps) {
    SkinImageSet set;
    // Warm-up loads come before the baseline, so the first loads' allocations are not counted as
    // growth.
    for (int i = 0; i < 4; ++i) set.Load(BuiltinResource(i % 2 ? kSecondSkinResource : kDefaultSkinResource));
    // LoadSkin works on the shared set returned by SkinImages(), which is separate from the local
    // set.
    LoadSkin(BuiltinResource(kDefaultSkinResource));
    const DWORD gdiBefore = GdiObjects();
    const size_t memoryBefore = WorkingSet();
    ASSERT_GT(memoryBefore, 0u);
    for (int i = 0; i < 40; ++i) {
        set.Load(BuiltinResource(kDefaultSkinResource));
        set.Load(BuiltinResource(kSecondSkinResource));
        LoadSkin(BuiltinResource(i % 2 ? kSecondSkinResource : kDefaultSkinResource));
    }
    EXPECT_LE(GdiObjects(), gdiBefore + 2) << "GDI objects grew from " << gdiBefore;
    // 120 loads that leaked their pictures would add about 10 MiB
    EXPECT_LT(WorkingSet(), memoryBefore + (2u << 20)) << "working set grew from " << memoryBefore;
    EXPECT_EQ(set.DecodedCount(), 48);
    EXPECT_EQ(SkinImages().DecodedCount(), 48);
    // Reloading the default skin brings the shared set back to 51 decoded pictures.
    LoadSkin(BuiltinResource(kDefaultSkinResource));
    EXPECT_EQ(SkinImages().DecodedCount(), 51);
}

TEST_F(SkinImageSetTest, DecodeImageCopiesExactlyOrScales) {
    // natural size: every pixel as GDI+ decodes the file
    for (std::u8string_view name : {u8"QeUI_警告图标", u8"单选框_按下_正常", u8"关闭_点燃"}) {
        SkinDatabase db;
        ASSERT_TRUE(db.LoadBytes(BuiltinResource(kDefaultSkinResource)));
        const ByteSet bytes = *db.FindData(T(name));
        UniqueGpBitmap ours = DecodeImage(bytes);
        UniqueGpBitmap reference = DecodeDirectly(bytes);
        ASSERT_TRUE(ours && reference);
        ASSERT_EQ(Size(ours.get()), Size(reference.get()));
        const auto [w, h] = Size(ours.get());
        int differ = 0;
        for (UINT y = 0; y < h; ++y)
            for (UINT x = 0; x < w; ++x) differ += Pixel(ours.get(), x, y) != Pixel(reference.get(), x, y);
        EXPECT_EQ(differ, 0) << TextToUtf8(T(name));
        Gdiplus::PixelFormat format = 0;
        gdip::GdipGetImagePixelFormat(ours.get(), &format);
        EXPECT_EQ(format, PixelFormat32bppARGB);
    }
    // the JPEG background, and a scaled picture whose opaque edges stay opaque
    UniqueGpBitmap background = DecodeImage(BuiltinResource(kBackgroundResource));
    EXPECT_EQ(Size(background.get()), std::make_pair(500u, 334u));
    // Width and height both given stretch the picture to 1000×100, and all four corner pixels must
    // keep alpha 0xFF.
    UniqueGpBitmap stretched = DecodeImage(BuiltinResource(kBackgroundResource), 1000, 100);
    ASSERT_TRUE(stretched);
    EXPECT_EQ(Size(stretched.get()), std::make_pair(1000u, 100u));
    for (auto [x, y] : {std::pair{0, 0}, std::pair{999, 99}, std::pair{0, 99}, std::pair{999, 0}})
        EXPECT_EQ(Pixel(stretched.get(), x, y) >> 24, 0xFFu) << x << "," << y;
    // With the width left as nullopt and a height of 34, the result is 72×34.
    EXPECT_EQ(Size(DecodeImage(BuiltinResource(kWindowIconResource), std::nullopt, 34).get()),
              std::make_pair(72u, 34u));
    // failures are null
    EXPECT_FALSE(DecodeImage(""));
    EXPECT_FALSE(DecodeImage("definitely not a picture"));
    EXPECT_FALSE(DecodeImage(BuiltinResource(kWindowIconResource).substr(0, 40)));
    EXPECT_FALSE(DecodeImage(BuiltinResource(kWindowIconResource), 0, 10));
    EXPECT_FALSE(DecodeImage(BuiltinResource(kWindowIconResource), 10, -1));
}
