/*
 * Checks the byte-level search helpers on the program's own text encoding rather than UTF-8.
 * FindText gives a 1-based byte position or -1, TextBetween gives the text between two markers,
 * and ReplaceText gives a copy with the matches replaced. The cases require that a match starts
 * only on a character boundary, so two-byte and four-byte characters are never split. They also
 * require that ignoring case folds only ASCII letters, never trail bytes that happen to share
 * their values.
 */
#include "base/TextSearch.h"

#include "base/TextCodec.h"

#include <gtest/gtest.h>

namespace {
// Converts so that positions count the encoded bytes FindText sees: T("中文") is four bytes, which
// is why 文 is found at 3, not at 2.
std::string T(std::string_view utf8) { return Utf8ToText(utf8); }  // test literals are UTF-8
}  // namespace

TEST(TextSearch, FindText) {
    // start and found are 1-based byte positions and found is -1 when nothing matches; for
    // example, "bc" in "abcabc" searched from 3 skips the match at 2 and gives 5.
    struct Case { std::string text, what; int start; bool ignoreCase; int found; const char* why; };
    const Case cases[] = {
        {"abcabc", "bc", 1, false, 2, "first occurrence"},
        {"abcabc", "bc", 3, false, 5, "at or after start"},
        {"abcabc", "bc", 5, false, 5, "start on the occurrence"},
        {"abcabc", "bc", 6, false, -1, "nothing after start"},
        {"abcabc", "BC", 1, false, -1, "case significant"},
        {"abcabc", "BC", 1, true, 2, "ASCII case ignored"},
        {"abc", "", 2, false, 2, "empty found at start"},
        {"abc", "", 4, false, 4, "empty found just past the end"},
        {"abc", "a", 5, false, -1, "start past the end"},
        {"abc", "a", 0, false, 1, "start below 1 counts as 1"},
        {"", "a", 1, false, -1, "empty text"},
        // 中 D6D0 文 CEC4: the bytes D0 CE straddle two characters and are no character of the text
        {T("中文"), "\xD0\xCE", 1, false, -1, "no match across a character boundary"},
        {T("中文"), T("文"), 1, false, 3, "two-byte character"},
        {T("中"), "\xD6", 1, false, -1, "a lone lead byte is not the start of a character"},
        // 丂 is 81 40 and 乀 is 81 61 ("@" and "a" as trail bytes): ignoring case must not fold trail bytes
        {"\x81\x41", "\x81\x61", 1, true, -1, "trail bytes are not letters"},
        {"x\x81\x41" "A", "a", 1, true, 4, "a trail byte 0x41 is not the letter A"},
        {T("😀a"), "a", 1, false, 5, "four-byte characters are units"},
        {std::string("\x94\x39\xFC\x36", 4) + "9", "9", 1, false, 5, "digits inside a four-byte code are not digits"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindText(c.text, c.what, c.start, c.ignoreCase), c.found) << c.why;
}

// The right marker is looked for only after the left one, and the result is empty when either
// marker is missing or nothing lies between them.
TEST(TextSearch, TextBetween) {
    struct Case { std::string text, left, right; int start; bool ignoreCase; std::string result; const char* why; };
    const std::string json = R"({"errno":0,"a":"x","b":"y"})";
    const Case cases[] = {
        {json, T("#引号a#引号:#引号"), T("#引号"), 1, false, "x", "#引号 stands for a double quote"},
        {json, "\"b\":\"", "\"", 1, false, "y", "plain quotes work too"},
        {"abc", "x", "c", 1, false, "", "left missing"},
        {"abc", "a", "z", 1, false, "", "right missing"},
        {"abc", "a", "b", 1, false, "", "nothing between"},
        {"a1b a2b", "a", "b", 2, false, "2", "search from start"},
        {"<B>bold</b>", "<b>", "</B>", 1, true, "bold", "markers ignore ASCII case"},
        {"<B>bold</b>", "<b>", "</B>", 1, false, "", "case significant by default"},
        {"b]a[x]", "[", "]", 1, false, "x", "right found after left, never before it"},
        {T("名称：文件。"), T("名称："), T("。"), 1, false, T("文件"), "Chinese markers"},
        {"xyz", "", "z", 1, false, "xy", "empty left marker starts at start"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TextBetween(c.text, c.left, c.right, c.start, c.ignoreCase), c.result) << c.why;
}

// Matches are replaced left to right without overlap, so in "aaa" the pattern "aa" takes the first
// two bytes and the last "a" stays; an empty pattern changes nothing.
TEST(TextSearch, ReplaceText) {
    EXPECT_EQ(ReplaceText("a-b-c", "-", "+"), "a+b+c");
    EXPECT_EQ(ReplaceText("aaa", "aa", "b"), "ba");
    EXPECT_EQ(ReplaceText("abc", "", "x"), "abc");
    EXPECT_EQ(ReplaceText(T("中文"), "\xD0\xCE", "!"), T("中文"));  // never inside characters
}
