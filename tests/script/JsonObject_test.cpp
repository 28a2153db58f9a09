/*
 * Exercises the reader of JSON and page object literals and the JsonObject built on it. JsonReader
 * turns text into a JsonValue, accepting the data forms a share page may carry but refusing
 * anything a script engine would have to run. JsonObject keeps one parsed document and reads or
 * writes it through JavaScript-style member paths. Numbers keep their source digits in the JSON
 * form, while plain reads give JavaScript's text of the double, which JsNumberText supplies. Reads
 * and writes are bounded in nesting depth and text size.
 */
#include "script/JsonObject.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>

#include "base/TextCodec.h"

namespace {

// Goes through char8_t so the u8 literals are taken as UTF-8, then converts them to the encoding
// JsonObject works in.
std::string T(const char8_t* utf8) {  // a UTF-8 literal in our text encoding
    return Utf8ToText(std::string_view(reinterpret_cast<const char*>(utf8)));
}

// What a share page hands to yunData.setData(...): an object literal, not strict JSON.
const char kPageData[] =
    "{shareid:4012345678,uk:'2889012345',sign:\"d1a9f3e6\",timestamp:1700000000,bdstoken:null,\n"
    " file_list:{errno:0,list:[\n"
    "  {fs_id:1234567890123456789,app_id:'250528',parent_path:'%2Fshare',server_filename:'a.txt',\n"
    "   size:1024,isdir:0,path:'\\/share\\/a.txt',},\n"
    "  {fs_id:987654321098765432,app_id:'250528',parent_path:'%2Fshare',server_filename:'dir',\n"
    "   size:0,isdir:1,path:'/share/dir',md5:undefined},\n"
    " ]}, // the page's own comment\n"
    " self:false}";

TEST(JsonObject, ReadsAPageDataLiteralTheWayTheShareClientAsks) {
    JsonObject page;
    ASSERT_TRUE(page.Parse(kPageData)) << page.ParseError().message << " at " << page.ParseError().offset;
    // Paths use dots and brackets as JavaScript member access does, and length on an array gives
    // its element count.
    EXPECT_EQ(page.Get("file_list.list.length"), "2");
    EXPECT_EQ(page.Get("file_list.list[1].server_filename"), "dir");
    // The escaped slashes of the single-quoted literal are read back as plain slashes.
    EXPECT_EQ(page.Get("file_list.list[0].path"), "/share/a.txt");
    EXPECT_EQ(page.Get("file_list.list[0].isdir"), "0");
    EXPECT_EQ(page.Get("uk"), "2889012345");
    EXPECT_EQ(page.Get("shareid"), "4012345678");
    EXPECT_EQ(page.Get("bdstoken"), "");  // null reads as empty text
    // The file ids: all digits through the JSON form, the rounded double through the plain one.
    EXPECT_EQ(page.Get("file_list.list[0].fs_id", true), "1234567890123456789");
    // 1234567890123456789 is above 2^53, so the nearest double prints as 1234567890123456800 in
    // JavaScript's number text; only the JSON form, asked for by the second argument, keeps the
    // digits as written.
    EXPECT_EQ(page.Get("file_list.list[0].fs_id"), "1234567890123456800");
    EXPECT_EQ(page.Get("file_list.list[1].fs_id", true), "987654321098765432");
    // md5 was written as undefined, which reads as empty text just as null does.
    EXPECT_EQ(page.Get("file_list.list[1].md5"), "");
    EXPECT_EQ(page.Get("file_list.list[2].size"), "");  // beyond the end
    EXPECT_EQ(page.Get("file_list.list[7].size.more"), "");  // an error inside the path
}

TEST(JsonObject, PathsFollowJavaScriptMemberRules) {
    JsonObject doc;
    ASSERT_TRUE(doc.Parse(R"({"list":[{"n":"x"},{"n":"y"}],"o":{"0":"zero","length":"own","a b":1},
                              "s":"abc","e":[],"t":true})"));
    // Bracket indexes must be canonical non-negative integers, quoted or not, and spaces around
    // brackets and dots are allowed. A number after a dot, text after a closing bracket, or any
    // operator makes the whole path read as empty. A string has a length but no indexed
    // characters, and an array or object in plain form reads as JavaScript's string conversion of
    // it.
    struct Case { const char* path; const char* plain; };
    const Case cases[] = {
        {"list.length", "2"},          {"list[1].n", "y"},         {"list [ 1 ] . n", "y"},
        {"list['1'].n", "y"},          {"list[\"0\"].n", "x"},     {"list[-1]", ""},
        {"list[01]", ""},              {"list.1", ""},             {"list[1]n", ""},
        {"o[0]", "zero"},              {"o.length", "own"},        {"o['a b']", "1"},
        {"s.length", "3"},             {"s[0]", ""},               {"s.length.x", ""},
        {"e.length", "0"},             {"t", "true"},              {"list", "[object Object],[object Object]"},
        {"o", "[object Object]"},      {"missing", ""},            {"missing.deeper", ""},
        {"", ""},                      {".list", ""},              {"list..length", ""},
        {"list[", ""},                 {"list[0", ""},             {"list()", ""},
        {"list.length-1", ""},         {"list=1", ""},             {"[0]", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(doc.Get(c.path), c.plain) << c.path;
    EXPECT_EQ(doc.Get("list=1"), "");
    EXPECT_EQ(doc.Count("list"), 2) << "a path that is an expression must not have assigned anything";
}

TEST(JsonObject, ParsedPathsReadWhatTheirTextReads) {
    JsonObject json;
    ASSERT_TRUE(json.Parse(kPageData));
    // Member names that are digits let index 0 reach a member by name, as the text path byName[0]
    // would.
    json.SetValue("byName", "{\"0\":{\"size\":7}}", true);  // an object with numeric member names
    auto parsed = [](std::string_view text) {
        JsonPath p;
        EXPECT_TRUE(JsonPath::Parse(text, p)) << text;
        return p;
    };
    struct Case {
        const char* array;
        int index;
        const char* field;
        bool asJson;
    } cases[] = {
        {"file_list.list", 0, "fs_id", true},  {"file_list.list", 1, "server_filename", false},
        {"file_list.list", 1, "md5", false},   {"file_list.list", 2, "size", false},  // beyond the end
        {"file_list.list", -1, "size", false}, {"file_list.list", 0, "", true},       // the element itself
        {"byName", 0, "size", false},          {"sign", 0, "", false},                // no array there
        {"nothing", 0, "size", false},         {"file_list.list", 0, "path.length", false},
    };
    for (const Case& c : cases) {
        // Builds the text the parsed pieces must match, such as file_list.list[0].fs_id, or
        // file_list.list[0] when the field is empty.
        const std::string text = std::string(c.array) + "[" + std::to_string(c.index) + "]" +
                                 (*c.field ? std::string(".") + c.field : std::string());
        // GetAt must read what the composed text reads. An index past the end, a negative index, a
        // missing array and a path below a string give the same result both ways.
        EXPECT_EQ(json.GetAt(parsed(c.array), c.index, parsed(c.field), c.asJson), json.Get(text, c.asJson)) << text;
        EXPECT_EQ(json.Get(parsed(text), c.asJson), json.Get(text, c.asJson)) << text;
    }
    EXPECT_EQ(json.GetAt(parsed("file_list.list"), 0, parsed("fs_id"), true), "1234567890123456789");
    EXPECT_EQ(json.Get(JsonPath{}), "");  // the empty path names nothing, as its text does
}

TEST(JsonObject, LeadingBracketReadsAnElementOfAnArrayDocument) {
    JsonObject doc;
    ASSERT_TRUE(doc.Parse(R"([{"path":"/a"},{"path":"/b"}])"));
    // A path may start with a bracket when the document itself is an array.
    EXPECT_EQ(doc.Get("[1].path"), "/b");
    EXPECT_EQ(doc.Get("[0]", true), R"({"path":"/a"})");
    // length and Count with no path apply to the top-level array.
    EXPECT_EQ(doc.Get("length"), "2");
    EXPECT_EQ(doc.Count(), 2);
    EXPECT_EQ(doc.Count("[0]"), 1);
    EXPECT_EQ(doc.GetElement(1, "", true), R"({"path":"/b"})");
    EXPECT_EQ(doc.GetElement(0, "[0]"), "");  // element of an object by index: a member named "0"
}

TEST(JsonObject, ParseRefusesCutAndMalformedTextAndLeavesNull) {
    const std::string full = R"({"list":[{"a":1},{"b":"two"}]})";
    // Every proper prefix of the text, down to the empty string, must be refused, so the loop
    // covers cuts inside names, strings, numbers and each nesting level.
    for (size_t cut = 0; cut < full.size(); ++cut) {
        JsonObject doc;
        EXPECT_FALSE(doc.Parse(full.substr(0, cut))) << cut;
        // A failed parse leaves null, unlike a fresh JsonObject, which prints {} and reports an
        // object type.
        EXPECT_EQ(doc.ToText(), "null");
        EXPECT_EQ(doc.Get("list.length"), "");
        EXPECT_EQ(doc.TypeOf(), JsonObject::kTypeNull);
    }
    JsonObject doc;
    EXPECT_TRUE(doc.Parse(full));
    // A bare null or undefined is refused as a document, as is text that is only whitespace.
    EXPECT_FALSE(doc.Parse("null"));
    EXPECT_FALSE(doc.Parse("undefined"));
    EXPECT_FALSE(doc.Parse("   "));
    EXPECT_FALSE(doc.Parse(R"({"a":1}})"));
    // The offset points at the first extra character: {"a":1} takes offsets 0 through 6, so the
    // stray brace is at 7.
    EXPECT_EQ(doc.ParseError().offset, 7u);
    EXPECT_EQ(doc.ParseError().message, "more text after the value");
}

// A conformance table: texts a JSON or object-literal reader must take, with the JSON form we keep.
TEST(JsonReader, AcceptsJsonAndObjectLiteralData) {
    struct Case { const char* text; const char* json; };
    // Duplicate names keep the last value in the first name's place. Undefined members are
    // dropped, while undefined or empty array slots become null, and trailing commas are ignored.
    // Numeric member names take JavaScript's number text, so 1.50 becomes "1.5" and 0x10 becomes
    // "16".
    const Case cases[] = {
        {"{}", "{}"},
        {"[]", "[]"},
        {" \t\r\n{ } ", "{}"},
        {R"({"a":[1,2,{"b":null}],"c":true,"d":false})", R"({"a":[1,2,{"b":null}],"c":true,"d":false})"},
        {"0", "0"},
        {"-0", "-0"},
        {"[1E5,1e-5,1.25e+3,-12.5]", "[1E5,1e-5,1.25e+3,-12.5]"},
        {"\"\"", "\"\""},
        {R"("\"\\\/\b\f\n\r\t")", R"("\"\\/\b\f\n\r\t")"},
        {R"("\u0041\u00e9")", "\"A\xA8\xA6\""},  // é in our encoding
        {"\"\\u0001\\u001f\"", R"("\u0001\u001f")"},
        // Object-literal forms a page may carry
        {"{a:1,$b:2,_c:3,d4:4}", R"({"a":1,"$b":2,"_c":3,"d4":4})"},
        {"{'a':'x'}", R"({"a":"x"})"},
        {R"('it\'s "q"')", R"("it's \"q\"")"},
        {R"("say 'hi'")", R"("say 'hi'")"},
        {"{a:1,}", R"({"a":1})"},
        {"[1,2,]", "[1,2]"},
        {"[1,,2]", "[1,null,2]"},
        {"[,]", "[null]"},
        {"{a:undefined,b:1}", R"({"b":1})"},
        {"[undefined]", "[null]"},
        {"{true:1,null:2,var:3}", R"({"true":1,"null":2,"var":3})"},
        {"{1:'a',1.50:'b',0x10:'c',1e3:'d',.5:'e'}", R"({"1":"a","1.5":"b","16":"c","1000":"d","0.5":"e"})"},
        {"{a:1,b:2,a:3}", R"({"a":3,"b":2})"},
        {"[0x1F,+5,.5,5.,1.e2,-0x10]", "[31,5,0.5,5,100,-16]"},
        {"[NaN,Infinity,-Infinity]", "[null,null,null]"},
        {"[1e400,-1e400,1e-400]", "[1e400,-1e400,1e-400]"},
        {"/* lead */ {a: // line\n 1 /* mid */}", R"({"a":1})"},
        {R"('\x41\v\0')", "\"A\\u000b\\u0000\""},
        {"'\\u{41}\\u{1F600}'", "\"A\x94\x39\xFC\x36\""},
        {"'\\ud83d\\ude00'", "\"\x94\x39\xFC\x36\""},  // a surrogate pair is one character
        {"'a\\\nb'", "\"ab\""},                          // line continuation
        {"'\\a\\c'", "\"ac\""},
        {"\"\t\"", R"("\t")"},  // a raw tab is allowed in a JavaScript string
        {"true", "true"},
        {"'x'", "\"x\""},
    };
    for (const Case& c : cases) {
        JsonValue value;
        JsonReadError error;
        ASSERT_TRUE(JsonReader::Read(c.text, value, &error)) << c.text << ": " << error.message << " at " << error.offset;
        // The JSON form keeps number text as written, including 1E5, -0 and the out-of-range
        // 1e400. Values JSON cannot express are rewritten: NaN and the infinities become null, and
        // hex, plus-signed or dotted forms become decimal.
        EXPECT_EQ(value.JsonText(), c.json) << c.text;
    }
}

TEST(JsonReader, RefusesMalformedText) {
    // Besides broken structure, the list covers incomplete or out-of-range escapes, octal-style
    // escapes and leading zeros, numeric separators and the n suffix, keywords in the wrong case,
    // an unclosed comment and a raw control character.
    const char* const cases[] = {
        "", "{", "}", "[", "]", "{]", "[}", "[1 2]", "{\"a\" 1}", "{\"a\":}", "{,}", "{a:1,,}", "{:1}",
        "\"abc", "'abc\"", "\"a\nb\"", "\"a\rb\"", "'\\u12'", "'\\u{110000}'", "'\\u{}'", "'\\x4'", "'\\01'",
        "'\\1'", "'\\8'", "01", "00", "-", "+", ".", "1.2.3", "1e", "1e+", "0x", "0xg", "1a", "1_000", "10n",
        "--1", "- 1", "+-1", "-true", "tru", "nul", "True", "NULL", "/* open", "{a:1} /* open", "[1]]", "{} {}",
        "{-1:2}", "{a b:1}", "\x01", "\"\\", "'",
    };
    for (const char* text : cases) {
        // Starting from a known string shows that a failed read leaves the output value untouched
        // instead of half-built.
        JsonValue value = JsonValue::String("untouched");
        EXPECT_FALSE(JsonReader::Read(text, value)) << text;
        EXPECT_EQ(value.text(), "untouched") << text;
    }
}

// The text is data or nothing: whatever a script engine would have to run is refused.
TEST(JsonReader, RefusesAnythingThatIsNotData) {
    // Calls, operators, assignments, templates, regular expressions, accessors, computed or
    // shorthand names, spreads, member access after a value and a second statement are all
    // refused, even where the result would be a constant.
    const char* const cases[] = {
        "alert(1)",
        "{a:alert(1)}",
        "{a:(1)}",
        "(function(){return 1})()",
        "function(){}",
        "{a:function(){}}",
        "{a:()=>1}",
        "a=1",
        "{a:b=1}",
        "{a:1}; a=2",
        "{a:1},{b:2}",
        "yunData.setData({})",
        "{a:window.location}",
        "{a:this}",
        "new Date()",
        "{a:new Array(5)}",
        "[1+2]",
        "{a:-'5'}",
        "{a:!0}",
        "{a:typeof x}",
        "{a:`tpl`}",
        "{a:`${alert(1)}`}",
        "{a:/re/g}",
        "{get a(){return 1}}",
        "{[k]:1}",
        "{...o}",
        "[...a]",
        "{a}",
        "void 0",
        "{a:1}.a",
        "[1][0]",
        "{a:1}\n{b:2}",
        "eval('1')",
    };
    for (const char* text : cases) {
        JsonObject doc;
        EXPECT_FALSE(doc.Parse(text)) << text;
        // Each refusal also leaves the document null, as a cut text does.
        EXPECT_EQ(doc.ToText(), "null") << text;
    }
}

TEST(JsonReader, BoundsNestingDepthAndSize) {
    // Builds depth arrays nested inside each other, with balanced brackets.
    auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    JsonValue value;
    // Exactly kMaxDepth levels are read and Depth reports that count; one level more is refused
    // with its own message.
    EXPECT_TRUE(JsonReader::Read(nested(JsonReader::kMaxDepth), value));
    EXPECT_EQ(value.Depth(), JsonReader::kMaxDepth);
    JsonReadError error;
    EXPECT_FALSE(JsonReader::Read(nested(JsonReader::kMaxDepth + 1), value, &error));
    EXPECT_EQ(error.message, "nested too deeply");
    // Deep enough to overflow the stack of a reader without a bound; unbalanced so nothing is built.
    EXPECT_FALSE(JsonReader::Read(std::string(1000000, '['), value));
    EXPECT_FALSE(JsonReader::Read(std::string(500000, '{') , value));
    std::string objects;
    for (int i = 0; i < 100000; ++i) objects += "{a:";
    EXPECT_FALSE(JsonReader::Read(objects, value));

    std::string tooLarge(JsonReader::kMaxTextBytes + 1, ' ');
    tooLarge[0] = '0';
    // A 0 followed by spaces would otherwise be a valid number, so only the length can be the
    // reason this text is refused.
    EXPECT_FALSE(JsonReader::Read(tooLarge, value, &error));
    EXPECT_EQ(error.message, "text too large");
}

TEST(JsonReader, LargeObjectsWithRepeatedNamesStayLinear) {
    // Names are resolved with a hash for large objects: a quadratic search would take minutes here.
    std::string text = "{";
    // The text lists k0 to k199999 and then repeats k5 and k199999, so the member count stays
    // 200000 while those two names take their later values.
    const int count = 200000;
    for (int i = 0; i < count; ++i) {
        const std::string number = std::to_string(i);
        text.append("k").append(number).append(":").append(number).append(",");
    }
    text += "k5:'again',k199999:'last'}";
    JsonObject doc;
    ASSERT_TRUE(doc.Parse(text));
    EXPECT_EQ(doc.Count(), count);
    EXPECT_EQ(doc.Get("k5"), "again");
    EXPECT_EQ(doc.Get("k6"), "6");
    EXPECT_EQ(doc.Get("k199999"), "last");
    std::vector<std::string> names;
    ASSERT_EQ(doc.MemberNames(names), count);
    EXPECT_EQ(names[5], "k5");  // a repeated name keeps its first place
}

TEST(JsonReader, MultiByteCharactersAreNeverSplit) {
    // 乗 is 0x81 0x5C in our encoding: its trail byte is a backslash. 乕 and 乚 end in "[" and "]".
    const std::string tricky = T(u8"乗") + T(u8"乕") + T(u8"乚");
    ASSERT_EQ(tricky, "\x81\x5C\x81\x5B\x81\x5D");
    JsonObject doc;
    // The tricky text serves both as a double-quoted value and as a single-quoted name, so a
    // misread trail byte would end the string early, start an escape or look like a bracket.
    ASSERT_TRUE(doc.Parse("{\"name\":\"" + tricky + "\",'" + tricky + "':1}"));
    EXPECT_EQ(doc.Get("name"), tricky);
    EXPECT_EQ(doc.Get("name", true), "\"" + tricky + "\"");  // the trail byte is not escaped
    // A bracketed quoted name in a path must skip those trail bytes the same way.
    EXPECT_EQ(doc.Get("['" + tricky + "']"), "1");
    EXPECT_EQ(doc.Get("name.length"), "3");  // JavaScript counts UTF-16 units
    // A character name without quotes, as JavaScript allows, also in a path.
    const std::string name = T(u8"文件名");
    const std::string value = T(u8"表格.xls");
    ASSERT_TRUE(doc.Parse(std::string("{") + name + ":'" + value + "'}"));
    EXPECT_EQ(doc.Get(name), value);
    // A stray lead byte at the very end of a string does not swallow the closing quote.
    ASSERT_TRUE(doc.Parse("[\"\x81\"]"));
    EXPECT_EQ(doc.Get("[0]"), "\x81");
    // Nor does one before a character that needs an escape make the JSON form say something else: the
    // stray byte is written as the replacement character the codec reads it as.
    ASSERT_TRUE(doc.Parse("['\x81\"', '\xFF\t']"));
    EXPECT_EQ(doc.Get("[0]"), "\x81\"");
    EXPECT_EQ(doc.ToText(), R"(["\ufffd\"","\ufffd\t"])");
    JsonObject reread;
    ASSERT_TRUE(reread.Parse(doc.ToText()));
    // Reading the JSON form back gives the replacement character itself, not the stray byte, so
    // the round trip does not restore the original bytes.
    EXPECT_EQ(reread.Get("[1]"), Utf8ToText(u8"\uFFFD\t"));
}

TEST(JsonReader, EscapesBecomeOurText) {
    struct Case { const char* text; std::string expected; };
    const Case cases[] = {
        {R"("\u4e2d\u6587")", T(u8"中文")},
        {R"("\ud83d\ude00")", T(u8"😀")},
        {R"("\u00a0")", T(u8"\u00a0")},
        {R"("\u0000")", std::string(1, '\0')},
        {R"("\ud83d")", "?"},   // a lone surrogate cannot be held: the codec's replacement
        {R"("\ude00x")", "?x"},
        {R"("\ud83dA")", "?A"},
        {"\"\\" "\x81\x5C\"", "\x81\x5C"},  // an escaped multi-byte character stands for itself
    };
    for (const Case& c : cases) {
        JsonValue value;
        ASSERT_TRUE(JsonReader::Read(c.text, value)) << c.text;
        // Escapes are decoded as UTF-16 and converted to the program's text encoding. A surrogate
        // pair joins into one character, and a lone surrogate becomes the codec's question mark
        // while the character after it survives.
        EXPECT_EQ(value.text(), c.expected) << c.text;
    }
}

TEST(JsonObject, NumbersKeepTheirDigitsInTheJsonForm) {
    struct Case { const char* text; const char* json; const char* plain; };
    const Case cases[] = {
        {"1234567890123456789", "1234567890123456789", "1234567890123456800"},
        {"-9007199254740993", "-9007199254740993", "-9007199254740992"},
        {"1.0", "1.0", "1"},
        {"1E5", "1E5", "100000"},
        {"-0", "-0", "0"},
        {"0.1", "0.1", "0.1"},
        {"0.30000000000000004", "0.30000000000000004", "0.30000000000000004"},
        {"1e21", "1e21", "1e+21"},
        {"0x1F", "31", "31"},  // not JSON: stringify's form
        {"+5", "5", "5"},
        {".5", "0.5", "0.5"},
        {"NaN", "null", "NaN"},
        {"-Infinity", "null", "-Infinity"},
    };
    for (const Case& c : cases) {
        JsonObject doc;
        ASSERT_TRUE(doc.Parse(std::string("{\"n\":") + c.text + "}")) << c.text;
        // Hex and plus-signed forms are not JSON, so their JSON form is the converted number; NaN
        // and the infinities have no JSON form and give null.
        EXPECT_EQ(doc.Get("n", true), c.json) << c.text;
        // The plain form is the double in JavaScript's text, so digits beyond a double's precision
        // are lost, -0 prints as 0, and NaN and the infinities are named.
        EXPECT_EQ(doc.Get("n"), c.plain) << c.text;
    }
}

TEST(JsNumberText, MatchesJavaScriptNumberToString) {
    struct Case { double value; const char* text; };
    const Case cases[] = {
        {0.0, "0"},
        {-0.0, "0"},
        {1, "1"},
        {-1, "-1"},
        {100, "100"},
        {0.1, "0.1"},
        {0.1 + 0.2, "0.30000000000000004"},
        {1.0 / 3, "0.3333333333333333"},
        {4.35, "4.35"},
        {123.456, "123.456"},
        {1e20, "100000000000000000000"},
        {123456789012345680000.0, "123456789012345680000"},
        {1e21, "1e+21"},
        {1.5e21, "1.5e+21"},
        {1e-6, "0.000001"},
        {1.5e-6, "0.0000015"},
        {1e-7, "1e-7"},
        {1.23e-18, "1.23e-18"},
        {9007199254740992.0, "9007199254740992"},
        {1234567890123456789.0, "1234567890123456800"},
        {5e-324, "5e-324"},
        {1.7976931348623157e308, "1.7976931348623157e+308"},
        {-2.5e-10, "-2.5e-10"},
        {std::numeric_limits<double>::quiet_NaN(), "NaN"},
        {std::numeric_limits<double>::infinity(), "Infinity"},
        {-std::numeric_limits<double>::infinity(), "-Infinity"},
    };
    // JavaScript prints plain digits from 1e-6 up to below 1e21 and uses exponent form outside
    // that range, with an explicit plus for large exponents. The digits are the fewest that read
    // back as the same double, as 0.1 and 0.30000000000000004 show.
    for (const Case& c : cases) EXPECT_EQ(JsNumberText(c.value), c.text) << c.text;
}

TEST(JsonObject, TypeOfCodes) {
    JsonObject doc;
    ASSERT_TRUE(doc.Parse("{n:1,s:'x',o:{},a:[],b:true,z:null,u:undefined}"));
    struct Case { const char* path; int code; };
    const Case cases[] = {
        {"n", JsonObject::kTypeNumber}, {"s", JsonObject::kTypeString}, {"o", JsonObject::kTypeObject},
        {"a", JsonObject::kTypeArray},  {"b", JsonObject::kTypeOther},  {"z", JsonObject::kTypeNull},
        {"u", JsonObject::kTypeNull},   {"missing", JsonObject::kTypeNull}, {"missing.x", JsonObject::kTypeNull},
        {"a.length", JsonObject::kTypeNumber}, {"", JsonObject::kTypeObject},
    };
    // Booleans have no code of their own and report kTypeOther. Undefined, null and a missing path
    // all report kTypeNull, and the empty path names the document.
    for (const Case& c : cases) EXPECT_EQ(doc.TypeOf(c.path), c.code) << c.path;
    // A JsonObject that was never parsed holds an empty object.
    EXPECT_EQ(JsonObject().TypeOf(), JsonObject::kTypeObject);
}

TEST(JsonObject, CountAndMemberNamesSeeOwnMembersOnly) {
    JsonObject doc;
    ASSERT_TRUE(doc.Parse(R"({"x":1,"y":[5,6],"z":{"a,b":1,"toJSONString":2,"parseJSON":3}})"));
    EXPECT_EQ(doc.Count(), 3);
    // The stale entry shows that MemberNames clears the vector before filling it.
    std::vector<std::string> names = {"stale"};
    EXPECT_EQ(doc.MemberNames(names), 3);
    EXPECT_EQ(names, (std::vector<std::string>{"x", "y", "z"}));
    // Names are returned whole, whatever they contain.
    EXPECT_EQ(doc.MemberNames(names, "z"), 3);
    EXPECT_EQ(names, (std::vector<std::string>{"a,b", "toJSONString", "parseJSON"}));
    // An array's member names are its indexes as text.
    EXPECT_EQ(doc.MemberNames(names, "y"), 2);
    EXPECT_EQ(names, (std::vector<std::string>{"0", "1"}));
    EXPECT_EQ(doc.Count("y"), 2);
    // Count is 0 for a number, a missing member or a path below one.
    EXPECT_EQ(doc.Count("x"), 0);
    EXPECT_EQ(doc.Count("missing"), 0);
    EXPECT_EQ(doc.Count("missing.deeper"), 0);
    EXPECT_EQ(doc.MemberNames(names, "missing"), 0);
    EXPECT_TRUE(names.empty());
}

TEST(JsonObject, SetValueStoresTextAsGiven) {
    JsonObject doc;
    const std::string quoted = T(u8"it's \"引号\" \\ and ') + 1; ('");
    // Plain text is stored as a string, so quotes, backslashes and anything that looks like code
    // stay data and survive a trip through ToText and Parse.
    doc.SetValue("name", quoted);
    EXPECT_EQ(doc.Get("name"), quoted);
    EXPECT_EQ(doc.TypeOf("name"), JsonObject::kTypeString);
    JsonObject reread;
    ASSERT_TRUE(reread.Parse(doc.ToText()));
    EXPECT_EQ(reread.Get("name"), quoted);

    // With asJson true the text is parsed as data, single-quoted strings included, and the JSON
    // form normalizes their quotes.
    doc.SetValue("raw", R"({"a":[1,'b']})", true);
    EXPECT_EQ(doc.Get("raw", true), R"({"a":[1,"b"]})");
    doc.SetValue("empty", "", true);
    EXPECT_EQ(doc.Get("empty", true), "{}");
    doc.SetValue("raw", "alert(1)", true);  // refused: unchanged
    EXPECT_EQ(doc.Get("raw.a[1]"), "b");
    // A path into an existing array element replaces just that element.
    doc.SetValue("raw.a[1]", "c");
    EXPECT_EQ(doc.Get("raw.a", true), R"([1,"c"])");
    doc.SetValue("missing.deeper", "x");  // no parent: nothing happens
    EXPECT_FALSE(doc.Has("missing"));
    doc.SetValue("name.sub", "x");  // members of a string are not kept
    EXPECT_EQ(doc.Get("name"), quoted);
    doc.SetValue("", "x");
    // The empty path changes nothing: name, raw and empty are still the only members.
    EXPECT_EQ(doc.Count(), 3);
}

TEST(JsonObject, SettersFollowAssignmentRules) {
    JsonObject doc;
    // SetExpr parses its text as data, as SetValue does with asJson, and refuses code the same
    // way.
    doc.SetExpr("e", "[1,{b:2}]");
    EXPECT_EQ(doc.Get("e", true), R"([1,{"b":2}])");
    doc.SetExpr("e", "e()");  // refused
    EXPECT_EQ(doc.Count("e"), 2);
    doc.SetExpr("u", "");
    EXPECT_EQ(doc.Count(), 2);  // u holds undefined: a member, left out of the JSON form
    EXPECT_EQ(doc.ToText(), R"({"e":[1,{"b":2}]})");
    EXPECT_FALSE(doc.Has("u"));

    // The number is stored as a double, so the JSON form shows its JavaScript text rather than the
    // digits of the literal.
    doc.SetNumber("n", 1234567890123456789.0);
    EXPECT_EQ(doc.Get("n", true), "1234567890123456800");
    EXPECT_DOUBLE_EQ(doc.GetNumber("n"), 1234567890123456789.0);
    doc.SetNumber("e[3]", 7);  // past the end: a hole in between
    EXPECT_EQ(doc.Get("e", true), R"([1,{"b":2},null,7])");
    doc.SetNumber("e.length", 1);  // truncates, as in JavaScript
    EXPECT_EQ(doc.Get("e", true), "[1]");
    doc.SetNumber("e.length", -1);  // not a length: unchanged
    doc.SetNumber("e[100000000]", 1);  // would need 10^8 holes: refused
    EXPECT_EQ(doc.Get("e", true), "[1]");
    doc.SetNumber("e.name", 1);  // named members of arrays are not data
    EXPECT_EQ(doc.Get("e", true), "[1]");
}

TEST(JsonObject, GetNumberReadsNumbersAndNumericStrings) {
    JsonObject doc;
    ASSERT_TRUE(doc.Parse("{n:-2.5,s:'42',h:'0x10',w:'4 2',t:true,f:false,o:{},x:null}"));
    struct Case { const char* path; double value; };
    const Case cases[] = {{"n", -2.5}, {"s", 42}, {"h", 16}, {"w", 0}, {"t", 1}, {"f", 0},
                          {"o", 0},    {"x", 0},  {"missing", 0}, {"missing.x", 0}, {"", 0}};
    // A string counts only when all of it is a number, hex included. An unreadable string, an
    // object, null, a missing path and the empty path all give 0, so 0 cannot tell a failed read
    // from a stored zero.
    for (const Case& c : cases) EXPECT_EQ(doc.GetNumber(c.path), c.value) << c.path;
}

TEST(JsonObject, PushMakesAnArrayFirst) {
    JsonObject doc;
    // Pushing onto a missing member creates the array first.
    doc.Push("a", "list");
    doc.Push("{x:1}", "list", true);
    doc.Push("it's", "list");
    EXPECT_EQ(doc.Get("list", true), R"(["a",{"x":1},"it's"])");
    doc.Push("f()", "list", true);  // refused
    EXPECT_EQ(doc.Count("list"), 3);
    doc.SetValue("o", "{a:1}", true);
    doc.Push("1", "o", true);  // an object is replaced by an array
    EXPECT_EQ(doc.Get("o", true), "[1]");
    doc.Push("", "p", true);  // push() of nothing still makes the array
    EXPECT_EQ(doc.Get("p", true), "[]");
    // A missing parent stops the push without creating anything.
    doc.Push("x", "missing.list");
    EXPECT_FALSE(doc.Has("missing"));
    doc.Push("whole");  // the document itself
    // The whole document, an empty object until now, is replaced by an array holding the pushed
    // string.
    EXPECT_EQ(doc.ToText(), R"(["whole"])");
    doc.Push("more");
    EXPECT_EQ(doc.ToText(), R"(["whole","more"])");
}

TEST(JsonObject, ElementOperations) {
    JsonObject doc;
    // Resetting to the array type gives an empty top-level array for the element calls.
    doc.Reset(JsonObject::kTypeArray);
    doc.SetElement(0, "a");
    doc.SetElement(1, "[2,3]", true);
    doc.SetElement(2, "c'");
    doc.SetElement(3, "", true);  // nothing to assign
    doc.SetElement(4, "x()", true);
    // Neither the empty asJson text nor the refused x() assigns anything, so no holes appear after
    // index 2.
    EXPECT_EQ(doc.ToText(), R"(["a",[2,3],"c'"])");
    EXPECT_EQ(doc.GetElement(1, "", true), "[2,3]");
    // Without asJson an array element reads as its elements joined by commas.
    EXPECT_EQ(doc.GetElement(1), "2,3");
    EXPECT_EQ(doc.GetElement(1, "[1]"), "3");
    EXPECT_EQ(doc.GetElement(9), "");
    EXPECT_EQ(doc.GetElement(-1), "");
    EXPECT_EQ(doc.GetElementObject(1).ToText(), "[2,3]");
    // Outside the array, GetElementObject gives a null document.
    EXPECT_EQ(doc.GetElementObject(9).ToText(), "null");

    doc.RemoveElement(-1);  // splice counts a negative index from the end
    EXPECT_EQ(doc.ToText(), R"(["a",[2,3]])");
    // An index at or past the end removes nothing.
    doc.RemoveElement(5);
    doc.RemoveElement(0);
    EXPECT_EQ(doc.ToText(), "[[2,3]]");
    doc.RemoveElement(-9);  // before the start: the first element
    EXPECT_EQ(doc.ToText(), "[]");

    doc.Reset(JsonObject::kTypeObject);
    doc.SetElement(3, "three");  // on an object: a member named "3"
    EXPECT_EQ(doc.ToText(), R"({"3":"three"})");
    doc.RemoveElement(0);  // not an array: nothing
    EXPECT_EQ(doc.Count(), 1);
}

TEST(JsonObject, WholeDocumentOperations) {
    JsonObject doc;
    EXPECT_EQ(doc.ToText(), "{}");
    doc.SetWhole("plain 'text'");
    // SetWhole without asJson makes the document a single string.
    EXPECT_EQ(doc.ToText(), R"("plain 'text'")");
    EXPECT_EQ(doc.TypeOf(), JsonObject::kTypeString);
    doc.SetWhole("[1,2]", true);
    EXPECT_EQ(doc.ToText(), "[1,2]");
    doc.SetWhole("", true);
    doc.SetWhole("x=1", true);
    // Empty text and a refused assignment both leave the document as it was.
    EXPECT_EQ(doc.ToText(), "[1,2]");
    doc.Reset(7);  // not a type Reset knows: unchanged
    EXPECT_EQ(doc.ToText(), "[1,2]");
    doc.Reset(JsonObject::kTypeNull);
    // Resetting to null gives the same empty object a new JsonObject has.
    EXPECT_EQ(doc.ToText(), "{}");
    ASSERT_FALSE(doc.Parse("{"));
    doc.Clear();
    // Clear also undoes the null left by a failed parse.
    EXPECT_EQ(doc.ToText(), "{}");
}

TEST(JsonObject, GetObjectAndCopiesAreIndependent) {
    JsonObject doc;
    ASSERT_TRUE(doc.Parse("{list:[{fs_id:1234567890123456789,u:undefined}],n:NaN}"));
    JsonObject entry = doc.GetObject("list[0]");
    EXPECT_EQ(entry.ToText(), R"({"fs_id":1234567890123456789})");  // a JSON copy: undefined dropped
    entry.SetValue("fs_id", "changed");
    // Changing the copy leaves the document's value and its digits untouched.
    EXPECT_EQ(doc.Get("list[0].fs_id", true), "1234567890123456789");
    // NaN has no JSON form, so its copy is null, like the copy for a missing or empty path.
    EXPECT_EQ(doc.GetObject("n").ToText(), "null");
    EXPECT_EQ(doc.GetObject("missing").ToText(), "null");
    EXPECT_EQ(doc.GetObject("").ToText(), "null");

    // Copying a JsonObject copies its document, so clearing the copy leaves the original's list in
    // place.
    JsonObject copy = doc;
    copy.Clear();
    EXPECT_EQ(doc.Count("list"), 1);
}

TEST(JsonObject, HasTellsPresentValuesFromNullish) {
    JsonObject doc;
    ASSERT_TRUE(doc.Parse("{a:0,b:'',c:null,d:undefined,e:{f:false}}"));
    struct Case { const char* path; bool has; };
    const Case cases[] = {{"a", true},  {"b", true},    {"c", false},      {"d", false}, {"e.f", true},
                          {"e.g", false}, {"c.x", false}, {"missing.x", false}, {"", false}, {"a(", false}};
    // Null, undefined, missing members and unreadable paths give false, while falsy values such as
    // 0, empty text and false count as present.
    for (const Case& c : cases) EXPECT_EQ(doc.Has(c.path), c.has) << c.path;
}

TEST(JsonObject, WritesNeverNestBeyondTheBound) {
    JsonObject doc;
    // deep holds kMaxDepth-1 levels of arrays, so under member a of the top object the document
    // reaches exactly kMaxDepth.
    std::string deep = std::string(JsonObject::kMaxDepth - 1, '[') + std::string(JsonObject::kMaxDepth - 1, ']');
    doc.SetValue("a", deep, true);  // {a:[[...]]} is exactly at the bound
    EXPECT_EQ(doc.TypeOf("a"), JsonObject::kTypeArray);
    std::string path = "a";
    // kMaxDepth-2 index steps lead from a down to the innermost empty array.
    for (int i = 0; i < JsonObject::kMaxDepth - 2; ++i) path += "[0]";
    EXPECT_EQ(doc.Count(path), 0);  // the innermost empty array
    doc.Push("[]", path, true);  // one level more: refused
    EXPECT_EQ(doc.Count(path), 0);
    // Setting an element of the innermost array to an array would also go one level too deep, so
    // it is refused.
    doc.SetValue(path + "[0]", "[]", true);
    EXPECT_EQ(doc.Count(path), 0);
    doc.Push("x", path);  // a string adds no level
    EXPECT_EQ(doc.Count(path), 1);
    // Repeating deep writes cannot build a tree that overflows the stack when printed or destroyed.
    for (int i = 0; i < 50; ++i) doc.SetValue(path + "[0]", deep, true);
    // Every deep write was refused, so the text is {"a": then kMaxDepth-1 bracket pairs around "x"
    // and a closing brace: 5 + 2*(kMaxDepth-1) + 3 + 1, which is 2*kMaxDepth+7 characters, within
    // the limit.
    EXPECT_LE(static_cast<int>(doc.ToText().size()), 2 * JsonObject::kMaxDepth + 8);
}

}  // namespace
