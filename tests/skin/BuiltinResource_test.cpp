/*
 * Checks the resources built into the program: each application picture has its expected pixel
 * size, and the two skin containers load, serialise back byte for byte, hold exactly the expected
 * entry names with PNG data, and give each part's hot and pressed pictures the size of its normal
 * one. PictureSize reads the dimensions straight from PNG or JPEG headers, so no image decoder is
 * needed.
 */
#include "skin/BuiltinResource.h"
#include "skin/SkinDatabase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace {

// Width and height from a PNG's IHDR, or JPEG's first SOF marker; {0, 0} when the bytes are neither.
std::pair<int, int> PictureSize(std::string_view b) {
    auto u8 = [&](size_t i) { return static_cast<unsigned char>(b[i]); };
    // Big-endian 32-bit read, the byte order PNG uses for the IHDR width (bytes 16..19) and height
    // (bytes 20..23).
    auto be32 = [&](size_t i) { return int(u8(i) << 24 | u8(i + 1) << 16 | u8(i + 2) << 8 | u8(i + 3)); };
    if (b.size() >= 24 && b.substr(0, 8) == "\x89PNG\r\n\x1a\n" && b.substr(12, 4) == "IHDR")
        return {be32(16), be32(20)};
    if (b.size() >= 4 && u8(0) == 0xFF && u8(1) == 0xD8) {
        // Walks JPEG segments: each is 0xFF, a marker byte, then a two-byte big-endian length that
        // counts itself but not the marker, hence i += 2 + length; the bound i + 9 < size keeps
        // bytes up to i + 8 readable.
        for (size_t i = 2; i + 9 < b.size();) {
            if (u8(i) != 0xFF) return {0, 0};
            const unsigned marker = u8(i + 1);
            const size_t length = u8(i + 2) << 8 | u8(i + 3);
            // Start-of-frame 0xC0 to 0xC2: byte i+4 is the sample precision, i+5..6 the height and
            // i+7..8 the width, returned width first.
            if (marker >= 0xC0 && marker <= 0xC2) return {u8(i + 7) << 8 | u8(i + 8), u8(i + 5) << 8 | u8(i + 6)};
            i += 2 + length;
        }
    }
    return {0, 0};
}

}  // namespace

TEST(BuiltinResource, ApplicationPicturesHaveTheirSizes) {
    struct Case { std::string_view name; int width, height; };
    const Case cases[] = {
        {kBackgroundResource, 500, 334}, {kWindowIconResource, 72, 68},   {kBannerSlowResource, 190, 50},
        {kBannerFastResource, 80, 28},   {kFlipFrontResource, 70, 29},    {kFlipBackResource, 70, 29},
        {kMenuDownloadResource, 17, 17}, {kMenuPauseResource, 17, 14},    {kMenuContinueResource, 17, 14},
        {kMenuCancelResource, 17, 17},   {kMenuNewResource, 17, 22},      {kMenuRestartResource, 17, 17},
    };
    for (const Case& c : cases) {
        const std::string_view bytes = BuiltinResource(c.name);
        ASSERT_FALSE(bytes.empty()) << c.name;
        EXPECT_EQ(PictureSize(bytes), std::make_pair(c.width, c.height)) << c.name;
    }
    EXPECT_EQ(BuiltinResource(kBackgroundResource).substr(0, 2), "\xFF\xD8");   // a JPEG
    EXPECT_TRUE(BuiltinResource("no-such.png").empty());
    unsigned count = 0;
    BuiltinResources(count);
    // BuiltinResources reports the total through count: the 12 pictures above plus two more, so
    // 14.
    EXPECT_EQ(count, std::size(cases) + 2);
}

std::string T(std::u8string_view utf8) { return Utf8ToText(utf8); }

// The containers as shipped: canonical (serialising reproduces the file), the names every part of the
// toolkit looks up, values 0, PNG data.
TEST(BuiltinResource, SkinContainersRoundTripWithTheirNames) {
    using N = std::u8string_view;
    const N states[] = {u8"正常", u8"点燃", u8"按下"};
    std::set<std::string> common;   // names in our text encoding
    for (N kind : {u8"关闭", u8"最大化", u8"还原", u8"最小化", u8"菜单", u8"帮助", u8"皮肤", u8"设置"})
        for (N state : states) common.insert(T(kind) + "_" + T(state));
    for (N o : {u8"横向", u8"纵向"})
        for (N p : {u8"减少按钮", u8"滚动条体", u8"增加按钮"})
            for (N state : states) common.insert(T(u8"滚动条_") + T(o) + "_" + T(p) + "_" + T(state));
    for (N box : {u8"选择框", u8"单选框"})
        for (N state : states)
            for (N sel : {u8"正常", u8"选中"}) common.insert(T(box) + "_" + T(state) + "_" + T(sel));
    for (N n : {u8"选择夹左", u8"选择夹右", u8"QeUI_信息图标", u8"QeUI_询问图标", u8"QeUI_错误图标",
                u8"QeUI_警告图标", u8"连接图片", u8"进度图片", u8"Year_加", u8"Month_加", u8"滑块条_背",
                u8"加号图", u8"减号图", u8"子菜单"})
        common.insert(T(n));
    // 8 title kinds × 3 states = 24, 2 orientations × 3 parts × 3 states = 18, 2 boxes × 3 states
    // × 2 selections = 12, plus 14 single names: 68.
    ASSERT_EQ(common.size(), 68u);

    std::set<std::string> second = common;
    for (N n : {u8"帮助_正常", u8"帮助_点燃", u8"帮助_按下", u8"加号图", u8"减号图"}) second.erase(T(n));
    for (N n : {u8"按钮_1", u8"按钮_2", u8"按钮_3"}) second.insert(T(n));
    // 68 minus the three help pictures and the two sign pictures, plus three buttons: 66.
    ASSERT_EQ(second.size(), 66u);

    struct Case { std::string_view resource; const std::set<std::string>* names; };
    for (const Case& c : {Case{kDefaultSkinResource, &common}, Case{kSecondSkinResource, &second}}) {
        const std::string_view blob = BuiltinResource(c.resource);
        SkinDatabase db;
        ASSERT_TRUE(db.LoadBytes(blob)) << c.resource;
        // An exact byte match proves loading keeps everything the serialiser writes.
        EXPECT_EQ(db.ToBytes(), blob) << c.resource;
        EXPECT_EQ(db.Comment(), "");
        std::set<std::string> names;
        for (const SkinDatabaseEntry& e : db.Entries()) {
            names.insert(e.name);
            EXPECT_EQ(e.valueA, 0);
            EXPECT_EQ(e.valueB, 0);
            EXPECT_EQ(e.data.substr(1, 3), "PNG") << TextToUtf8(e.name);
            EXPECT_NE(PictureSize(e.data), std::make_pair(0, 0)) << TextToUtf8(e.name);
        }
        // names is a set, so this count check together with the set equality below rules out
        // repeated entries.
        EXPECT_EQ(static_cast<size_t>(db.Count()), c.names->size()) << "duplicate names in " << c.resource;
        EXPECT_EQ(names, *c.names) << c.resource;
    }
}

// Title buttons are laid out from their normal pictures: 28 x 20, the default skin's close button 39 x 20;
// every hot and pressed picture has the size of its normal one, so nothing shifts when the state changes.
TEST(BuiltinResource, SkinPartSizesAgreeAcrossStates) {
    for (std::string_view resource : {kDefaultSkinResource, kSecondSkinResource}) {
        SkinDatabase db;
        ASSERT_TRUE(db.LoadBytes(BuiltinResource(resource)));
        for (std::u8string_view kind : {u8"关闭", u8"最大化", u8"还原", u8"最小化", u8"菜单", u8"帮助", u8"皮肤"}) {
            const ByteSet* normal = db.FindData(T(kind) + T(u8"_正常"));
            if (!normal) continue;   // the second skin has no help button
            // Only the default skin's close button is 39 wide; every other normal title picture is
            // 28 × 20.
            const bool wide = resource == kDefaultSkinResource && kind == u8"关闭";
            EXPECT_EQ(PictureSize(*normal), std::make_pair(wide ? 39 : 28, 20)) << resource;
        }
        int compared = 0;
        for (const SkinDatabaseEntry& e : db.Entries()) {
            for (std::u8string_view state : {u8"_点燃", u8"_按下"}) {
                const size_t at = e.name.find(T(state));
                if (at == std::string::npos) continue;
                std::string normalName = e.name;
                // Swaps the state suffix for _正常, so 关闭_点燃 is compared with 关闭_正常.
                normalName.replace(at, T(state).size(), T(u8"_正常"));
                const ByteSet* normal = db.FindData(normalName);
                ASSERT_NE(normal, nullptr) << TextToUtf8(e.name);
                EXPECT_EQ(PictureSize(e.data), PictureSize(*normal)) << TextToUtf8(e.name);
                ++compared;
            }
        }
        // Default skin: 8 title kinds, 6 scrollbar parts and 4 box/selection pairs each have a hot
        // and a pressed picture, 2 × 18 = 36; the second has no help button, 2 × 17 = 34.
        EXPECT_EQ(compared, resource == kDefaultSkinResource ? 2 * (8 + 6 + 4) : 2 * (7 + 6 + 4));
    }
}
