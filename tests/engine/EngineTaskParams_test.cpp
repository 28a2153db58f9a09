/*
 * Checks EngineTaskParams, which builds a fixed 26564-byte task-parameter record through
 * RecordBuilder. The tests check the layout and the values a fresh record always holds. They check
 * that texts are stored as UTF-16LE and cut to their field, never splitting a surrogate pair, and
 * that property writes touch only the bytes they must. They also cover reads and writes with no
 * record, releasing it, and building it again.
 */
#include "engine/EngineTaskParams.h"

#include <gtest/gtest.h>

namespace {

std::string T(const char8_t* utf8) { return Utf8ToText(reinterpret_cast<const char*>(utf8)); }

// Reads raw bytes straight from the builder's buffer, bypassing the properties.
std::string Bytes(const EngineTaskParams& p, int32_t from, int32_t count) {
    return std::string(reinterpret_cast<const char*>(p.Builder().BufferAddress()) + from, size_t(count));
}

// Each char16_t unit is written low byte first, so a character outside the basic plane gives four
// bytes from its surrogate pair.
std::string Wide(const char16_t* text) {  // UTF-16LE bytes of text, without terminator
    std::string out;
    for (; *text; ++text) out += char(*text & 0xFF), out += char(*text >> 8);
    return out;
}

struct Field { std::string name; int32_t offset, size; };

// The offsets follow one another with no gaps, and reserved ends the record at 18372 + 8192 =
// 26564.
std::vector<Field> ParamFields() {
    return {
        {"nReserved", 0, 4},           {T(u8"任务URL"), 4, 4168},       {T(u8"引用页"), 4172, 4168},
        {"Cookies", 8340, 8192},       {T(u8"保存文件名"), 16532, 520}, {"szReserved0", 17052, 520},
        {T(u8"保存目录"), 17572, 520}, {"hReserved", 18092, 4},         {"bReserved", 18096, 4},
        {"szReserved1", 18100, 128},   {"szReserved2", 18228, 128},     {T(u8"原始地址下载"), 18356, 4},
        {"nReserved1", 18360, 4},      {T(u8"禁止智能命名"), 18364, 4}, {T(u8"是否用续传"), 18368, 4},
        {"reserved", 18372, 8192},
    };
}

TEST(EngineTaskParams, EveryFieldAtItsOffset) {
    EngineTaskParams p;
    ASSERT_NE(p.BuildRecord("", "", "", "", "", false, false), nullptr);
    const auto fields = ParamFields();
    ASSERT_EQ(p.Builder().Members().size(), fields.size());
    for (size_t i = 0; i < fields.size(); ++i) {
        const RecordBuilder::Member& m = p.Builder().Members()[i];
        EXPECT_EQ(m.name, fields[i].name) << i;
        EXPECT_EQ(m.offset, fields[i].offset) << fields[i].name;
        EXPECT_EQ(m.size, fields[i].size) << fields[i].name;
        // FindMember answers the member's 1-based index.
        EXPECT_EQ(p.Builder().FindMember(fields[i].name), int(i) + 1) << fields[i].name;
    }
    EXPECT_EQ(p.Builder().UsedSize(), 26564);
    EXPECT_EQ(p.Builder().Capacity(), 26564) << "the record never grows, so it stays contiguous";
}

TEST(EngineTaskParams, EmptyRecordHoldsOnlyItsFixedValues) {
    // nonZero lists the only bytes expected to differ from zero: 18360 always holds 5, while
    // 18356, 18364 and 18368 carry own-address-only, no-auto-rename and resume.
    struct Case { bool ownAddressOnly, noAutoRename; std::optional<bool> resume; std::vector<std::pair<int, char>> nonZero; };
    const Case cases[] = {
        {false, false, std::nullopt, {{18360, 5}, {18368, 1}}},  // resume defaults to on
        {false, false, false, {{18360, 5}}},
        {true, true, true, {{18356, 1}, {18360, 5}, {18364, 1}, {18368, 1}}},
    };
    for (const Case& c : cases) {
        EngineTaskParams p;
        // The overload without a resume argument turns resume on.
        const uint8_t* record = c.resume ? p.BuildRecord("", "", "", "", "", c.ownAddressOnly, c.noAutoRename, *c.resume)
                                         : p.BuildRecord("", "", "", "", "", c.ownAddressOnly, c.noAutoRename);
        ASSERT_NE(record, nullptr);
        ASSERT_EQ(record, p.RecordAddress());
        std::string expected(26564, '\0');
        for (auto [offset, value] : c.nonZero) expected[size_t(offset)] = value;
        EXPECT_EQ(Bytes(p, 0, 26564), expected);
        EXPECT_EQ(p.OwnAddressOnly(), c.ownAddressOnly);
        EXPECT_EQ(p.NoAutoRename(), c.noAutoRename);
        EXPECT_EQ(p.Resume(), c.resume.value_or(true));
    }
}

TEST(EngineTaskParams, TextsAreUtf16WithTerminator) {
    EngineTaskParams p;
    const std::string name = T(u8"报告 \U0001F600 한국어.pdf");  // emoji and Hangul: outside GBK
    ASSERT_NE(p.BuildRecord("http://127.0.0.1/a?b=c", "http://ref/", "k=v", name, T(u8"C:\\用户\\桌面\\"), false, false),
              nullptr);
    struct Case { int32_t offset; std::string utf16le; };
    const Case cases[] = {
        {4, Wide(u"http://127.0.0.1/a?b=c")}, {4172, Wide(u"http://ref/")}, {8340, Wide(u"k=v")},
        {16532, Wide(u"报告 \U0001F600 한국어.pdf")}, {17572, Wide(u"C:\\用户\\桌面\\")},
    };
    for (const Case& c : cases) {
        // Four zero bytes follow each text: the two-byte terminator, plus the next unit, which is
        // zero because the record starts zeroed.
        EXPECT_EQ(Bytes(p, c.offset, int32_t(c.utf16le.size()) + 4), c.utf16le + std::string(4, '\0')) << c.offset;
    }
    EXPECT_EQ(p.TaskUrl(), "http://127.0.0.1/a?b=c");
    EXPECT_EQ(p.Referrer(), "http://ref/");
    EXPECT_EQ(p.Cookies(), "k=v");
    EXPECT_EQ(p.SaveFileName(), name);
    EXPECT_EQ(p.SaveDirectory(), T(u8"C:\\用户\\桌面\\"));
}

TEST(EngineTaskParams, TextsLongerThanTheirFieldAreCut) {
    const std::string emoji = T(u8"\U0001F600");
    struct Case { std::string text; std::string readBack; bool terminated; };
    // The save-file-name field is 520 bytes, which is 260 UTF-16 units. After 259 units, the
    // emoji's two units would make 261, so both are dropped. With 258 units, the emoji fits
    // exactly, leaving no room for the terminator.
    const Case cases[] = {
        {std::string(259, 'a'), std::string(259, 'a'), true},   // 259 units and the terminator fill 520 bytes
        {std::string(260, 'a'), std::string(260, 'a'), false},  // no room for the terminator
        {std::string(300, 'a'), std::string(260, 'a'), false},
        {std::string(259, 'a') + emoji, std::string(259, 'a'), true},  // half an emoji is dropped, not sent
        {std::string(258, 'a') + emoji, std::string(258, 'a') + emoji, false},
    };
    for (const Case& c : cases) {
        EngineTaskParams p;
        ASSERT_NE(p.BuildRecord("", "", "", c.text, "", false, false), nullptr);
        EXPECT_EQ(p.SaveFileName(), c.readBack) << c.text.size();
        // Bytes 518 and 519 of the field are the last unit, zero only when a terminator landed
        // there.
        EXPECT_EQ(Bytes(p, 16532 + 518, 2) == std::string(2, '\0'), c.terminated) << c.text.size();
        EXPECT_EQ(Bytes(p, 17052, 520), std::string(520, '\0')) << "the next field is untouched";
        // the same through the property
        ASSERT_EQ(p.SaveFileName(""), "1");
        ASSERT_EQ(p.SaveFileName(c.text), "1");
        EXPECT_EQ(p.SaveFileName(), c.readBack) << c.text.size();
        EXPECT_EQ(Bytes(p, 17052, 520), std::string(520, '\0'));
    }
    EngineTaskParams p;
    ASSERT_NE(p.BuildRecord(std::string(5000, 'u'), "", std::string(5000, 'c'), "", "", false, false), nullptr);
    // The 4168-byte URL field holds 2084 units with no terminator, and the 8192-byte cookies field
    // holds 4096 units.
    EXPECT_EQ(p.TaskUrl(), std::string(2084, 'u'));
    // The full URL field does not spill into the referrer at 4172.
    EXPECT_EQ(p.Referrer(), "");
    EXPECT_EQ(p.Cookies(), std::string(4096, 'c'));
}

TEST(EngineTaskParams, PropertyWritesKeepTheOldTailAfterTheTerminator) {
    EngineTaskParams p;
    ASSERT_NE(p.BuildRecord("", "", "", "abcdef", "", false, false), nullptr);
    EXPECT_EQ(p.SaveFileName("ab"), "1");
    // The write puts "a", "b" and a terminator over the first three units. The old "d", "e" and
    // "f" stay behind the terminator, and the old "c" is overwritten by it.
    EXPECT_EQ(Bytes(p, 16532, 14), std::string("a\0b\0\0\0d\0e\0f\0\0\0", 14));
    EXPECT_EQ(p.SaveFileName(), "ab");
    EXPECT_EQ(p.SaveFileName(""), "1");
    // Only a terminator is written, at the first unit.
    EXPECT_EQ(p.SaveFileName(), "") << "an empty text clears the field";

    // Flag setters answer true on success and write all four bytes of the field.
    EXPECT_TRUE(p.Resume(false));
    EXPECT_EQ(Bytes(p, 18368, 4), std::string(4, '\0'));
    EXPECT_TRUE(p.OwnAddressOnly(true));
    EXPECT_EQ(Bytes(p, 18356, 4), std::string("\x01\0\0\0", 4));
    EXPECT_TRUE(p.OwnAddressOnly());
}

TEST(EngineTaskParams, WithoutARecordReadsAreEmptyAndWritesFail) {
    EngineTaskParams p;
    EXPECT_EQ(p.RecordAddress(), nullptr);
    EXPECT_EQ(p.TaskUrl(), "");
    // Without a record, text writes answer "0" and flag writes answer false.
    EXPECT_EQ(p.TaskUrl("x"), "0");
    EXPECT_FALSE(p.Resume());
    EXPECT_FALSE(p.Resume(true));
    ASSERT_NE(p.BuildRecord("a", "", "", "", "", false, false), nullptr);
    // ReleaseRecord drops the buffer, after which the address is null and reads fall back to
    // empty.
    p.ReleaseRecord();
    EXPECT_EQ(p.RecordAddress(), nullptr);
    EXPECT_EQ(p.TaskUrl(), "");
}

TEST(EngineTaskParams, RebuildingReplacesTheRecord) {
    EngineTaskParams p;
    ASSERT_NE(p.BuildRecord("first", "r", "c", "f", "d", true, true), nullptr);
    // A second build replaces every field, including those now left empty or false.
    ASSERT_NE(p.BuildRecord("second", "", "", "", "", false, false, false), nullptr);
    EXPECT_EQ(p.TaskUrl(), "second");
    EXPECT_EQ(p.Referrer(), "");
    EXPECT_FALSE(p.OwnAddressOnly());
    EXPECT_EQ(p.Builder().UsedSize(), 26564);
    // The layout is not appended again: there are still 16 members in 26564 bytes.
    EXPECT_EQ(p.Builder().Members().size(), 16u);
}

}  // namespace
