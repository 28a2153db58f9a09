/*
 * Checks the text helpers against fixed tables: base64 with padding, and percent-decoding that
 * keeps malformed escapes and can convert UTF-8 to the program's text encoding. Also covered are a
 * lenient reader of the errno member of a server answer and removal of escaping backslashes that
 * respects multi-byte characters.
 */
#include "http/TextFunctions.h"

#include "base/TextCodec.h"

#include <gtest/gtest.h>

#include <climits>

namespace {
// Converts a UTF-8 literal into the encoding the functions return, so expected values match byte
// for byte.
std::string T(std::string_view utf8) { return Utf8ToText(utf8); }  // test literals are UTF-8
}  // namespace

TEST(TextFunctions, Base64Encode) {
    struct Case { std::string bytes, base64; };
    const Case cases[] = {
        {"", ""}, {"a", "YQ=="}, {"ab", "YWI="}, {"abc", "YWJj"}, {"abcd", "YWJjZA=="},
        {std::string("\0\xFF\xFE", 3), "AP/+"}, {"\xFB\xFF", "+/8="},
    };
    // Each three input bytes become four characters; one or two bytes left over are padded with
    // two or one equals signs, as the cases for a and ab show.
    for (const Case& c : cases) EXPECT_EQ(Base64Encode(c.bytes), c.base64) << c.bytes;
}

TEST(TextFunctions, UrlDecode) {
    struct Case { std::string text; bool fromUtf8; std::string result; const char* why; };
    const Case cases[] = {
        {"%2Fa%2fb", false, "/a/b", "either case of hex digit"},
        {"a+b", false, "a+b", "plus is not a space"},
        {"%E4%B8%AD", true, T("中"), "UTF-8 to our text"},
        {"%D6%D0", false, "\xD6\xD0", "bytes as they are"},
        {"%F0%9F%98%80.jpg", true, T("😀.jpg"), "emoji through UTF-8"},
        {"%00x", false, std::string("\0x", 2), "a zero byte"},
        {"100%", false, "100%", "percent at the end"},
        {"%4", false, "%4", "one digit at the end"},
        {"%zz%41", false, "%zzA", "not hex: kept"},
        {"%%41", false, "%A", "percent before an escape"},
        {"%FF", true, T("\uFFFD"), "invalid UTF-8 becomes U+FFFD"},
    };
    // Only a percent sign followed by two hex digits is decoded and anything else is copied, so in
    // %%41 the first percent stays and %41 still becomes A.
    for (const Case& c : cases) EXPECT_EQ(UrlDecode(c.text, c.fromUtf8), c.result) << c.why;
}

TEST(TextFunctions, ReadErrno) {
    struct Case { std::string response; int errnoValue; const char* why; };
    const Case cases[] = {
        {R"({"errno":-9,"request_id":1})", -9, "followed by another member"},
        {R"({"errno":0,"list":[]})", 0, "success"},
        {R"({"request_id":1,"errno":-62})", -62, "last member is still read"},
        {R"({"errno": 112, "x":1})", 112, "space after the colon"},
        {R"({"errno":+4,"x":1})", 4, "explicit plus"},
        {R"({"errno":"-9","x":1})", 0, "a string is no number"},
        {"<html><body>error</body></html>", 0, "HTML page"},
        {R"({"errno":,"x":1})", 0, "nothing there"},
        {R"({"errno":-)", 0, "sign only, at the end"},
        {R"({"errno":99999999999999,"x":1})", INT_MAX, "saturates"},
        {R"({"errno":-99999999999999,"x":1})", INT_MIN, "saturates negative"},
    };
    // Anything other than an optionally signed integer after the errno colon reads as 0, so 0
    // stands both for success and for an answer with no readable errno. Values outside int clamp
    // to INT_MAX or INT_MIN.
    for (const Case& c : cases) EXPECT_EQ(ReadErrno(c.response), c.errnoValue) << c.why;
}

TEST(TextFunctions, StripSlashes) {
    struct Case { std::string text; bool forward; std::string result; };
    const Case cases[] = {
        {R"(a\/b\/c)", false, "a/b/c"},
        {R"(a\/b\/c)", true, R"(a\b\c)"},
        {"", false, ""},
        {R"(http:\/\/d.example\/file?x=1)", false, "http://d.example/file?x=1"},
        // 乗 (81 5C): the second byte is 0x5C, but it is half of a character, not a backslash
        {"\x81\x5C\\/", false, "\x81\x5C/"},
    };
    // With forward false a backslash before a slash is dropped; with forward true the slash is
    // dropped and the backslash kept.
    for (const Case& c : cases) EXPECT_EQ(StripSlashes(c.text, c.forward), c.result) << c.text;
}
