// JsonValue — one node of a parsed document: the tree that JsonObject queries and edits.
//
// The values are those a JavaScript object literal can hold as data: undefined, null, booleans, numbers,
// strings, arrays and objects. Strings are in our text encoding. A number keeps, beside its double, the
// exact text it was written with when that text is a valid JSON number, so the JSON form of a 19-digit
// file id gives back all 19 digits instead of the rounded double. Object members stay in the order they
// were first written (a repeated name replaces the value in place, as JavaScript does).
//
// The two text forms are JavaScript's: PlainText is String(value), JsonText is JSON.stringify(value).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

struct JsonMember;

class JsonValue {
public:
    enum class Kind : unsigned char { Undefined, Null, Boolean, Number, String, Array, Object };

    JsonValue() = default;
    static JsonValue Null();
    static JsonValue Boolean(bool value);
    static JsonValue Number(double value, std::string_view sourceText = {});
    static JsonValue String(std::string text);
    static JsonValue Array();
    static JsonValue Object();

    Kind kind() const { return kind_; }
    bool IsNullish() const { return kind_ == Kind::Undefined || kind_ == Kind::Null; }
    bool IsContainer() const { return kind_ == Kind::Array || kind_ == Kind::Object; }

    bool boolean() const { return boolean_; }
    double number() const { return number_; }
    // String: the value. Number: the JSON-valid source text, or empty when the number has none.
    const std::string& text() const { return text_; }

    std::vector<JsonValue>& elements() { return elements_; }
    const std::vector<JsonValue>& elements() const { return elements_; }
    std::vector<JsonMember>& members() { return members_; }
    const std::vector<JsonMember>& members() const { return members_; }

    // Object members by name; nullptr when absent.
    const JsonValue* Member(std::string_view name) const;
    JsonValue* Member(std::string_view name);
    // Replaces the member's value or appends a new member.
    void SetMember(std::string_view name, JsonValue value);

    // Containers below and including this one (a scalar has depth 0, [] and {} have depth 1).
    int Depth() const;

    // JavaScript's String(value): strings unchanged, numbers in their shortest round-trip form, arrays
    // joined by ",", objects as "[object Object]", undefined and null as empty text.
    std::string PlainText() const;
    // JavaScript's JSON.stringify(value); empty text for undefined (stringify gives no text for it).
    std::string JsonText() const;
    void AppendJsonText(std::string& out) const;

    // A copy as a JSON round trip would make it: undefined members dropped, undefined array elements and
    // non-finite numbers turned into null. A top-level undefined stays undefined.
    JsonValue JsonCopy() const;

private:
    void AppendPlainText(std::string& out) const;

    Kind kind_ = Kind::Undefined;
    bool boolean_ = false;
    double number_ = 0;
    std::string text_;
    std::vector<JsonValue> elements_;
    std::vector<JsonMember> members_;
};

struct JsonMember {
    std::string name;
    JsonValue value;
};

// JavaScript's Number.prototype.toString() in radix 10: the shortest digits that read back as the same
// double, in plain notation from 1e-7 < |v| < 1e21 and exponent notation ("1e+21", "1.5e-7") outside.
std::string JsNumberText(double value);

// JSON.stringify's quoting of a string in our text encoding: ", \ and control characters escaped, every
// other character (multi-byte ones included) copied unchanged. A byte that is no character of our
// encoding (a lone lead byte, 0xFF) is written as \ufffd, which is what the codec reads it as: copied raw,
// it could pair with the backslash of a following escape and change what the text says.
void AppendJsonQuoted(std::string& out, std::string_view text);

// True when text is exactly a number in JSON's grammar (-?(0|[1-9]d*)(.d+)?([eE][+-]?d+)?).
bool IsJsonNumberText(std::string_view text);
