/*
 * Checks conversions between UTF-16, UTF-8 and our text, a multibyte encoding whose two-byte codes
 * follow code page 936 and whose four-byte codes cover the rest of Unicode. The tests cover single
 * characters in both directions, a round trip of every scalar value and of every two-byte code,
 * bytes that form no character, and unpaired surrogates. They also cover the zero-terminated wide
 * byte form and the length of the character at a position. Failures print codes through the Hex
 * helpers so differences show as digits.
 */
#include "base/TextCodec.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Two uppercase digits per byte with no separator, so "\xD6\xD0" reads D6D0, as the UTF-8 check
// below expects.
std::string Hex(std::string_view bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// Four digits per UTF-16 unit, with units separated by spaces: u"ab" reads 0061 0062.
std::string Hex(std::u16string_view wide) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (char16_t u : wide) {
        if (!out.empty()) out += ' ';
        for (int shift = 12; shift >= 0; shift -= 4) out += digits[(u >> shift) & 15];
    }
    return out;
}

}  // namespace

// Characters and their bytes in our encoding, both directions. The four-byte values are GB18030's.
TEST(TextCodec, KnownCharacters) {
    struct Case { std::u16string wide; std::string text; const char* what; };
    const Case cases[] = {
        {u"", "", "empty"},
        {u"abc\r\n", "abc\r\n", "ASCII is itself"},
        {std::u16string(1, u'\0'), std::string(1, '\0'), "a zero byte is kept"},
        {u"中文", "\xD6\xD0\xCE\xC4", "GB2312 characters"},
        {u"\u4E02", "\x81\x40", "first GBK code"},
        {u"\u00B7\u2014", "\xA1\xA4\xA1\xAA", "the two GBK/GB18030 dispute points follow code page 936"},
        {u"\u3000", "\xA1\xA1", "full-width space"},
        {u"\u20AC", "\x80", "euro is code page 936's single byte"},
        {u"\uE000", "\xAA\xA1", "user-defined area keeps its two-byte code"},
        {u"\u0080", std::string("\x81\x30\x81\x30", 4), "first four-byte code"},
        {u"\uFFFF", std::string("\x84\x31\xA4\x39", 4), "last BMP four-byte code"},
        {u"\uD55C", std::string("\x83\x36\x84\x33", 4), "Hangul syllable han"},
        {u"\U0001F600", std::string("\x94\x39\xFC\x36", 4), "emoji"},
        {u"\U00010000", std::string("\x90\x30\x81\x30", 4), "first supplementary"},
        {u"\U0010FFFF", std::string("\xE3\x32\x9A\x35", 4), "last scalar value"},
        {u"\U00020000", std::string("\x95\x32\x82\x36", 4), "CJK extension B"},
    };
    for (const Case& c : cases) {
        // Each case is checked in both directions, so one table row pins the encoder and the
        // decoder together.
        EXPECT_EQ(Hex(Utf16ToText(c.wide)), Hex(c.text)) << c.what;
        EXPECT_EQ(Hex(TextToUtf16(c.text)), Hex(c.wide)) << c.what;
    }
}

TEST(TextCodec, NamesOutsideGbkRoundTrip) {
    // A shared file's name with Hangul and an emoji must come back exactly, not as "?".
    const std::string utf8 = "한국어 사진 😀🎉 照片.jpg";  // source files are UTF-8
    // Characters outside the two-byte table must get four-byte codes instead of '?'. So the result
    // holds no '?', and it converts back to the same UTF-8.
    const std::string text = Utf8ToText(utf8);
    EXPECT_EQ(text.find('?'), std::string::npos);
    EXPECT_EQ(TextToUtf8(text), utf8);
    // Two names differing only in their non-GBK characters stay different.
    EXPECT_NE(Utf8ToText(u8"😀.txt"), Utf8ToText(u8"😁.txt"));
}

TEST(TextCodec, EveryScalarValueRoundTrips) {
    std::u16string all;
    // Surrogate code points are skipped because they are not scalar values; the rest go in as one
    // unit or as a pair. For U+1F600, cp - 0x10000 is 0xF600; shifted right by 10 that gives 0x3D,
    // so D83D, and its low 10 bits 0x200 give DE00.
    for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
        if (cp >= 0xD800 && cp <= 0xDFFF) continue;
        if (cp < 0x10000) {
            all += char16_t(cp);
        } else {
            all += char16_t(0xD800 + ((cp - 0x10000) >> 10));
            all += char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF));
        }
    }
    const std::string text = Utf16ToText(all);
    // The search starts at offset 0x40 because every code below 0x80 is one byte, so '?' itself
    // (0x3F) sits at offset 0x3F. Any later '?' would be a lost character.
    EXPECT_EQ(text.find('?', 0x40), std::string::npos);  // no character was lost to "?"
    const std::u16string back = TextToUtf16(text);
    ASSERT_EQ(back.size(), all.size());
    size_t mismatches = 0;
    for (size_t i = 0; i < all.size(); ++i) {
        // Every mismatch is counted, but only the first ten are reported, so one systematic error
        // does not flood the output.
        if (back[i] != all[i] && mismatches++ < 10) ADD_FAILURE() << "unit " << i << ": " << Hex(all.substr(i, 1));
    }
    EXPECT_EQ(mismatches, 0u);
}

TEST(TextCodec, EveryTwoByteCodeRoundTrips) {
    // All 23940 two-byte codes are assigned and distinct; only A2E3 (GB18030's euro) writes back as 0x80.
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
        for (int trail = 0x40; trail <= 0xFE; ++trail) {
            if (trail == 0x7F) continue;
            const std::string code{char(lead), char(trail)};
            const std::u16string wide = TextToUtf16(code);
            ASSERT_EQ(wide.size(), 1u) << Hex(code);
            // A2E3 decodes to the euro, whose encoding is the single byte 0x80 per the known
            // cases, so only its decoding is checked.
            if (code == "\xA2\xE3") {
                EXPECT_EQ(wide, u"\u20AC");
                continue;
            }
            EXPECT_EQ(Hex(Utf16ToText(wide)), Hex(code));
        }
    }
}

// Bytes that form no character decode to U+FFFD one byte at a time, and whatever follows is still read.
TEST(TextCodec, InvalidBytesDecodeToReplacementPerByte) {
    struct Case { std::string text; std::u16string wide; const char* what; };
    const Case cases[] = {
        {"\xFF", u"\uFFFD", "0xFF is never a character"},
        {"\x81", u"\uFFFD", "lead byte at the end"},
        {"a\x81", u"a\uFFFD", "lead byte at the end after text"},
        {"\x81\x7F", u"\uFFFD\x7F", "0x7F is no trail byte"},
        {"\x81 b", u"\uFFFD b", "space after a lead byte"},
        {"\x81\x30", u"\uFFFD\x30", "truncated four-byte code"},
        {"\x81\x30\x81", u"\uFFFD\x30\uFFFD", "truncated four-byte code, three bytes"},
        {"\x81\x30\x81\x20", u"\uFFFD\x30\uFFFD ", "bad fourth byte"},
        {"\x81\x30\x20\x30", u"\uFFFD\x30 \x30", "bad third byte"},
        {"\x84\x31\xA5\x30", u"\uFFFD\x31\uFFFD\x30", "past the BMP four-byte area"},
        {"\x8F\x39\xFE\x39", u"\uFFFD\x39\uFFFD\x39", "gap before the supplementary area"},
        {"\xE3\x32\x9A\x36", u"\uFFFD\x32\uFFFD\x36", "past U+10FFFF"},
        {"\xFE\x39\xFE\x39", u"\uFFFD\x39\uFFFD\x39", "highest four-byte shape"},
        {"\xD6\xD0\xFF\xCE\xC4", u"中\uFFFD文", "a stray byte between characters"},
    };
    // Each bad byte becomes one U+FFFD and decoding resumes at the next byte, so a digit or space
    // behind a broken lead byte is kept as itself.
    for (const Case& c : cases) EXPECT_EQ(Hex(TextToUtf16(c.text)), Hex(c.wide)) << c.what;
}

TEST(TextCodec, UnpairedSurrogatesEncodeAsQuestionMark) {
    struct Case { std::u16string wide; std::string text; };
    const Case cases[] = {
        {u"a\xD800" "b", "a?b"},
        {u"\xDC00", "?"},
        {u"\xDBFF", "?"},
        {u"\xDC00\xD800", "??"},  // wrong order is two unpaired halves
        {u"\xD800\xD800\xDC00", std::string("?\x90\x30\x81\x30", 5)},
    };
    // Each surrogate without its partner encodes as one '?', while a valid pair right after a lone
    // high half still gets its four-byte code.
    for (const Case& c : cases) EXPECT_EQ(Hex(Utf16ToText(c.wide)), Hex(c.text)) << Hex(c.wide);
}

TEST(TextCodec, Utf8Decoding) {
    struct Case { std::string utf8; std::u16string wide; const char* what; };
    const Case cases[] = {
        {"\xE4\xB8\xAD", u"中", "three bytes"},
        {"\xF0\x9F\x98\x80", u"\U0001F600", "four bytes"},
        {"\xC3\xA9", u"\u00E9", "two bytes"},
        {"\xC0\x80", u"\uFFFD\uFFFD", "overlong zero"},
        {"\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD", "overlong slash"},
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD", "encoded surrogate"},
        {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD", "above U+10FFFF"},
        {"\xE4\xB8", u"\uFFFD\uFFFD", "truncated at the end"},
        {"\xE4\xB8x", u"\uFFFD\uFFFDx", "truncated before ASCII"},
        {"\x80x", u"\uFFFDx", "stray continuation byte"},
        {"\xFF\xFE", u"\uFFFD\uFFFD", "bytes never used by UTF-8"},
    };
    // Every byte of an overlong form, an encoded surrogate or a value above U+10FFFF becomes its
    // own U+FFFD, and ASCII after a truncated sequence still comes through.
    for (const Case& c : cases) EXPECT_EQ(Hex(Utf8ToUtf16(c.utf8)), Hex(c.wide)) << c.what;
    // In the other direction, a lone surrogate is written as EF BF BD, the UTF-8 of U+FFFD.
    EXPECT_EQ(Utf16ToUtf8(u"a\xD800z"), "a\xEF\xBF\xBDz");
    EXPECT_EQ(Hex(Utf8ToText("\xE4\xB8\xAD")), "D6D0");
    EXPECT_EQ(TextToUtf8("\xD6\xD0"), "\xE4\xB8\xAD");
}

TEST(TextCodec, WideByteSets) {
    EXPECT_EQ(TextToWide(""), "");
    // The wide form is UTF-16 little-endian bytes with a closing zero unit: "a" gives 61 00
    // followed by 00 00. A four-byte code gives a surrogate pair.
    EXPECT_EQ(Hex(TextToWide("a")), "61000000");
    EXPECT_EQ(Hex(TextToWide("\xD6\xD0")), "2D4E0000");
    EXPECT_EQ(Hex(TextToWide(std::string("\x94\x39\xFC\x36", 4))), "3DD800DE0000");
    // back up to the first zero unit; an odd last byte is no unit
    EXPECT_EQ(WideToText(std::string("a\0b\0\0\0c\0", 8)), "ab");
    EXPECT_EQ(WideToText(std::string("a\0b", 3)), "a");
    EXPECT_EQ(WideToText(""), "");
    EXPECT_EQ(WideToText(TextToWide("\xD6\xD0\xCE\xC4")), "\xD6\xD0\xCE\xC4");
}

TEST(TextCodec, CharLength) {
    struct Case { std::string text; size_t pos; size_t length; };
    const Case cases[] = {
        {"a", 0, 1},       {"a", 1, 0},          {"\xD6\xD0", 0, 2}, {"\xD6\xD0", 1, 1},
        {"\x80", 0, 1},    {"\xFF", 0, 1},       {"\x81", 0, 1},     {std::string("\x94\x39\xFC\x36", 4), 0, 4},
        {"\x81\x30\x81", 0, 1},
    };
    // Returns the byte count of the character starting at pos: 0 at the end, 2 or 4 for a whole
    // code, and 1 for a byte that starts no complete code, such as a lead byte at the end or a
    // truncated four-byte prefix.
    for (const Case& c : cases) EXPECT_EQ(TextCharLength(c.text, c.pos), c.length) << Hex(c.text) << " @" << c.pos;
}
