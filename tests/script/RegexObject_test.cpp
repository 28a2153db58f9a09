/*
 * Tests a regex object whose Execute compiles a pattern with case, multiline, global and
 * quote-placeholder options, runs it over a subject and keeps the matches. MatchText,
 * SubMatchText, MatchCount, SubMatchCount, Replace and Pattern then read those kept results.
 * Matches and groups are numbered from 1, and positions are byte offsets into the subject, with -1
 * for anything absent. A non-matching subject still makes Execute return true; only a rejected
 * pattern or an over-long subject makes it return false, and either one clears the results. Most
 * cases build a fresh object so one case's matches cannot leak into the next.
 */
#include "script/RegexObject.h"

#include <gtest/gtest.h>

#include "base/TextCodec.h"

namespace {

// Literals below are UTF-8 in the source; the object works on our encoding.
std::string T(const char8_t* utf8) { return Utf8ToText(reinterpret_cast<const char*>(utf8)); }

// Starts at "<meta", then takes lazily up to "charset=", then at most one non-word character such
// as a quote, then captures word characters and hyphens. For charset="UTF-8", the class [^\w]?
// takes the opening quote and group 1 stops at the closing one, giving UTF-8. The lazy part does
// not cross LF or CRLF, which the broken cases below rely on.
const char* kCharsetPattern = R"(<meta.+?charset=[^\w]?([-\w]+))";

TEST(RegexObject, CharsetMetaTag) {
    struct Case { const char* name; std::string subject; bool matches; std::string charset; };
    // The uppercase META in "plain" matches because the two-argument Execute is case-insensitive.
    // Cases with no match expect an empty charset, because SubMatchText of a missing match returns
    // "".
    const Case cases[] = {
        {"quoted", R"(<html><head><meta http-equiv="Content-Type" content="text/html; charset="UTF-8"></head>)", true, "UTF-8"},
        {"plain", "<META content=\"text/html; charset=gbk\">", true, "gbk"},
        {"html5", "<meta charset='gb2312' />", true, "gb2312"},
        {"broken before charset (LF)", "<meta http-equiv=\"Content-Type\"\ncontent=\"text/html; charset=utf-8\">", false, ""},
        {"broken before charset (CRLF)", "<meta content=\"text/html;\r\ncharset=utf-8\">", false, ""},
        {"no meta tag", "<html><body>charset=utf-8</body></html>", false, ""},
    };
    for (const Case& c : cases) {
        RegexObject re;
        ASSERT_TRUE(re.Execute(kCharsetPattern, c.subject)) << c.name;
        EXPECT_EQ(re.MatchCount() > 0, c.matches) << c.name;
        EXPECT_EQ(re.SubMatchText(1, 1), c.charset) << c.name;
    }
}

TEST(RegexObject, RejectedPatternGivesFalseAndEmptyResults) {
    // Each of these patterns must be refused: unbalanced parentheses, an unterminated class,
    // reversed quantifier bounds, a quantifier with nothing to repeat, a trailing backslash, a
    // named group and a reversed range.
    const char* patterns[] = {"(", "a)", "[a-", "a{2,1}", "*a", "\\", "(?<name>a)", "[z-a]"};
    for (const char* pattern : patterns) {
        RegexObject re;
        ASSERT_TRUE(re.Execute("a", "aaa"));  // earlier results must not survive a failed Execute
        EXPECT_FALSE(re.Execute(pattern, "aaa")) << pattern;
        EXPECT_EQ(re.MatchCount(), 0) << pattern;
        EXPECT_EQ(re.SubMatchCount(), 0) << pattern;
        EXPECT_EQ(re.MatchText(1), "") << pattern;
        EXPECT_EQ(re.Replace("x"), "") << pattern;
        // The rejected pattern is still reported by Pattern even though every result is cleared.
        EXPECT_EQ(re.Pattern(), pattern);
    }
}

TEST(RegexObject, Options) {
    struct Case {
        // The option fields follow Execute's argument order after pattern and subject. Here count
        // is MatchCount and first is MatchText(1).
        const char* pattern; const char* subject; bool caseSensitive, multiline, global; int count; const char* first;
    };
    // With multiline off, ^ and $ hold only at the subject's ends, so "^b$" finds nothing. CR LF
    // also counts as a line end. The dot excludes both \n and \r, so "a.c" finds only "abc". Empty
    // matches count: "" over "ab" matches at offsets 0, 1 and 2, and "a*" over "baaa" gives "" at
    // 0, "aaa" at 1 and "" at 4.
    const Case cases[] = {
        {"META", "<meta>", false, true, true, 1, "meta"},
        {"META", "<meta>", true, true, true, 0, ""},
        {"[A-Z]+", "abc", false, true, true, 1, "abc"},
        {"^b$", "a\nb\nc", false, true, true, 1, "b"},
        {"^b$", "a\r\nb\r\nc", false, true, true, 1, "b"},
        {"^b$", "a\nb\nc", false, false, true, 0, ""},
        {"^a", "a\na", false, true, true, 2, "a"},
        {"^a", "a\na", false, false, true, 1, "a"},
        {"a", "aaa", false, true, false, 1, "a"},
        {"a.c", "a\nc a\rc abc", false, true, true, 1, "abc"},
        {"", "ab", false, true, true, 3, ""},
        {"a*", "baaa", false, true, true, 3, ""},
    };
    for (const Case& c : cases) {
        RegexObject re;
        ASSERT_TRUE(re.Execute(c.pattern, c.subject, c.caseSensitive, c.multiline, c.global)) << c.pattern;
        EXPECT_EQ(re.MatchCount(), c.count) << c.pattern << " over " << c.subject;
        EXPECT_EQ(re.MatchText(1), c.first) << c.pattern << " over " << c.subject;
    }
}

TEST(RegexObject, MatchesAndGroupsWithPositions) {
    RegexObject re;
    // The second group is optional, so "bb=" matches with group 2 left out.
    ASSERT_TRUE(re.Execute(R"((\w+)=(\d+)?)", "a=1 bb= c=33"));
    ASSERT_EQ(re.MatchCount(), 3);
    EXPECT_EQ(re.SubMatchCount(), 2);
    struct Expect { int match, group; const char* text; int position; };
    // The offsets count bytes in "a=1 bb= c=33", so c sits at 8 and "33" at 10. Match 0, match 4,
    // group 3 and group -1 are all out of range.
    const Expect expected[] = {
        {1, 0, "a=1", 0}, {1, 1, "a", 0}, {1, 2, "1", 2},
        {2, 0, "bb=", 4}, {2, 1, "bb", 4}, {2, 2, "", -1},  // group 2 did not take part
        {3, 0, "c=33", 8}, {3, 2, "33", 10},
        {4, 0, "", -1}, {0, 0, "", -1}, {1, 3, "", -1}, {1, -1, "", -1},  // out of range
    };
    for (const Expect& e : expected) {
        // The position starts at a sentinel, so every call, including a miss that must write -1,
        // is seen to write it.
        int position = 12345;
        const std::string text = e.group == 0 ? re.MatchText(e.match, &position)
                                              : re.SubMatchText(e.match, e.group, &position);
        EXPECT_EQ(text, e.text) << e.match << "/" << e.group;
        EXPECT_EQ(position, e.position) << e.match << "/" << e.group;
    }
    int position = 12345;
    // Group 0 is not accepted by SubMatchText; the whole match is only reachable through
    // MatchText.
    EXPECT_EQ(re.SubMatchText(1, 0, &position), "") << "groups are numbered from 1";
    EXPECT_EQ(position, -1);
}

TEST(RegexObject, MultiByteCharactersAreNeverSplit) {
    const std::string trailA = "\x81\x61";  // a two-byte character whose trail byte is the ASCII 'a'
    // The check confirms the two bytes form one character, so no match may start at its second
    // byte.
    ASSERT_EQ(TextCharLength(trailA, 0), 2u);
    const std::string emoji = T(u8"\U0001F600");
    // The emoji takes four bytes in the object's encoding, which sets the later offset of "b" at
    // 4.
    ASSERT_EQ(emoji.size(), 4u);

    // Here count is MatchCount, and first and position are the first match's text and byte offset.
    struct Case { std::string pattern, subject; int count; std::string first; int position; };
    const Case cases[] = {
        {"a", trailA, 0, "", -1},          // a byte matcher would find "a" in the trail byte
        {"A", trailA + "A", 1, "A", 2},    // nor fold its case
        {"[\\[\\]\\\\]", "\x81\x5B\x81\x5C\x81\x5D", 0, "", -1},  // trail bytes that look like [ \ ]
        {T(u8"文(.)"), T(u8"中文字"), 1, T(u8"文字"), 2},
        {T(u8"[中文]+"), T(u8"ab中文cd"), 1, T(u8"中文"), 2},
        {"x.y", "x" + emoji + "y", 0, "", -1},  // an emoji is two units; "." takes one
        {".", "x" + emoji + "y", 3, "x", 0},    // ... and a match that takes half of it gets all of it
        {"b", T(u8"\U0001F600b"), 1, "b", 4},
        {R"(\s)", T(u8"中\u3000文"), 1, T(u8"\u3000"), 2},  // the ideographic space (A1A1) is white space
        {R"(\w+)", T(u8"中a文"), 1, "a", 2},                 // \w is ASCII
        {R"(\u4E2D)", T(u8"a中"), 1, T(u8"中"), 1},
    };
    // Positions are byte offsets, so a two-byte character before a match adds 2, as with "文字" at
    // 2.
    for (const Case& c : cases) {
        RegexObject re;
        ASSERT_TRUE(re.Execute(c.pattern, c.subject)) << c.pattern;
        EXPECT_EQ(re.MatchCount(), c.count) << c.pattern;
        int position = 0;
        EXPECT_EQ(re.MatchText(1, &position), c.first) << c.pattern;
        EXPECT_EQ(position, c.position) << c.pattern;
    }
    RegexObject re;
    // Repeats the "." case so the later matches and Replace can be read from one result.
    ASSERT_TRUE(re.Execute(".", "x" + emoji + "y"));
    EXPECT_EQ(re.MatchText(2), emoji);
    EXPECT_EQ(re.MatchText(3), "y");
    // Wrapping every match shows that the emoji comes out as one whole four-byte match between "x"
    // and "y".
    EXPECT_EQ(re.Replace("<$&>"), "<x><" + emoji + "><y>");
}

TEST(RegexObject, InvalidBytesStayAsTheyWere) {
    const std::string subject = "a\xFF" "b\x81";  // a stray byte and a truncated lead byte
    RegexObject re;
    // The dot takes "b" with the truncated lead byte \x81 as one character, while the stray \xFF
    // before it is neither matched nor altered by Replace.
    ASSERT_TRUE(re.Execute("b.", subject));
    ASSERT_EQ(re.MatchCount(), 1);
    EXPECT_EQ(re.MatchText(1), "b\x81");
    EXPECT_EQ(re.Replace("[$&]"), "a\xFF[b\x81]");
}

TEST(RegexObject, Replace) {
    // Execute runs case-insensitive and multiline here, so only global varies between the cases.
    struct Case { const char* pattern; const char* subject; bool global; const char* replacement, *result; };
    // $n inserts a group, $& the whole match, $` the text before, $' the text after, and $$ a
    // single dollar. With one group, "$10" is $1 then "0". $0, the unknown $9, $x and a trailing $
    // stay literal, while a group that did not take part inserts nothing. A pattern that never
    // matches leaves the subject unchanged.
    const Case cases[] = {
        {"(\\w+)@(\\w+)", "me@home you@work", true, "$2-$1", "home-me work-you"},
        {"(\\w+)@(\\w+)", "me@home you@work", false, "$2-$1", "home-me you@work"},
        {"b", "abc", true, "[$&]", "a[b]c"},
        {"b", "abc", true, "[$`|$']", "a[a|c]c"},
        {"b", "abc", true, "$$", "a$c"},
        {"(b)", "abc", true, "$10", "ab0c"},  // only one group: $1 followed by 0
        {"(b)", "abc", true, "$0$9$x$", "a$0$9$x$c"},
        {"(b)(x)?", "abc", true, "<$2>", "a<>c"},
        {"x", "abc", true, "y", "abc"},
        {"a*", "baaa", true, "-", "-b--"},
    };
    for (const Case& c : cases) {
        RegexObject re;
        ASSERT_TRUE(re.Execute(c.pattern, c.subject, false, true, c.global)) << c.pattern;
        EXPECT_EQ(re.Replace(c.replacement), c.result) << c.pattern << " with " << c.replacement;
    }
}

TEST(RegexObject, QuotePlaceholder) {
    // The sixth argument of Execute turns each occurrence of the placeholder phrase into a double
    // quote before compiling, and Pattern then reports the substituted pattern.
    const std::string pattern = T(u8"charset=#引号([-\\w]+)#引号");
    RegexObject re;
    ASSERT_TRUE(re.Execute(pattern, "charset=\"gbk\"", false, true, true, true));
    EXPECT_EQ(re.SubMatchText(1, 1), "gbk");
    EXPECT_EQ(re.Pattern(), "charset=\"([-\\w]+)\"");
    ASSERT_TRUE(re.Execute(pattern, "charset=\"gbk\""));  // without the option the phrase is literal
    EXPECT_EQ(re.MatchCount(), 0);
    EXPECT_EQ(re.Pattern(), pattern);
}

TEST(RegexObject, CopyKeepsItsOwnResults) {
    RegexObject re;
    // A default-built object has an empty pattern and no matches.
    EXPECT_EQ(re.Pattern(), "");
    EXPECT_EQ(re.MatchCount(), 0);
    ASSERT_TRUE(re.Execute("(b)", "abc"));
    // The copy is taken before the original runs again, so the later Execute must not reach the
    // copy's results.
    RegexObject copy = re;
    ASSERT_TRUE(re.Execute("x", "xx"));
    EXPECT_EQ(copy.MatchText(1), "b");
    EXPECT_EQ(copy.SubMatchText(1, 1), "b");
    EXPECT_EQ(copy.Pattern(), "(b)");
    // "x" over "xx" gives two matches, so the original did move on.
    EXPECT_EQ(re.MatchCount(), 2);
}

// A long line used to overflow the stack inside std::regex (one recursion per character of the attempt).
TEST(RegexObject, LongSubjectsDoNotOverflowTheStack) {
    // A 200000-character line.
    const std::string line(200000, 'x');
    RegexObject re;
    // The lazy part must walk the whole line before it reaches "charset=".
    ASSERT_TRUE(re.Execute(kCharsetPattern, "<meta " + line + " charset=utf-8>"));
    EXPECT_EQ(re.SubMatchText(1, 1), "utf-8");
    // Without "charset=", the search must fail across the whole line without exhausting the stack.
    ASSERT_TRUE(re.Execute(kCharsetPattern, "<meta " + line + ">"));
    EXPECT_EQ(re.MatchCount(), 0);
    // One repeated group over the whole line gives a single match of full length.
    ASSERT_TRUE(re.Execute("(x|y)+", line));
    EXPECT_EQ(re.MatchText(1).size(), line.size());
}

TEST(RegexObject, SubjectTooLongForAnyStackIsRefused) {
    const std::string line(4000000, 'x');
    RegexObject re;
    // At 4000000 characters with ten nested groups repeated, Execute returns false instead of
    // running, and no results are kept.
    EXPECT_FALSE(re.Execute("((((((((((x))))))))))+", line));
    EXPECT_EQ(re.MatchCount(), 0);
}

}  // namespace
