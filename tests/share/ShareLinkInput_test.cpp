#include "share/ShareLinkInput.h"

#include <gtest/gtest.h>

#include "base/TextCodec.h"

namespace {

struct PasteCase {
    const char* pasted;  // UTF-8
    const char* typed;   // UTF-8
    const char* link;
    const char* code;
};

const PasteCase kCases[] = {
    {"https://pan.example/s/1abc", "", "https://pan.example/s/1abc", ""},
    {"  https://pan.example/s/1abc \t", " x7k2 ", "https://pan.example/s/1abc", "x7k2"},
    {"\u3000https://pan.example/s/1abc\u3000", "", "https://pan.example/s/1abc", ""},
    {"pan.example/s/1abc", "", "https://pan.example/s/1abc", ""},
    {"127.0.0.1:8123/s/1demo", "", "https://127.0.0.1:8123/s/1demo", ""},
    {"http://127.0.0.1:8123/s/1demo", "", "http://127.0.0.1:8123/s/1demo", ""},
    {"HTTP://127.0.0.1:8123/s/1demo", "", "HTTP://127.0.0.1:8123/s/1demo", ""},
    // a code in the link
    {"https://pan.example/s/1abc?pwd=x7k2", "", "https://pan.example/s/1abc", "x7k2"},
    {"https://pan.example/s/1abc?pwd=x7k2&from=copy", "", "https://pan.example/s/1abc?from=copy", "x7k2"},
    {"https://pan.example/s/1abc?from=copy&pwd=x7k2", "", "https://pan.example/s/1abc?from=copy", "x7k2"},
    {"https://pan.example/s/1abc?from=copy&pwd=x7k2&t=1", "", "https://pan.example/s/1abc?from=copy&t=1", "x7k2"},
    {"https://pan.example/s/1abc?pwd=x7k2#list", "", "https://pan.example/s/1abc#list", "x7k2"},
    {"pan.example/s/1abc?pwd=x7k2", "", "https://pan.example/s/1abc", "x7k2"},
    // the typed code wins over the pasted one, but the link is cleaned either way
    {"https://pan.example/s/1abc?pwd=x7k2", "zz99", "https://pan.example/s/1abc", "zz99"},
    {"https://pan.example/s/1abc 提取码: x7k2", "ab12", "https://pan.example/s/1abc", "ab12"},
    // a code written after the link, in the forms people paste
    {"https://pan.example/s/1abc 提取码: x7k2", "", "https://pan.example/s/1abc", "x7k2"},
    {"https://pan.example/s/1abc 提取码：x7k2", "", "https://pan.example/s/1abc", "x7k2"},
    {"https://pan.example/s/1abc  提取码 ： x7k2 ", "", "https://pan.example/s/1abc", "x7k2"},
    {"https://pan.example/s/1abc 密码: x7k2", "", "https://pan.example/s/1abc", "x7k2"},
    {"https://pan.example/s/1abc 密码：x7k2", "", "https://pan.example/s/1abc", "x7k2"},
    {"https://pan.example/s/1abc提取码:x7k2", "", "https://pan.example/s/1abc", "x7k2"},
    {"链接: https://pan.example/s/1abc 提取码: x7k2 复制这段内容后打开手机App，操作更方便哦", "",
     "https://pan.example/s/1abc", "x7k2"},
    {"链接：pan.example/s/1abc 提取码：x7k2", "", "https://pan.example/s/1abc", "x7k2"},
    {"看看这个 https://pan.example/s/1abc 提取码: x7k2", "", "https://pan.example/s/1abc", "x7k2"},
    {"https://pan.example/s/1abc?pwd=aaaa 提取码: bbbb", "", "https://pan.example/s/1abc", "bbbb"},
    // nothing usable
    {"", "", "", ""},
    {"   ", " ", "", ""},
    {"提取码: x7k2", "", "", "x7k2"},
};

TEST(ShareLinkInput, PastedTextGivesLinkAndCode) {
    for (const PasteCase& c : kCases) {
        ShareLinkInput got = ParseShareLinkInput(Utf8ToText(c.pasted), Utf8ToText(c.typed));
        EXPECT_EQ(TextToUtf8(got.link), c.link) << "pasted: " << c.pasted << " typed: " << c.typed;
        EXPECT_EQ(TextToUtf8(got.code), c.code) << "pasted: " << c.pasted << " typed: " << c.typed;
    }
}

TEST(ShareLinkInput, MarkersAreMatchedOnCharacterBoundaries) {
    // 密码 is C3DC C2EB in GBK. The characters 81C3, DCC2 and EBB0 hold the same four bytes starting in the
    // middle of the first one; a byte search would take ": x7k2" that follows as a code.
    std::string text = "https://pan.example/s/1abc \x81\xC3\xDC\xC2\xEB\xB0: x7k2";
    ShareLinkInput got = ParseShareLinkInput(text);
    EXPECT_EQ(got.code, "");
    EXPECT_EQ(got.link, "https://pan.example/s/1abc");

    // A stray lead byte (found by fuzzing) does not swallow the blank after it: the link still ends there.
    got = ParseShareLinkInput("pan.example/s/1abc\xBA x7k2 more");
    EXPECT_EQ(got.link, "https://pan.example/s/1abc\xBA");

    // The same characters after a real marker do not disturb it.
    got = ParseShareLinkInput(text + Utf8ToText(" 密码: ab12"));
    EXPECT_EQ(got.code, "ab12");
}

}  // namespace
