/*
 * Tests RecordBuilder, which lays out named members one after another in a growable byte buffer,
 * and the RecordField helpers that read and write text and numbers inside those members. Each test
 * first calls Allocate, which sets the alignment, the padding fill byte, the starting capacity and
 * the growth step. AddMember then places each member at the next aligned offset and fills the gap
 * with the fill byte. Members are looked up by name, a copy of a builder keeps its own buffer, and
 * Release or a new Allocate leaves it with no members.
 */
#include "engine/RecordBuilder.h"

#include <gtest/gtest.h>

#include "engine/Crc32.h"

namespace {

// Copies count raw bytes starting at from, so padding and contents can be compared exactly; from
// plus count must stay within the capacity.
std::string Bytes(const RecordBuilder& r, int32_t from, int32_t count) {
    return std::string(reinterpret_cast<const char*>(r.BufferAddress()) + from, size_t(count));
}

TEST(RecordBuilder, PaddingUsesTheFillByteAndOffsetsFollowTheOrder) {
    RecordBuilder r;
    ASSERT_NE(r.Allocate(4, 0xAB), nullptr);
    struct Step { const char* name; int32_t size; std::string initial; int32_t offset, usedAfter; };
    // With alignment 4, "a" (size 1) sits at 0 and the used size rounds up to 4. "c" (size 6) sits
    // at 8, and 14 rounds up to 16. "d" has size 0, so it takes offset 16 and adds nothing.
    const Step steps[] = {
        {"a", 1, "x", 0, 4},
        {"b", 4, "", 4, 8},
        {"c", 6, "123456789", 8, 16},  // initial bytes beyond the size are ignored
        {"d", 0, "", 16, 16},
    };
    for (const Step& s : steps) {
        ASSERT_TRUE(r.AddMember(s.name, s.size, s.initial)) << s.name;
        EXPECT_EQ(r.UsedSize(), s.usedAfter) << s.name;
        EXPECT_EQ(r.Members().back().offset, s.offset) << s.name;
    }
    // "b" was given no initial bytes, so it stays zero; the gaps after "a" and "c" hold the fill
    // byte 0xAB.
    EXPECT_EQ(Bytes(r, 0, 16), std::string("x\xAB\xAB\xAB\0\0\0\0" "123456\xAB\xAB", 16));
    EXPECT_EQ(r.ReadMember("c"), "123456");
    // FindMember returns the member's 1-based position in the order members were added, or 0 if no
    // member has that name.
    EXPECT_EQ(r.FindMember("a"), 1);
    EXPECT_EQ(r.FindMember("d"), 4);
    EXPECT_EQ(r.FindMember("e"), 0);
}

TEST(RecordBuilder, Defaults) {
    RecordBuilder r;
    ASSERT_NE(r.Allocate(), nullptr);
    EXPECT_EQ(r.Capacity(), 1024);
    EXPECT_EQ(Bytes(r, 0, 1024), std::string(1024, '\0'));
    ASSERT_TRUE(r.AddMember("a", 1024));
    ASSERT_TRUE(r.AddMember("b", 1));
    EXPECT_EQ(r.Capacity(), 2048) << "grows by 1024";
    EXPECT_EQ(r.UsedSize(), 1025) << "alignment 1: no padding";
    // A new Allocate drops the old members, so the name "a" can be used again; it also keeps the
    // default fill byte.
    ASSERT_NE(r.Allocate(2), nullptr);
    ASSERT_TRUE(r.AddMember("a", 1));
    EXPECT_EQ(Bytes(r, 0, 2), std::string("\0\xCC", 2)) << "padding is 0xCC";
}

TEST(RecordBuilder, GrowsByWholeStepsKeepingContentAndZeroingNewBytes) {
    RecordBuilder r;
    ASSERT_NE(r.Allocate(1, 0xCC, 8, 4), nullptr);
    ASSERT_TRUE(r.AddMember("a", 6, "abcdef"));
    EXPECT_EQ(r.Capacity(), 8);
    // "a" and "b" need 6 + 7 = 13 bytes; one step of 4 gives 12, which is still short, so two
    // steps reach 16.
    ASSERT_TRUE(r.AddMember("b", 7));  // 13 bytes needed: two steps
    EXPECT_EQ(r.Capacity(), 16);
    ASSERT_TRUE(r.AddMember("c", 100, "z"));
    // 113 bytes are needed; 16 + 4·25 = 116 is the first whole step that fits.
    EXPECT_EQ(r.Capacity(), 116);
    EXPECT_EQ(r.UsedSize(), 113);
    EXPECT_EQ(r.ReadMember("a"), "abcdef");
    EXPECT_EQ(r.ReadMember("b"), std::string(7, '\0'));
    EXPECT_EQ(r.ReadMember("c"), "z" + std::string(99, '\0'));
}

TEST(RecordBuilder, RefusedOperations) {
    RecordBuilder r;
    EXPECT_FALSE(r.AddMember("a", 4)) << "nothing allocated";
    EXPECT_EQ(r.BufferAddress(), nullptr);
    struct Args { int32_t alignment, initial, step; };
    // Alignment and step must be positive and the starting capacity non-negative; a refused
    // Allocate leaves no buffer.
    for (const Args a : {Args{0, 16, 16}, Args{-4, 16, 16}, Args{1, 16, 0}, Args{1, -1, 16}}) {
        EXPECT_EQ(r.Allocate(a.alignment, 0xCC, a.initial, a.step), nullptr)
            << a.alignment << " " << a.initial << " " << a.step;
        EXPECT_EQ(r.BufferAddress(), nullptr);
    }
    ASSERT_NE(r.Allocate(), nullptr);
    ASSERT_TRUE(r.AddMember("a", 4, "abcd"));
    EXPECT_FALSE(r.AddMember("a", 8)) << "name already present";
    EXPECT_FALSE(r.AddMember("b", -1));
    EXPECT_EQ(r.UsedSize(), 4);
    EXPECT_EQ(r.Members().size(), 1u);
    // Members are known by the CRC-32 of their name only: these two names share one.
    ASSERT_EQ(ComputeCrc32("plumless"), ComputeCrc32("buckeroo"));
    ASSERT_TRUE(r.AddMember("plumless", 2));
    EXPECT_FALSE(r.AddMember("buckeroo", 2));
    // "buckeroo" finds the member added as "plumless", which is second in order.
    EXPECT_EQ(r.FindMember("buckeroo"), 2);
    EXPECT_FALSE(r.WriteMember("missing", "x"));
    EXPECT_EQ(r.ReadMember("missing"), "");
    EXPECT_EQ(r.MemberSize("missing"), -1);
}

TEST(RecordBuilder, WriteCopiesAtMostTheMemberAndKeepsTheRest) {
    RecordBuilder r;
    ASSERT_NE(r.Allocate(), nullptr);
    ASSERT_TRUE(r.AddMember("a", 4, "abcd"));
    ASSERT_TRUE(r.AddMember("b", 2, "xy"));
    struct Case { std::string value, member; };
    // A shorter value overwrites only the first bytes of the member; a longer one is cut to the
    // member's 4 bytes.
    const Case cases[] = {{"12", "12cd"}, {"", "12cd"}, {"123456", "1234"}};
    for (const Case& c : cases) {
        EXPECT_TRUE(r.WriteMember("a", c.value));
        EXPECT_EQ(r.ReadMember("a"), c.member) << c.value;
        EXPECT_EQ(r.ReadMember("b"), "xy") << "the next member is untouched";
    }
}

TEST(RecordBuilder, ReleaseAndReallocateStartEmpty) {
    RecordBuilder r;
    ASSERT_NE(r.Allocate(), nullptr);
    ASSERT_TRUE(r.AddMember("a", 4, "abcd"));
    // The copy is taken before Release; its later Allocate clears its own members only.
    RecordBuilder copy = r;
    r.Release();
    EXPECT_EQ(r.BufferAddress(), nullptr);
    EXPECT_EQ(r.UsedSize(), 0);
    EXPECT_EQ(r.FindMember("a"), 0);
    EXPECT_EQ(copy.ReadMember("a"), "abcd") << "a copy owns its own buffer";
    ASSERT_NE(copy.Allocate(), nullptr);
    EXPECT_EQ(copy.FindMember("a"), 0);
    EXPECT_EQ(copy.UsedSize(), 0);
    ASSERT_TRUE(copy.AddMember("a", 4));
    EXPECT_EQ(copy.ReadMember("a"), std::string(4, '\0'));
}

TEST(RecordField, TextsAndNumbers) {
    RecordBuilder r;
    ASSERT_NE(r.Allocate(), nullptr);
    ASSERT_TRUE(r.AddMember("t", 8));
    ASSERT_TRUE(r.AddMember("n", 8));
    struct Case { std::string text, member, readBack; };
    // Text is stored as two-byte little-endian units, so an 8-byte member holds four characters,
    // and a zero terminator is written only when there is room for it.
    const Case cases[] = {
        {"ab", std::string("a\0b\0\0\0\0\0", 8), "ab"},
        {"abcd", std::string("a\0b\0c\0d\0", 8), "abcd"},      // fills the member: no terminator
        {"abcdef", std::string("a\0b\0c\0d\0", 8), "abcd"},    // cut to the member
        {"x", std::string("x\0\0\0c\0d\0", 8), "x"},           // the old tail stays behind the terminator
        {"", std::string("\0\0\0\0c\0d\0", 8), ""},            // empty text clears
        {"abc\xF0\x9F\x98\x80", std::string("a\0b\0c\0\0\0", 8), "abc"},  // never half an emoji
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        // After "abc" only two bytes are left, too few for the four-byte pair the emoji needs, so
        // the emoji is left out entirely.
        if (text.find('\xF0') != std::string::npos) text = Utf8ToText(text);
        ASSERT_TRUE(RecordField::WriteText(r, "t", text));
        EXPECT_EQ(r.ReadMember("t"), c.member) << c.text;
        EXPECT_EQ(RecordField::ReadText(r, "t"), c.readBack) << c.text;
    }
    EXPECT_FALSE(RecordField::WriteText(r, "missing", "x"));
    EXPECT_EQ(RecordField::ReadText(r, "missing"), "");

    // Numbers are written lowest byte first; reading 4 bytes below gives back only the low half.
    ASSERT_TRUE(RecordField::WriteUnsigned(r, "n", 0x0102030405060708ull, 8));
    EXPECT_EQ(r.ReadMember("n"), "\x08\x07\x06\x05\x04\x03\x02\x01");
    EXPECT_EQ(RecordField::ReadUnsigned(r, "n", 4), 0x05060708u);
    EXPECT_EQ(RecordField::ReadUnsigned(r, "n", 8), 0x0102030405060708ull);
    EXPECT_EQ(RecordField::ReadUnsigned(r, "missing", 8), 0u);
}

}  // namespace
