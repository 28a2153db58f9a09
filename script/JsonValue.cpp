/*
 * Builds JsonValue nodes through named constructors, finds and sets object members by scanning
 * them in order, and writes values in JavaScript's two text forms, each appended recursively into
 * one output string. JsonCopy rebuilds a tree shaped like the JSON form, turning undefined and
 * non-finite values into null the same way AppendJsonText does. Numbers print either from their
 * kept source text or through JsNumberText, and strings are quoted by AppendJsonQuoted, which
 * steps over multi-byte characters with TextCharLength. IsJsonNumberText decides at construction
 * whether a number's source text is kept.
 */
#include "script/JsonValue.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "base/TextCodec.h"

JsonValue JsonValue::Null() {
    JsonValue v;
    v.kind_ = Kind::Null;
    return v;
}

JsonValue JsonValue::Boolean(bool value) {
    JsonValue v;
    v.kind_ = Kind::Boolean;
    v.boolean_ = value;
    return v;
}

JsonValue JsonValue::Number(double value, std::string_view sourceText) {
    JsonValue v;
    v.kind_ = Kind::Number;
    v.number_ = value;
    // Source text is kept only when it is a valid JSON number: "0x1F", "+5" or "Infinity" is
    // dropped, so JsonText falls back to formatting the double.
    if (!sourceText.empty() && IsJsonNumberText(sourceText)) v.text_.assign(sourceText);
    return v;
}

JsonValue JsonValue::String(std::string text) {
    JsonValue v;
    v.kind_ = Kind::String;
    v.text_ = std::move(text);
    return v;
}

JsonValue JsonValue::Array() {
    JsonValue v;
    v.kind_ = Kind::Array;
    return v;
}

JsonValue JsonValue::Object() {
    JsonValue v;
    v.kind_ = Kind::Object;
    return v;
}

const JsonValue* JsonValue::Member(std::string_view name) const {
    // The first member with the name wins, so if a container holds a repeated name, the later ones
    // are never found; each lookup costs one pass over the members.
    for (const JsonMember& m : members_) {
        if (m.name == name) return &m.value;
    }
    return nullptr;
}

JsonValue* JsonValue::Member(std::string_view name) {
    for (JsonMember& m : members_) {
        if (m.name == name) return &m.value;
    }
    return nullptr;
}

void JsonValue::SetMember(std::string_view name, JsonValue value) {
    // Assigning in place keeps the member at its first position, which is the order JsonText
    // writes.
    if (JsonValue* existing = Member(name)) {
        *existing = std::move(value);
        return;
    }
    members_.push_back(JsonMember{std::string(name), std::move(value)});
}

int JsonValue::Depth() const {
    // For example, [[1],{}] has inner depths 1 and 1, so the outer array has depth 2.
    if (!IsContainer()) return 0;
    int deepest = 0;
    for (const JsonValue& e : elements_) deepest = std::max(deepest, e.Depth());
    for (const JsonMember& m : members_) deepest = std::max(deepest, m.value.Depth());
    return deepest + 1;
}

std::string JsonValue::PlainText() const {
    std::string out;
    AppendPlainText(out);
    return out;
}

void JsonValue::AppendPlainText(std::string& out) const {
    switch (kind_) {
        case Kind::Undefined:
        // Empty text here makes an array [null,1] come out as ",1", as Array.prototype.join writes
        // it.
        case Kind::Null: return;
        case Kind::Boolean: out += boolean_ ? "true" : "false"; return;
        case Kind::Number: out += JsNumberText(number_); return;
        case Kind::String: out += text_; return;
        case Kind::Object: out += "[object Object]"; return;
        case Kind::Array:
            for (size_t i = 0; i < elements_.size(); ++i) {
                if (i > 0) out += ',';
                elements_[i].AppendPlainText(out);
            }
            return;
    }
}

std::string JsonValue::JsonText() const {
    std::string out;
    AppendJsonText(out);
    return out;
}

void JsonValue::AppendJsonText(std::string& out) const {
    switch (kind_) {
        case Kind::Undefined: return;
        case Kind::Null: out += "null"; return;
        case Kind::Boolean: out += boolean_ ? "true" : "false"; return;
        case Kind::Number:
            // Kept source text wins over the double, so a long integer keeps all its digits; a
            // non-finite number with no text becomes null, as stringify writes it.
            if (!text_.empty()) out += text_;
            else if (std::isfinite(number_)) out += JsNumberText(number_);
            else out += "null";
            return;
        case Kind::String: AppendJsonQuoted(out, text_); return;
        case Kind::Array:
            out += '[';
            for (size_t i = 0; i < elements_.size(); ++i) {
                if (i > 0) out += ',';
                // Undefined elements become null rather than being skipped, so every later element
                // keeps its index.
                if (elements_[i].kind_ == Kind::Undefined) out += "null";
                else elements_[i].AppendJsonText(out);
            }
            out += ']';
            return;
        case Kind::Object: {
            out += '{';
            bool first = true;
            for (const JsonMember& m : members_) {
                if (m.value.kind_ == Kind::Undefined) continue;  // stringify leaves such members out
                if (!first) out += ',';
                first = false;
                AppendJsonQuoted(out, m.name);
                out += ':';
                m.value.AppendJsonText(out);
            }
            out += '}';
            return;
        }
    }
}

JsonValue JsonValue::JsonCopy() const {
    switch (kind_) {
        case Kind::Number:
            // A non-finite number is turned into null here, matching what AppendJsonText would
            // write for it.
            if (text_.empty() && !std::isfinite(number_)) return Null();
            return *this;
        case Kind::Array: {
            JsonValue copy = Array();
            copy.elements_.reserve(elements_.size());
            for (const JsonValue& e : elements_) {
                // Only nested undefined elements are replaced; a top-level undefined reaches the
                // default case and is returned as it is.
                copy.elements_.push_back(e.kind_ == Kind::Undefined ? Null() : e.JsonCopy());
            }
            return copy;
        }
        case Kind::Object: {
            JsonValue copy = Object();
            copy.members_.reserve(members_.size());
            for (const JsonMember& m : members_) {
                if (m.value.kind_ != Kind::Undefined) copy.members_.push_back(JsonMember{m.name, m.value.JsonCopy()});
            }
            return copy;
        }
        default: return *this;
    }
}

std::string JsNumberText(double value) {
    if (std::isnan(value)) return "NaN";
    // This test comes first so that -0 prints as "0" and never reaches the sign handling below.
    if (value == 0) return "0";  // -0 too, as JavaScript prints it
    if (std::isinf(value)) return value < 0 ? "-Infinity" : "Infinity";

    // to_chars without a precision gives the shortest digits that round-trip, choosing the one closest to
    // the value when several are as short - the digit choice ECMAScript prescribes. Only the layout differs.
    char buffer[64];
    // For 1.5e-7 this gives "1.5e-07": the digits are "15" and the exponent is -7, so n is -6 and
    // the last branch writes "1.5e-7".
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    const std::string_view sci(buffer, static_cast<size_t>(result.ptr - buffer));  // "-d.ddde+XX"

    std::string out;
    size_t pos = 0;
    if (sci[0] == '-') {
        out += '-';
        pos = 1;
    }
    const size_t ePos = sci.find('e');
    std::string digits;
    for (size_t i = pos; i < ePos; ++i) {
        if (sci[i] != '.') digits += sci[i];
    }
    int exponent = 0;
    // The '+' is stepped over because from_chars does not accept it; a '-' is left in place so the
    // exponent reads as negative.
    std::from_chars(sci.data() + ePos + (sci[ePos + 1] == '+' ? 2 : 1), sci.data() + sci.size(), exponent);

    const int k = static_cast<int>(digits.size());
    const int n = exponent + 1;  // the value is 0.digits x 10^n
    // For 123 the text "1.23e+02" gives digits "123" with k = 3 and n = 3, so "123" is written;
    // 1e21 gives n = 22 and falls through to exponent notation, "1e+21".
    if (k <= n && n <= 21) {
        out += digits;
        out.append(static_cast<size_t>(n - k), '0');
    } else if (0 < n && n <= 21) {
        out.append(digits, 0, static_cast<size_t>(n));
        out += '.';
        out.append(digits, static_cast<size_t>(n));
    } else if (-6 < n && n <= 0) {
        out += "0.";
        out.append(static_cast<size_t>(-n), '0');
        out += digits;
    } else {
        out += digits[0];
        if (k > 1) {
            out += '.';
            out.append(digits, 1);
        }
        out += 'e';
        out += n - 1 >= 0 ? '+' : '-';
        // n - 1 is the exponent of d.ddd notation; its sign is always written, as in "1e+21".
        out += std::to_string(std::abs(n - 1));
    }
    return out;
}

void AppendJsonQuoted(std::string& out, std::string_view text) {
    static const char kHex[] = "0123456789abcdef";
    out += '"';
    // Bytes that need no escape are copied in runs; each run is flushed just before an escape is
    // written.
    size_t runStart = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // Only bytes from 0x81 up are checked as possible lead bytes; a complete character is
        // skipped whole so that its trail byte is not taken for a quote or a backslash.
        if (c >= 0x81) {
            // A multi-byte character needs no escape, even when its trail byte is "\\"; a stray byte does.
            const size_t length = TextCharLength(text, i);
            if (length > 1) {
                i += length - 1;
                continue;
            }
            out.append(text, runStart, i - runStart);
            runStart = i + 1;
            out += "\\ufffd";
            continue;
        }
        const char* escape = nullptr;
        switch (c) {
            case '"': escape = "\\\""; break;
            case '\\': escape = "\\\\"; break;
            case '\b': escape = "\\b"; break;
            case '\f': escape = "\\f"; break;
            case '\n': escape = "\\n"; break;
            case '\r': escape = "\\r"; break;
            case '\t': escape = "\\t"; break;
            default: break;
        }
        // Any byte from 0x20 up that has no short escape stays in the current run.
        if (escape == nullptr && c >= 0x20) continue;
        out.append(text, runStart, i - runStart);
        runStart = i + 1;
        if (escape != nullptr) {
            out += escape;
        } else {
            out += "\\u00";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    out.append(text, runStart, text.size() - runStart);
    out += '"';
}

bool IsJsonNumberText(std::string_view text) {
    size_t i = 0;
    const size_t n = text.size();
    auto digit = [&](size_t at) { return at < n && text[at] >= '0' && text[at] <= '9'; };
    if (i < n && text[i] == '-') ++i;
    if (!digit(i)) return false;
    // A leading zero must stand alone: in "012" the scan stops after the '0', and since the '1' is
    // left over, i != n and the result is false.
    if (text[i] == '0') {
        ++i;
    } else {
        while (digit(i)) ++i;
    }
    if (i < n && text[i] == '.') {
        ++i;
        // A '.' must have a digit after it, so "1." is rejected.
        if (!digit(i)) return false;
        while (digit(i)) ++i;
    }
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
        // An exponent needs at least one digit after its optional sign, so "1e" and "1e+" are
        // rejected.
        if (!digit(i)) return false;
        while (digit(i)) ++i;
    }
    return i == n;
}
