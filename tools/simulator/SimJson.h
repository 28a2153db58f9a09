// SimJson — the small JSON reader and writer of the share-service simulator.
//
// The simulator reads its scenario files with it and writes its answers with it. Reading is strict JSON
// (RFC 8259) into a tree, with the error's byte offset; numbers keep their text so a 19-digit id survives.
// Writing follows what the real service emits: API answers escape every non-ASCII character as \uXXXX
// (surrogate pairs beyond the BMP) and every "/" as "\/", the way a PHP json_encode does; the share page
// carries its names unescaped in the page's own charset.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace simulator {

class JsonValue {
public:
    enum class Type { kNull, kBool, kNumber, kString, kArray, kObject };

    JsonValue() = default;
    static JsonValue Bool(bool b);
    static JsonValue Number(std::string text);
    static JsonValue String(std::string utf8);
    static JsonValue Array();
    static JsonValue Object();

    Type type() const { return type_; }
    bool IsNull() const { return type_ == Type::kNull; }
    bool IsObject() const { return type_ == Type::kObject; }
    bool IsArray() const { return type_ == Type::kArray; }
    bool IsString() const { return type_ == Type::kString; }
    bool IsNumber() const { return type_ == Type::kNumber; }
    bool IsBool() const { return type_ == Type::kBool; }

    // Scalars. A string's text, a number's text as written, "true"/"false"; empty for the rest.
    const std::string& Text() const { return text_; }
    bool AsBool(bool fallback = false) const { return type_ == Type::kBool ? text_ == "true" : fallback; }
    // A number without fraction or exponent that fits in 64 bits; nothing otherwise.
    std::optional<std::int64_t> AsInt() const;

    // Arrays.
    const std::vector<JsonValue>& Items() const { return items_; }
    void Push(JsonValue v) { items_.push_back(std::move(v)); }

    // Objects keep their members in document order (answers are written in a fixed member order).
    const std::vector<std::pair<std::string, JsonValue>>& Members() const { return members_; }
    const JsonValue* Find(std::string_view name) const;  // the first member of that name, or null
    JsonValue& Set(std::string name, JsonValue v);       // replaces a member of that name or appends

    // Convenience readers of a member: its value when present with the right type, else the fallback.
    std::string GetString(std::string_view name, std::string fallback = {}) const;
    std::int64_t GetInt(std::string_view name, std::int64_t fallback = 0) const;
    bool GetBool(std::string_view name, bool fallback = false) const;

private:
    Type type_ = Type::kNull;
    std::string text_;
    std::vector<JsonValue> items_;
    std::vector<std::pair<std::string, JsonValue>> members_;
};

struct JsonError {
    std::size_t offset = 0;  // byte offset in the text where reading failed
    std::string message;
};

// Strict JSON. Nesting deeper than 200 levels is refused rather than risking the stack.
std::optional<JsonValue> ParseJson(std::string_view text, JsonError* error = nullptr);

struct JsonStyle {
    bool asciiOnly = true;    // non-ASCII as \uXXXX escapes
    bool escapeSlash = true;  // "/" as "\/"
};

// A UTF-8 string as a JSON string literal, quotes included.
std::string JsonQuote(std::string_view utf8, JsonStyle style = {});
// The whole value. Strings are written through JsonQuote with the style; numbers as their text.
std::string WriteJson(const JsonValue& value, JsonStyle style = {});

}  // namespace simulator
