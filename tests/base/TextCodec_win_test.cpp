// Our own tables against the platform's code page 936: every character GBK holds must keep exactly the
// bytes Windows gives it, in both directions.
#include "base/TextCodec.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>

namespace {

bool IsPrivateUse(char16_t u) { return u >= 0xE000 && u <= 0xF8FF; }

std::string CodeHex(int lead, int trail) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02X%02X", lead, trail);
    return buf;
}

}  // namespace

TEST(TextCodecWin, TwoByteTableEqualsCodePage936) {
    int same = 0;
    int gb18030Characters = 0;
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
        for (int trail = 0x40; trail <= 0xFE; ++trail) {
            if (trail == 0x7F) continue;
            const char code[2] = {char(lead), char(trail)};
            wchar_t windows[4] = {};
            int n = MultiByteToWideChar(936, MB_ERR_INVALID_CHARS, code, 2, windows, 4);
            ASSERT_EQ(n, 1) << CodeHex(lead, trail);
            const std::u16string ours = TextToUtf16(std::string_view(code, 2));
            ASSERT_EQ(ours.size(), 1u) << CodeHex(lead, trail);
            if (ours[0] == char16_t(windows[0])) {
                ++same;
                // and back: Windows writes this character with these two bytes, and so do we
                char back[4] = {};
                BOOL defaultUsed = FALSE;
                int m = WideCharToMultiByte(936, 0, windows, 1, back, sizeof back, nullptr, &defaultUsed);
                ASSERT_EQ(m, 2) << CodeHex(lead, trail);
                EXPECT_FALSE(defaultUsed) << CodeHex(lead, trail);
                EXPECT_EQ(std::string(back, 2), std::string(code, 2)) << CodeHex(lead, trail);
                EXPECT_EQ(Utf16ToText(ours), std::string(code, 2)) << CodeHex(lead, trail);
            } else {
                // The few codes where code page 936 has only a private-use placeholder and GB18030 assigned
                // the real character (CJK radicals, ideographic description characters, the euro at A2E3).
                ++gb18030Characters;
                EXPECT_TRUE(IsPrivateUse(char16_t(windows[0]))) << CodeHex(lead, trail);
                EXPECT_FALSE(IsPrivateUse(ours[0])) << CodeHex(lead, trail);
            }
        }
    }
    EXPECT_EQ(same, 23940 - 81);
    EXPECT_EQ(gb18030Characters, 81);
}

TEST(TextCodecWin, SingleBytesEqualCodePage936) {
    for (int b = 0; b <= 0x80; ++b) {
        const char byte = char(b);
        wchar_t windows[2] = {};
        ASSERT_EQ(MultiByteToWideChar(936, 0, &byte, 1, windows, 2), 1) << b;
        EXPECT_EQ(TextToUtf16(std::string_view(&byte, 1)), std::u16string(1, char16_t(windows[0]))) << b;
    }
}

TEST(TextCodecWin, WideFormsForWindowsCalls) {
    const std::string text = Utf8ToText("下载 😀 한");
    const std::wstring wide = WideFromText(text);
    EXPECT_EQ(wide, L"下载 \U0001F600 한");
    EXPECT_EQ(TextFromWide(wide), text);
}
