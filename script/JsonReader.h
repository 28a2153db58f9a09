// JsonReader — turns a text into a JsonValue tree, accepting data and nothing else.
//
// The texts we read are JSON answers of the share service and the object literal a share page hands to
// its own script, so besides strict JSON the reader takes the forms such a literal is written in:
// single-quoted strings, member names without quotes (or written as numbers), trailing commas and array
// holes, undefined, NaN, Infinity, a sign before a number, hexadecimal numbers, JavaScript's string
// escapes (\x, \u{...}, \v, \0, line continuations) and comments. Anything that would need a script engine
// to evaluate - a name that refers to a variable, a call, an assignment, an operator, a regular expression,
// a template - is refused: the reader builds data, it never runs code.
//
// Text is in our encoding; multi-byte characters are stepped over whole, because the trail byte of a
// two-byte character may be a backslash or a bracket. \u escapes, surrogate pairs included, become our
// text. Input size and nesting depth are bounded, so hostile input costs bounded time and stack.
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "script/JsonValue.h"

struct JsonReadError {
    size_t offset = 0;  // byte offset into the text where reading stopped
    std::string message;
};

class JsonReader {
public:
    static constexpr size_t kMaxTextBytes = 64u << 20;
    static constexpr int kMaxDepth = 256;

    // Reads the whole text as one value. On failure returns false, leaves out untouched and fills error.
    static bool Read(std::string_view text, JsonValue& out, JsonReadError* error = nullptr);

private:
    explicit JsonReader(std::string_view text);

    bool ReadValue(JsonValue& out);
    bool ReadObject(JsonValue& out);
    bool ReadArray(JsonValue& out);
    bool ReadString(std::string& out);
    bool ReadNumber(JsonValue& out);
    bool ReadNumericLiteral(double& value);
    bool ReadWord(JsonValue& out);
    bool ReadMemberName(std::string& out);
    bool ReadHexUnit(int digits, unsigned& value);
    bool SkipSpace();
    bool Fail(const char* message);
    size_t IdentifierLength() const;
    static void DropRepeatedMembers(JsonValue& object);

    const char* begin_;
    const char* p_;
    const char* end_;
    int depth_ = 0;
    const char* errorAt_ = nullptr;
    const char* errorMessage_ = nullptr;
    // Members and elements of the containers being read, collected here and moved into a container of
    // the right size when it closes: one allocation per container instead of a growing vector each. A
    // deque, so that a value can be read in place while the values inside it are pushed after it.
    std::deque<JsonMember> memberStack_;
    std::deque<JsonValue> elementStack_;
};
