#include "script/JsonPath.h"

#include <charconv>

#include "base/TextCodec.h"
#include "script/JsonReader.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsNameStart(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$' || c >= 0x81;
}

bool IsNamePart(unsigned char c) { return IsNameStart(c) || IsDigit(static_cast<char>(c)); }

void SkipSpace(std::string_view text, size_t& i) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
}

// The array index a property name stands for: a canonical decimal below 2^32 - 1, as JavaScript defines
// array indices. Anything else ("01", "-1", "length") is an ordinary name.
bool ArrayIndex(std::string_view key, size_t& index) {
    if (key.empty() || key.size() > 10 || (key[0] == '0' && key.size() > 1)) return false;
    unsigned long long value = 0;
    for (char c : key) {
        if (!IsDigit(c)) return false;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (value >= 0xFFFFFFFFull) return false;
    index = static_cast<size_t>(value);
    return true;
}

const JsonValue& Undefined() {
    static const JsonValue undefined;
    return undefined;
}

// One step of a read. nullptr on an error (a step into undefined or null).
const JsonValue* Step(const JsonValue& from, const std::string& key, JsonValue& scratch) {
    switch (from.kind()) {
        case JsonValue::Kind::Undefined:
        case JsonValue::Kind::Null: return nullptr;
        case JsonValue::Kind::Object: {
            const JsonValue* member = from.Member(key);
            return member != nullptr ? member : &Undefined();
        }
        case JsonValue::Kind::Array: {
            size_t index;
            if (ArrayIndex(key, index)) return index < from.elements().size() ? &from.elements()[index] : &Undefined();
            if (key == "length") {
                scratch = JsonValue::Number(static_cast<double>(from.elements().size()));
                return &scratch;
            }
            return &Undefined();
        }
        case JsonValue::Kind::String:
            if (key == "length") {  // JavaScript counts UTF-16 code units
                scratch = JsonValue::Number(static_cast<double>(TextToUtf16(from.text()).size()));
                return &scratch;
            }
            return &Undefined();
        default: return &Undefined();
    }
}

JsonValue* MutableStep(JsonValue& from, const std::string& key) {
    if (from.kind() == JsonValue::Kind::Object) return from.Member(key);
    size_t index;
    if (from.kind() == JsonValue::Kind::Array && ArrayIndex(key, index) && index < from.elements().size()) {
        return &from.elements()[index];
    }
    return nullptr;
}

// Grows an array to a new length, refusing growth beyond the allowed gap.
bool GrowArray(JsonValue& array, size_t length) {
    std::vector<JsonValue>& elements = array.elements();
    if (length > elements.size() && length - elements.size() > JsonPath::kMaxArrayGap) return false;
    elements.resize(length);
    return true;
}

}  // namespace

bool JsonPath::Parse(std::string_view text, JsonPath& out) {
    out.keys_.clear();
    size_t i = 0;
    SkipSpace(text, i);
    if (i == text.size()) return true;
    bool first = true;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '[') {
            ++i;
            SkipSpace(text, i);
            if (i == text.size()) return false;
            if (text[i] == '"' || text[i] == '\'') {
                // A quoted name: find its closing quote, stepping over escapes and whole characters, and
                // let the reader decode it.
                const char quote = text[i];
                size_t close = i + 1;
                while (close < text.size() && text[close] != quote) {
                    if (text[close] == '\\') ++close;
                    if (close < text.size()) close += TextCharLength(text, close);
                }
                if (close >= text.size()) return false;
                JsonValue name;
                if (!JsonReader::Read(text.substr(i, close + 1 - i), name)) return false;
                out.keys_.push_back(name.text());
                i = close + 1;
            } else {
                // An index: an optional minus and decimal digits, named as JavaScript prints the number.
                const size_t start = i;
                if (text[i] == '-') ++i;
                const size_t digits = i;
                while (i < text.size() && IsDigit(text[i])) ++i;
                if (i == digits || (text[digits] == '0' && i - digits > 1)) return false;
                const std::string_view number = text.substr(start, i - start);
                if (number.size() <= 9 && number[0] != '-') {
                    out.keys_.emplace_back(number);
                } else {
                    double value = 0;
                    std::from_chars(number.data(), number.data() + number.size(), value);
                    out.keys_.push_back(JsNumberText(value));
                }
            }
            SkipSpace(text, i);
            if (i == text.size() || text[i] != ']') return false;
            ++i;
        } else {
            if (!first) {
                if (c != '.') return false;
                ++i;
                SkipSpace(text, i);
            }
            const size_t start = i;
            if (i == text.size() || !IsNameStart(static_cast<unsigned char>(text[i]))) return false;
            while (i < text.size() && IsNamePart(static_cast<unsigned char>(text[i]))) {
                i += TextCharLength(text, i);
            }
            out.keys_.emplace_back(text.substr(start, i - start));
        }
        first = false;
        SkipSpace(text, i);
    }
    return true;
}

JsonPath JsonPath::Element(int index) {
    JsonPath path;
    path.keys_.push_back(std::to_string(index));
    return path;
}

void JsonPath::Append(const JsonPath& more) { keys_.insert(keys_.end(), more.keys_.begin(), more.keys_.end()); }

const JsonValue* JsonPath::Read(const JsonValue& root, JsonValue& scratch) const {
    const JsonValue* at = &root;
    for (const std::string& key : keys_) {
        // Only arrays and strings write scratch, and it only ever holds a number, so stepping from it is safe.
        at = Step(*at, key, scratch);
        if (at == nullptr) return nullptr;
    }
    return at;
}

JsonValue* JsonPath::Slot(JsonValue& root) const {
    JsonValue* at = &root;
    for (const std::string& key : keys_) {
        at = MutableStep(*at, key);
        if (at == nullptr) return nullptr;
    }
    return at;
}

bool JsonPath::Write(JsonValue& root, JsonValue value, int maxDepth) const {
    if (keys_.empty()) return false;
    if (static_cast<int>(keys_.size()) + value.Depth() > maxDepth) return false;
    JsonValue* parent = &root;
    for (size_t i = 0; i + 1 < keys_.size(); ++i) {
        JsonValue* next = MutableStep(*parent, keys_[i]);
        if (next == nullptr) return false;  // missing (a TypeError below) or not a stored value
        parent = next;
    }
    const std::string& key = keys_.back();
    if (parent->kind() == JsonValue::Kind::Object) {
        parent->SetMember(key, std::move(value));
        return true;
    }
    if (parent->kind() != JsonValue::Kind::Array) return false;  // members of scalars are not kept
    size_t index;
    if (ArrayIndex(key, index)) {
        if (index >= parent->elements().size() && !GrowArray(*parent, index + 1)) return false;
        parent->elements()[index] = std::move(value);
        return true;
    }
    if (key == "length") {  // JavaScript truncates or extends the array; a non-length is a RangeError
        const double n = value.number();
        if (value.kind() != JsonValue::Kind::Number || !(n >= 0) || n >= 4294967295.0 || n != static_cast<double>(static_cast<size_t>(n))) {
            return false;
        }
        return GrowArray(*parent, static_cast<size_t>(n));
    }
    return false;  // named properties of arrays are not data: stringify would drop them
}
