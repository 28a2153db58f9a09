// Decoding a page from its declared character set into our text; compared in UTF-8 for readability.
#include "base/Charsets.h"

#include <gtest/gtest.h>

#include "base/TextCodec.h"

using namespace std::string_literals;

namespace {

std::string U8(const char8_t* s) { return reinterpret_cast<const char*>(s); }

TEST(CharsetsTest, KnownSetsDecodeToOurText) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string expectedUtf8;
    } cases[] = {
        {"utf-8", "a\xE4\xB8\xAD", U8(u8"a中")},
        {"UTF8", "\xEF\xBB\xBFx", "x"},  // byte-order mark dropped
        {"big5", "\xA4\xA4\xA4\xE5", U8(u8"中文")},
        {"BIG5", "<\xA4\xA4>", U8(u8"<中>")},
        {"shift_jis", "\x93\xFA\x96\x7B\x8C\xEA\xB6\xC5", U8(u8"日本語ｶﾅ")},
        {"Windows-31J", "\x82\xA0", U8(u8"あ")},
        {"euc-kr", "\xC7\xD1\xB1\xB9\xBE\xEE\x8C\x63", U8(u8"한국어똠")},  // 똠: a code page 949 extension
        {"ks_c_5601-1987", "\xC7\xD1", U8(u8"한")},
        {"iso-8859-1", "caf\xE9 \x80", U8(u8"café \u0080")},
        {"windows-1251", "\xCF\xF0\xE8\xE2\xE5\xF2", U8(u8"Привет")},
        {"windows-1252", "\x80 caf\xE9", U8(u8"€ café")},
        {"cp1256", "\xE3\xD1\xCD\xC8\xC7", U8(u8"مرحبا")},
        {"windows-1258", "\xD2", U8(u8"\u0309")},
        {"utf-16le", "a\0\x2D\x4E"s, U8(u8"a中")},
        {"unicode", "\xFF\xFE" "a\0"s, "a"},
        {"utf-16be", "\0a\x4E\x2D"s, U8(u8"a中")},
        {"utf-16", "\xFE\xFF\0a"s, "a"},  // the mark says big-endian
        {"gbk", "\xD6\xD0\xFF", "\xE4\xB8\xAD\xEF\xBF\xBD"},  // our own encoding: the bytes as they are
        {"GB18030", "\x81\x30\x81\x30", U8(u8"\u0080")},
    };
    for (const Case& c : cases) {
        std::optional<std::string> text = DecodeCharset(c.name, c.bytes);
        ASSERT_TRUE(text.has_value()) << c.name;
        EXPECT_EQ(TextToUtf8(*text), c.expectedUtf8) << c.name;
    }
    // for our own encoding the bytes are handed back unchanged
    EXPECT_EQ(DecodeCharset("GBK", "\xD6\xD0\xFF"), "\xD6\xD0\xFF");
}

TEST(CharsetsTest, BrokenInputBecomesReplacementCharactersWithoutSwallowingWhatFollows) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string expectedUtf8;
    } cases[] = {
        {"big5", "\xA4<", U8(u8"\uFFFD<")},          // lead byte before an ASCII byte: the "<" survives
        {"big5", "x\xA4", U8(u8"x\uFFFD")},          // lead byte at the end
        {"shift_jis", "\x81\x7F" "a", U8(u8"\uFFFD\u007Fa")},  // 0x7F is no trail byte of 932
        {"euc-kr", "\xC9\xA1", U8(u8"\uFFFD\uFFFD")},  // an unassigned code: neither byte is a character
        {"utf-8", "\xC3(", U8(u8"\uFFFD(")},
        {"utf-16le", "a\0b"s, U8(u8"a\uFFFD")},       // odd last byte
    };
    for (const Case& c : cases) {
        std::optional<std::string> text = DecodeCharset(c.name, c.bytes);
        ASSERT_TRUE(text.has_value()) << c.name;
        EXPECT_EQ(TextToUtf8(*text), c.expectedUtf8) << c.name << " " << c.bytes;
    }
}

TEST(CharsetsTest, TextEndsAtTheFirstNulCharacter) {
    EXPECT_EQ(DecodeCharset("utf-8", "ab\0cd"s), "ab");
    EXPECT_EQ(DecodeCharset("utf-16le", "a\0\0\0b\0"s), "a");
    EXPECT_EQ(DecodeCharset("big5", "\xA4\xA4\0x"s), "\xD6\xD0");
    EXPECT_EQ(DecodeCharset("gb2312", "a\0b"s), "a");
}

TEST(CharsetsTest, UnknownNamesAreRefused) {
    for (const char* name : {"", "utf-7", "x-mac-roman", "utf-8 ", "koi8-r", "gbk2"})
        EXPECT_FALSE(DecodeCharset(name, "abc").has_value()) << name;
}

}  // namespace
