/*
 * Table-driven tests of the cookie and header helpers. ReadResponseHeaders splits a raw response
 * block into the status text, the name=value pairs of its Set-Cookie lines and the last Location,
 * and it rewrites field names. MergeCookies combines a jar with the cookies a server returned. The
 * smaller helpers (CookieName, DedupeItems, TrimSpaces, RemoveSpaces) are checked on their own,
 * including the two-byte A1 A1 space and byte pairs that only look like it across a character
 * boundary. Non-ASCII literals are written in UTF-8 and converted through T, so every comparison
 * is in the program's own text encoding.
 */
#include "http/Cookies.h"

#include "base/TextCodec.h"

#include <gtest/gtest.h>

namespace {

// Byte escapes such as \xA1\xA1 are written raw because they are already in our text; only the
// UTF-8 literals with real characters pass through here.
std::string T(std::string_view utf8) { return Utf8ToText(utf8); }  // test literals are UTF-8

// Every field starts empty, so an expected "" cannot tell an unwritten field from one written
// empty.
struct HeaderResult {
    std::string responseHeaders, statusText, returnedCookies, location;
};

// Uses fresh variables on each call, because returnedCookies is appended to and would otherwise
// carry pairs over from the previous case.
HeaderResult Read(const std::string& block) {
    HeaderResult r;
    ReadResponseHeaders(block, r.responseHeaders, r.statusText, r.returnedCookies, r.location);
    return r;
}

}  // namespace

// A field name matches in any case. Set-Cookie needs no space after its colon, but Location does.
// From each Set-Cookie line only the pair before the first ';' is kept, and the pairs are joined
// with "; ". For example, "Location:/next" leaves location empty.
TEST(Cookies, ReadResponseHeaders) {
    struct Case { std::string block; std::string status, cookies, location; const char* why; };
    const Case cases[] = {
        {"HTTP/1.1 200 OK\r\nSet-Cookie: A=1; path=/\r\nSet-Cookie: B=2\r\n\r\n", "200 OK", "A=1; B=2", "",
         "first pair only, attributes dropped"},
        {"HTTP/1.1 200 OK\r\nset-cookie: a=1; HttpOnly\r\n\r\n", "200 OK", "a=1", "", "lower-case field name"},
        {"HTTP/1.1 200 OK\r\nSET-COOKIE:x=y;\r\n\r\n", "200 OK", "x=y", "", "upper case, no space"},
        {"HTTP/1.1 302 Found\r\nlocation: /next\r\n\r\n", "302 Found", "", "/next", "lower-case Location"},
        {"HTTP/1.1 302 Found\r\nLocation:/next\r\n\r\n", "302 Found", "", "", "Location without a space"},
        {"HTTP/1.1 302 Found\r\nLocation: /a\r\nLocation: /b\r\n\r\n", "302 Found", "", "/b", "last Location wins"},
        {"HTTP/1.1 200", "", "", "", "no CR LF after byte 10"},
        {"HTTP/1.1 \r\n", "", "", "", "empty status text"},
        {"", "", "", "", "empty block"},
        {"HTTP/1.1 200 OK\r\nSet-Cookie: BDCLND=abc%2Fdef; expires=Thu, 01-Jan-2099 00:00:00 GMT; path=/\r\n"
         "Content-Type: text/html\r\nSet-Cookie: BAIDUID=X:FG=1; max-age=1\r\n\r\n",
         "200 OK", "BDCLND=abc%2Fdef; BAIDUID=X:FG=1", "", "real-world attributes"},
        {"HTTP/1.1 200 OK\r\nAccess-Control-Expose-Headers: Set-Cookie\r\nVary: set-cookie; x\r\n\r\n", "200 OK", "", "",
         "a header that only mentions Set-Cookie carries no cookie"},
        {"HTTP/1.1 200 OK\r\nSet-Cookie: ; path=/\r\nSet-Cookie:\r\n\r\n", "200 OK", "", "", "empty pairs are no cookies"},
        {"HTTP/1.1 200 OK\r\nSet-Cookie: \xA1\xA1k=v\xA1\xA1; x\r\n", "200 OK", "k=v", "", "full-width spaces trimmed"},
        {"HTTP/1.1 200 OK\r\nSet-Cookie: " + T("名=值") + "\r\n", "200 OK", T("名=值"), "", "GBK text kept"},
    };
    // Each check prints the case's why text on failure, so a broken row names itself.
    for (const Case& c : cases) {
        HeaderResult r = Read(c.block);
        EXPECT_EQ(r.statusText, c.status) << c.why;
        EXPECT_EQ(r.returnedCookies, c.cookies) << c.why;
        EXPECT_EQ(r.location, c.location) << c.why;
    }
}

// Only the field name is rewritten to the spelling Set-Cookie. The value "my-set-cookie" keeps its
// lower case, so the rewrite is not a plain replace over the whole block.
TEST(Cookies, ResponseHeadersAreNormalisedOnlyInFieldNames) {
    HeaderResult r = Read("HTTP/1.1 200 OK\r\nset-cookie: v=my-set-cookie\r\nX: 1\r\n\r\n");
    EXPECT_EQ(r.responseHeaders, "HTTP/1.1 200 OK\r\nSet-Cookie: v=my-set-cookie\r\nX: 1\r\n\r\n");
    EXPECT_EQ(r.returnedCookies, "v=my-set-cookie");
}

TEST(Cookies, ReadResponseHeadersWritesCallerVariablesInOrder) {
    // One variable as both responseHeaders and location: the Location value when there is one, else the
    // (normalised) block. The header block may itself live in that variable.
    std::string both = "HTTP/1.1 302 Found\r\nLocation: /x\r\n\r\n";
    std::string status, cookies;
    // The same string is the input block and two of the outputs. The block must therefore be fully
    // read before the first write, and the location write, which comes last, leaves "/x".
    ReadResponseHeaders(both, both, status, cookies, both);
    EXPECT_EQ(both, "/x");
    EXPECT_EQ(status, "302 Found");

    // Without a Location line, the location variable keeps its old value instead of being cleared.
    std::string headers, location = "unchanged";
    ReadResponseHeaders("HTTP/1.1 200 OK\r\nset-cookie: a=1\r\n\r\n", headers, status, cookies, location);
    EXPECT_EQ(headers, "HTTP/1.1 200 OK\r\nSet-Cookie: a=1\r\n\r\n");
    EXPECT_EQ(location, "unchanged");

    std::string returned = "Z=9; ";  // appended to, as the caller's variable is
    ReadResponseHeaders("HTTP/1.1 200 OK\r\nSet-Cookie: a=1\r\n\r\n", headers, status, returned, location);
    // The existing text stays in front and the new pair follows it, giving "Z=9; a=1".
    EXPECT_EQ(returned, "Z=9; a=1");
}

// Returned cookies come first, then the jar items whose names were not returned. For example, jar
// "A=1; B=2" with "B=3; C=4" gives "B=3; C=4; A=1". A value of "deleted" drops the name, spaces
// are removed, and inside the jar the first item of a name is kept.
TEST(Cookies, MergeCookies) {
    struct Case { std::string jar, returned, merged; const char* why; };
    const Case cases[] = {
        {"A=1; B=2", "B=3; C=4", "B=3; C=4; A=1", "returned first, survivors after"},
        {"A=1; B=2", "B=deleted", "A=1", "deleted removes the cookie"},
        {"A = 1", "", "A=1", "spaces removed"},
        {"", "A=1; A=1", "A=1", "exact duplicates once"},
        {"", "", "", "both empty"},
        {"A=1", "", "A=1", "nothing returned"},
        {"", "A=deleted", "", "deleting an unknown cookie"},
        {"A=1;;B=2", "", "A=1; B=2", "empty items dropped"},
        {"A=1; B=2; A=3", "", "A=1; B=2", "the newer of two jar items of one name"},
        {"A=1", "a=2", "a=2; A=1", "names compare exactly"},
        {"K\xA1\xA1=\xA1\xA1v", "X=1", "X=1; K=v", "full-width spaces removed"},
        {"A=x=y", "A=z", "A=z", "the name ends at the first ="},
        {"FLAG; B=1", "FLAG", "FLAG; B=1", "an item without = is its own name"},
        {T("甲=乙"), "B=1", "B=1; " + T("甲=乙"), "GBK names"},
    };
    // The inputs are copied because MergeCookies rewrites both of them; afterwards the jar must
    // hold exactly the merged result it returns.
    for (const Case& c : cases) {
        std::string jar = c.jar, returned = c.returned;
        EXPECT_EQ(MergeCookies(jar, returned), c.merged) << c.why;
        EXPECT_EQ(jar, c.merged) << c.why;
    }
}

// The returned variable is rewritten too: its spaces go and its items are joined by ';' without a
// blank, while the merged jar uses "; ".
TEST(Cookies, MergeCookiesRewritesBothVariables) {
    std::string jar = "A = 1", returned = "B = 2 ; C=3";
    EXPECT_EQ(MergeCookies(jar, returned), "B=2; C=3; A=1");
    EXPECT_EQ(returned, "B=2;C=3");
}

// The name is the text before the first '=', trimmed of ASCII and A1 A1 spaces. An item without
// '=' is all name, and "=1" or "" give an empty name.
TEST(Cookies, CookieName) {
    struct Case { std::string item, name; };
    const Case cases[] = {
        {"A=1", "A"}, {" A =1", "A"}, {"A", "A"}, {" A ", "A"}, {"=1", ""}, {"", ""},
        {"A=b=c", "A"}, {"\xA1\xA1" "A\xA1\xA1=1", "A"},
        {"\xB0\xA1\xA1\xB0=1", "\xB0\xA1\xA1\xB0"},  // A1 A1 straddling two characters is not a space
    };
    for (const Case& c : cases) EXPECT_EQ(CookieName(c.item), c.name) << c.item;
}

// Keeps the first occurrence of each item and compares exactly, so "a" and "A" both stay. Empty
// items are deduplicated like any other: "a; ; ; b" splits into a, "", "", b and becomes "a; ; b".
// An empty separator returns the text unchanged.
TEST(Cookies, DedupeItems) {
    struct Case { std::string text, separator, result; };
    const Case cases[] = {
        {"a; b; a; c; b", "; ", "a; b; c"}, {"", "; ", ""}, {"a", "; ", "a"},
        {"a|a|A", "|", "a|A"}, {"a; a", "", "a; a"}, {"a; ; ; b", "; ", "a; ; b"},
    };
    for (const Case& c : cases) EXPECT_EQ(DedupeItems(c.text, c.separator), c.result) << c.text;
}

// TrimSpaces removes ASCII and A1 A1 spaces only at the ends, while RemoveSpaces removes them
// everywhere. Both match A1 A1 only when it starts on a character boundary.
TEST(Cookies, Spaces) {
    EXPECT_EQ(TrimSpaces(" \xA1\xA1 a b \xA1\xA1"), "a b");
    EXPECT_EQ(TrimSpaces("\xA1\xA1"), "");
    EXPECT_EQ(RemoveSpaces("a \xA1\xA1 b"), "ab");
    EXPECT_EQ(RemoveSpaces("\xB0\xA1\xA1\xB0"), "\xB0\xA1\xA1\xB0");  // 啊 then 0xA1B0: no space inside
}
