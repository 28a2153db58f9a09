/*
 * Holds a JSON tree in JsonValue, reads strict JSON text into it with a recursive-descent Reader,
 * and writes a tree back out with WriteJson and JsonQuote. Scalars keep their text: a number keeps
 * its digits as read and a string keeps decoded UTF-8 bytes, so writing a parsed number reproduces
 * its digits exactly. The Reader walks one string_view with a single cursor. Each Value call
 * dispatches on the next character to the object, array, string or number reader, and the first
 * failure is recorded with its byte offset. Writing recurses the same way, and JsonStyle decides
 * whether non-ASCII text and slashes are escaped.
 */
#include "tools/simulator/SimJson.h"

#include <cstdio>

namespace simulator {

// ---- values -----------------------------------------------------------------------------------------------

JsonValue JsonValue::Bool(bool b) {
    // The text doubles as the stored truth value: AsBool compares it with "true", and WriteJson
    // emits it verbatim.
    JsonValue v;
    v.type_ = Type::kBool;
    v.text_ = b ? "true" : "false";
    return v;
}

// The text is kept as given and is not checked here; WriteJson writes it verbatim, so a caller
// must pass valid JSON number text.
JsonValue JsonValue::Number(std::string text) {
    JsonValue v;
    v.type_ = Type::kNumber;
    v.text_ = std::move(text);
    return v;
}

JsonValue JsonValue::String(std::string utf8) {
    JsonValue v;
    v.type_ = Type::kString;
    v.text_ = std::move(utf8);
    return v;
}

JsonValue JsonValue::Array() {
    JsonValue v;
    v.type_ = Type::kArray;
    return v;
}

JsonValue JsonValue::Object() {
    JsonValue v;
    v.type_ = Type::kObject;
    return v;
}

// Parses the decimal digits by hand and accepts only an optional leading minus besides them, so
// "1.0", "1e3" and "+1" give nothing. At most 18 digits are allowed, which keeps value * 10 +
// digit below the int64 limit, so every 19-digit number gives nothing. For "-42", i starts at 1,
// value becomes 4 and then 42, and the result is -42.
std::optional<std::int64_t> JsonValue::AsInt() const {
    if (type_ != Type::kNumber || text_.empty()) return std::nullopt;
    std::size_t i = text_[0] == '-' ? 1 : 0;
    if (i == text_.size() || text_.size() - i > 18) return std::nullopt;
    std::int64_t value = 0;
    for (; i < text_.size(); ++i) {
        char c = text_[i];
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return text_[0] == '-' ? -value : value;
}

// This is a linear search in member order. On a value that is not an object the member list is
// empty, so the result is null. The pointer stays valid only until members_ next grows.
const JsonValue* JsonValue::Find(std::string_view name) const {
    for (const auto& [key, value] : members_) {
        if (key == name) return &value;
    }
    return nullptr;
}

// Turns the value into an object whatever it was before. It then overwrites a member of the same
// name in place, keeping its position, or appends a new one. The reader relies on this for
// duplicate names: in {"a":1,"a":2}, "a" stays first with value 2.
JsonValue& JsonValue::Set(std::string name, JsonValue v) {
    type_ = Type::kObject;
    for (auto& [key, value] : members_) {
        if (key == name) {
            value = std::move(v);
            return value;
        }
    }
    members_.emplace_back(std::move(name), std::move(v));
    return members_.back().second;
}

// A number member counts as a string here and comes back as its written text, so {"id": 123} gives
// "123". Any other type, or a missing member, gives the fallback.
std::string JsonValue::GetString(std::string_view name, std::string fallback) const {
    const JsonValue* v = Find(name);
    return v && (v->IsString() || v->IsNumber()) ? v->Text() : fallback;
}

// Only number members whose text AsInt accepts count; a string "5", a fraction or a missing member
// all give the fallback.
std::int64_t JsonValue::GetInt(std::string_view name, std::int64_t fallback) const {
    const JsonValue* v = Find(name);
    if (!v) return fallback;
    std::optional<std::int64_t> i = v->AsInt();
    return i ? *i : fallback;
}

// Only a real boolean counts; AsBool returns the fallback for every other type, the string "true"
// included.
bool JsonValue::GetBool(std::string_view name, bool fallback) const {
    const JsonValue* v = Find(name);
    return v ? v->AsBool(fallback) : fallback;
}

// ---- reading ----------------------------------------------------------------------------------------------

namespace {

// The root is parsed at depth 0 and each container passes depth + 1 to its children, so a value at
// depth 201 is refused before recursion goes further.
constexpr int kMaxDepth = 200;

// Encodes one code point as one to four UTF-8 bytes, choosing the length by range. For U+00E9,
// 0xC0 | (0xE9 >> 6) gives 0xC3 and 0x80 | (0xE9 & 0x3F) gives 0xA9. Callers pass at most
// 0x10FFFF, since Hex4 yields at most 0xFFFF and a surrogate pair at most 0x10FFFF.
void AppendUtf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// A one-use parser over a borrowed view, so the text must outlive it. pos_ only moves forward,
// except when a surrogate pair is backed out.
class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    // Parses one value and then allows only blanks up to the end, so "1 2" fails at the '2'. The
    // error is copied out only on failure; on success *error is left untouched.
    std::optional<JsonValue> Document(JsonError* error) {
        std::optional<JsonValue> v = Value(0);
        if (v) {
            SkipBlanks();
            if (pos_ != text_.size()) {
                v.reset();
                Fail("unexpected text after the document");
            }
        }
        if (!v && error) *error = error_;
        return v;
    }

private:
    // Keeps only the first message, together with pos_ at the time of that call; any later Fail
    // leaves both alone.
    void Fail(const char* message) {
        if (error_.message.empty()) {
            error_.offset = pos_;
            error_.message = message;
        }
    }

    // Skips exactly the four JSON whitespace characters. Anything else, such as a form feed, stops
    // it and is then judged by the caller.
    void SkipBlanks() {
        while (pos_ < text_.size() &&
               (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\n' || text_[pos_] == '\r')) {
            ++pos_;
        }
    }

    // substr clamps at the end of the text, so a truncated "tru" compares unequal instead of
    // reading past the end.
    bool Literal(std::string_view word) {
        if (text_.substr(pos_, word.size()) != word) return false;
        pos_ += word.size();
        return true;
    }

    // Braces, brackets, the quote and number starts are checked before the keywords, so a stray
    // word such as "nul" ends in "unexpected character".
    std::optional<JsonValue> Value(int depth) {
        if (depth > kMaxDepth) {
            Fail("nesting too deep");
            return std::nullopt;
        }
        SkipBlanks();
        if (pos_ >= text_.size()) {
            Fail("unexpected end of text");
            return std::nullopt;
        }
        char c = text_[pos_];
        if (c == '{') return ObjectValue(depth);
        if (c == '[') return ArrayValue(depth);
        if (c == '"') {
            std::optional<std::string> s = StringLiteral();
            if (!s) return std::nullopt;
            return JsonValue::String(std::move(*s));
        }
        if (c == '-' || (c >= '0' && c <= '9')) return NumberValue();
        if (Literal("true")) return JsonValue::Bool(true);
        if (Literal("false")) return JsonValue::Bool(false);
        if (Literal("null")) return JsonValue();
        Fail("unexpected character");
        return std::nullopt;
    }

    // Called with pos_ on the '{'. After each member only ',' or '}' may follow, and a ',' must be
    // followed by a quoted name, so {"a":1,} fails with "expected a member name".
    std::optional<JsonValue> ObjectValue(int depth) {
        ++pos_;  // {
        JsonValue object = JsonValue::Object();
        SkipBlanks();
        if (pos_ < text_.size() && text_[pos_] == '}') {
            ++pos_;
            return object;
        }
        for (;;) {
            SkipBlanks();
            if (pos_ >= text_.size() || text_[pos_] != '"') {
                Fail("expected a member name");
                return std::nullopt;
            }
            std::optional<std::string> name = StringLiteral();
            if (!name) return std::nullopt;
            SkipBlanks();
            if (pos_ >= text_.size() || text_[pos_] != ':') {
                Fail("expected ':'");
                return std::nullopt;
            }
            ++pos_;
            std::optional<JsonValue> member = Value(depth + 1);
            if (!member) return std::nullopt;
            object.Set(std::move(*name), std::move(*member));
            SkipBlanks();
            if (pos_ < text_.size() && text_[pos_] == ',') {
                ++pos_;
                continue;
            }
            if (pos_ < text_.size() && text_[pos_] == '}') {
                ++pos_;
                return object;
            }
            Fail("expected ',' or '}'");
            return std::nullopt;
        }
    }

    // Works like ObjectValue. A trailing comma as in [1,] fails because Value then meets ']' and
    // reports an unexpected character.
    std::optional<JsonValue> ArrayValue(int depth) {
        ++pos_;  // [
        JsonValue array = JsonValue::Array();
        SkipBlanks();
        if (pos_ < text_.size() && text_[pos_] == ']') {
            ++pos_;
            return array;
        }
        for (;;) {
            std::optional<JsonValue> item = Value(depth + 1);
            if (!item) return std::nullopt;
            array.Push(std::move(*item));
            SkipBlanks();
            if (pos_ < text_.size() && text_[pos_] == ',') {
                ++pos_;
                continue;
            }
            if (pos_ < text_.size() && text_[pos_] == ']') {
                ++pos_;
                return array;
            }
            Fail("expected ',' or ']'");
            return std::nullopt;
        }
    }

    // Checks the JSON number grammar without converting anything: an optional minus, then a lone 0
    // or a run of digits, then an optional fraction and exponent, each needing at least one digit.
    // A number stops after a leading 0, so in "01" the '1' is left for the caller, which rejects
    // it.
    std::optional<JsonValue> NumberValue() {
        std::size_t start = pos_;
        auto digits = [&] {
            std::size_t from = pos_;
            while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') ++pos_;
            return pos_ > from;
        };
        if (text_[pos_] == '-') ++pos_;
        if (pos_ < text_.size() && text_[pos_] == '0') {
            ++pos_;
        } else if (!digits()) {
            Fail("malformed number");
            return std::nullopt;
        }
        if (pos_ < text_.size() && text_[pos_] == '.') {
            ++pos_;
            if (!digits()) {
                Fail("malformed number");
                return std::nullopt;
            }
        }
        if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
            ++pos_;
            if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
            if (!digits()) {
                Fail("malformed number");
                return std::nullopt;
            }
        }
        return JsonValue::Number(std::string(text_.substr(start, pos_ - start)));
    }

    // Reads exactly four hex digits of either case. On a bad digit it returns nothing, with pos_
    // already past the digits read.
    std::optional<std::uint32_t> Hex4() {
        if (text_.size() - pos_ < 4) return std::nullopt;
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            char c = text_[pos_++];
            v <<= 4;
            if (c >= '0' && c <= '9') v |= static_cast<std::uint32_t>(c - '0');
            else if (c >= 'a' && c <= 'f') v |= static_cast<std::uint32_t>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F') v |= static_cast<std::uint32_t>(c - 'A' + 10);
            else return std::nullopt;
        }
        return v;
    }

    // Called with pos_ on the opening quote. Escapes are decoded to UTF-8 and every other byte is
    // copied unchanged, so non-ASCII input passes through unchecked. Raw bytes below 0x20 are
    // refused, because JSON requires them escaped.
    std::optional<std::string> StringLiteral() {
        ++pos_;  // "
        std::string out;
        while (pos_ < text_.size()) {
            unsigned char c = static_cast<unsigned char>(text_[pos_]);
            if (c == '"') {
                ++pos_;
                return out;
            }
            if (c < 0x20) {
                Fail("control character in a string");
                return std::nullopt;
            }
            if (c != '\\') {
                out += static_cast<char>(c);
                ++pos_;
                continue;
            }
            ++pos_;
            // A backslash as the last byte of the text leaves the loop and is reported as an
            // unterminated string.
            if (pos_ >= text_.size()) break;
            char e = text_[pos_++];
            switch (e) {
                case '"': out += '"'; break;
                case '\\': out += '\\'; break;
                case '/': out += '/'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'u': {
                    std::optional<std::uint32_t> unit = Hex4();
                    if (!unit) {
                        Fail("malformed \\u escape");
                        return std::nullopt;
                    }
                    std::uint32_t cp = *unit;
                    if (cp >= 0xD800 && cp < 0xDC00 && text_.substr(pos_, 2) == "\\u") {
                        std::size_t save = pos_;
                        pos_ += 2;
                        std::optional<std::uint32_t> low = Hex4();
                        if (low && *low >= 0xDC00 && *low < 0xE000) {
                            cp = 0x10000 + ((cp - 0xD800) << 10) + (*low - 0xDC00);
                        } else {
                            pos_ = save;
                        }
                    }
                    if (cp >= 0xD800 && cp < 0xE000) cp = 0xFFFD;  // an unpaired surrogate
                    AppendUtf8(out, cp);
                    break;
                }
                default:
                    Fail("unknown escape");
                    return std::nullopt;
            }
        }
        Fail("unterminated string");
        return std::nullopt;
    }

    std::string_view text_;
    std::size_t pos_ = 0;
    JsonError error_;
};

// Decodes one UTF-8 sequence at s[i]; invalid bytes come out as U+FFFD one at a time.
std::uint32_t NextCodePoint(std::string_view s, std::size_t& i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    int extra = c >= 0xF0 && c < 0xF5 ? 3 : c >= 0xE0 ? 2 : c >= 0xC2 && c < 0xE0 ? 1 : -1;
    if (c < 0x80) {
        ++i;
        return c;
    }
    // The last continuation byte sits at i + extra, so a sequence that would end past the string
    // is treated as invalid.
    if (extra < 0 || i + static_cast<std::size_t>(extra) >= s.size()) {
        ++i;
        return 0xFFFD;
    }
    // The mask 0x3F >> extra keeps the lead byte's payload bits: 0x1F, 0x0F or 0x07. For C3 A9 the
    // result is (0x03 << 6) | 0x29 = 0xE9.
    std::uint32_t cp = c & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
        unsigned char t = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
        if ((t & 0xC0) != 0x80) {
            ++i;
            return 0xFFFD;
        }
        cp = (cp << 6) | (t & 0x3F);
    }
    i += static_cast<std::size_t>(extra) + 1;
    return cp;
}

void AppendEscape(std::string& out, std::uint32_t unit) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "\\u%04x", static_cast<unsigned>(unit));
    out += buffer;
}

}  // namespace

// Each call makes a fresh Reader, so no position or error carries over between documents.
std::optional<JsonValue> ParseJson(std::string_view text, JsonError* error) {
    return Reader(text).Document(error);
}

// ---- writing ----------------------------------------------------------------------------------------------

std::string JsonQuote(std::string_view utf8, JsonStyle style) {
    std::string out = "\"";
    std::size_t i = 0;
    while (i < utf8.size()) {
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        if (c >= 0x80 && style.asciiOnly) {
            std::uint32_t cp = NextCodePoint(utf8, i);
            // Code points beyond the BMP are split into a UTF-16 pair. For U+1F600 the offset is
            // 0xF600, giving 0xD800 + 0x3D = 0xD83D and 0xDC00 + 0x200 = 0xDE00.
            if (cp >= 0x10000) {
                AppendEscape(out, 0xD800 + ((cp - 0x10000) >> 10));
                AppendEscape(out, 0xDC00 + ((cp - 0x10000) & 0x3FF));
            } else {
                AppendEscape(out, cp);
            }
            continue;
        }
        ++i;
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            // With escapeSlash set, "a/b" is written as "a\/b".
            case '/': out += style.escapeSlash ? "\\/" : "/"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20) AppendEscape(out, c);
                else out += static_cast<char>(c);
        }
    }
    out += '"';
    return out;
}

// Writes compactly, with no blanks, and writes object members in their stored order.
std::string WriteJson(const JsonValue& value, JsonStyle style) {
    switch (value.type()) {
        case JsonValue::Type::kNull: return "null";
        case JsonValue::Type::kBool:
        case JsonValue::Type::kNumber: return value.Text();
        case JsonValue::Type::kString: return JsonQuote(value.Text(), style);
        case JsonValue::Type::kArray: {
            std::string out = "[";
            for (const JsonValue& item : value.Items()) {
                // A comma goes before every item but the first; out holds more than "[" only once
                // an item has been written.
                if (out.size() > 1) out += ',';
                out += WriteJson(item, style);
            }
            return out + "]";
        }
        case JsonValue::Type::kObject: {
            std::string out = "{";
            for (const auto& [name, member] : value.Members()) {
                // Same rule as for arrays: out grows past "{" only after the first member.
                if (out.size() > 1) out += ',';
                out += JsonQuote(name, style);
                out += ':';
                out += WriteJson(member, style);
            }
            return out + "}";
        }
    }
    // Reached only for a type value outside the enum.
    return "null";
}

}  // namespace simulator
