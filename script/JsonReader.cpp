/*
 * Reads one JavaScript literal into a JsonValue tree by recursive descent over a byte range:
 * objects, arrays, strings in either quote, numbers including hexadecimal, Infinity and NaN, and
 * the words true, false, null and undefined. Read is the entry point; it checks the size, reads
 * one value between optional space and comments, and refuses any text left over. Each Read method
 * advances p_ past what it consumed and, on refusal, returns false after recording the first
 * failure through Fail. Objects and arrays share depth_ for the nesting limit and collect their
 * children on memberStack_ and elementStack_ above a saved base. Bytes from 0x81 up start
 * multi-byte characters and are stepped over whole.
 */
#include "script/JsonReader.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <unordered_map>

#include "base/TextCodec.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Bytes that end a plain run inside a string: either quote, the backslash, line ends, and lead bytes
// (whose character is stepped over whole).
constexpr auto kStringStop = [] {
    // Built once at compile time so the string scan costs one table lookup per byte. Byte 0x80 is
    // not a stop and is copied as a plain byte.
    std::array<bool, 256> stop{};
    for (unsigned char c : {'"', '\'', '\\', '\n', '\r'}) stop[c] = true;
    for (int c = 0x81; c <= 0xFF; ++c) stop[static_cast<size_t>(c)] = true;
    return stop;
}();

// Returns -1 for a non-hex byte, so one call serves both as the test and as the digit value.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Any byte from 0x81 up may begin a name, so names written in multi-byte characters are read as
// names.
bool IsIdentifierStart(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$' || c >= 0x81;
}

bool IsIdentifierPart(unsigned char c) { return IsIdentifierStart(c) || IsDigit(static_cast<char>(c)); }

// Steps over whole characters: the trail byte of a two-byte character may be "\\", "[", "]" or "{".
size_t CharLengthAt(const char* p, const char* end) {
    return TextCharLength(std::string_view(p, static_cast<size_t>(end - p)), 0);
}

void AppendCodeUnits(std::string& out, const char16_t* units, size_t count) {
    // A single ASCII unit is appended directly, skipping the UTF-16 conversion that every other
    // escape goes through.
    if (count == 1 && units[0] < 0x80) {
        out += static_cast<char>(units[0]);
        return;
    }
    out += Utf16ToText(std::u16string_view(units, count));
}

void AppendCodePoint(std::string& out, unsigned codePoint) {
    if (codePoint < 0x10000) {
        const char16_t unit = static_cast<char16_t>(codePoint);
        AppendCodeUnits(out, &unit, 1);
        return;
    }
    // Splits into a surrogate pair. For U+1F600: 0x1F600 - 0x10000 = 0xF600, high 0xD800 + 0x3D =
    // 0xD83D, low 0xDC00 + 0x200 = 0xDE00.
    codePoint -= 0x10000;
    const char16_t pair[2] = {static_cast<char16_t>(0xD800 + (codePoint >> 10)),
                              static_cast<char16_t>(0xDC00 + (codePoint & 0x3FF))};
    AppendCodeUnits(out, pair, 2);
}

}  // namespace

// begin_ is kept only so that a failure position can be reported as an offset from the start.
JsonReader::JsonReader(std::string_view text) : begin_(text.data()), p_(text.data()), end_(text.data() + text.size()) {}

bool JsonReader::Read(std::string_view text, JsonValue& out, JsonReadError* error) {
    JsonReader reader(text);
    JsonValue value;
    bool ok;
    // Oversized text is refused before any byte is read, so its error offset is 0.
    if (text.size() > kMaxTextBytes) {
        ok = reader.Fail("text too large");
    } else {
        // The value is read into a local, so out is assigned only on success and a refusal leaves
        // the caller's value untouched.
        ok = reader.SkipSpace() && reader.ReadValue(value) && reader.SkipSpace();
        if (ok && reader.p_ != reader.end_) ok = reader.Fail("more text after the value");
    }
    if (!ok) {
        if (reader.errorMessage_ == nullptr) reader.Fail("malformed text");  // every refusal explains itself
        if (error != nullptr) {
            error->offset = static_cast<size_t>(reader.errorAt_ - reader.begin_);
            error->message = reader.errorMessage_;
        }
        return false;
    }
    out = std::move(value);
    return true;
}

// Always returns false so callers can write return Fail(...). Once a message is set, later calls
// keep the first position and message.
bool JsonReader::Fail(const char* message) {
    if (errorMessage_ == nullptr) {  // the innermost failure is the one that explains
        errorAt_ = p_;
        errorMessage_ = message;
    }
    return false;
}

// White space and comments, which a literal in a page's script may carry between its tokens.
bool JsonReader::SkipSpace() {
    // Returns false only for a block comment without its end. A line comment stops before the line
    // break, which the next pass then skips as space.
    while (p_ < end_) {
        const char c = *p_;
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') {
            ++p_;
        } else if (c == '/' && end_ - p_ >= 2 && p_[1] == '/') {
            while (p_ < end_ && *p_ != '\n' && *p_ != '\r') ++p_;
        } else if (c == '/' && end_ - p_ >= 2 && p_[1] == '*') {
            const char* close = nullptr;
            for (const char* q = p_ + 2; q + 1 < end_; ++q) {
                if (q[0] == '*' && q[1] == '/') {
                    close = q;
                    break;
                }
            }
            if (close == nullptr) return Fail("unterminated comment");
            p_ = close + 2;
        } else {
            break;
        }
    }
    return true;
}

bool JsonReader::ReadValue(JsonValue& out) {
    if (p_ == end_) return Fail("a value is missing");
    switch (*p_) {
        case '{': return ReadObject(out);
        case '[': return ReadArray(out);
        case '"':
        case '\'': {
            std::string text;
            if (!ReadString(text)) return false;
            out = JsonValue::String(std::move(text));
            return true;
        }
        default: break;
    }
    const char c = *p_;
    // A leading '+' or '.' is taken as a number, as JavaScript reads +5 and .5.
    if (IsDigit(c) || c == '-' || c == '+' || c == '.') return ReadNumber(out);
    if (IsIdentifierStart(static_cast<unsigned char>(c))) return ReadWord(out);
    return Fail("not a value");
}

bool JsonReader::ReadObject(JsonValue& out) {
    // depth_ is decremented only on success; a failure ends the whole Read, so the count is never
    // used again.
    if (++depth_ > kMaxDepth) return Fail("nested too deeply");
    ++p_;  // '{'
    // Nested objects push their members above this base and cut the stack back to their own base
    // before returning, so the entries above base are exactly this object's members.
    const size_t base = memberStack_.size();
    for (;;) {
        if (!SkipSpace()) return false;
        if (p_ == end_) return Fail("unterminated object");
        if (*p_ == '}') break;
        std::string name;
        if (!ReadMemberName(name) || !SkipSpace()) return false;
        if (p_ == end_ || *p_ != ':') return Fail("':' expected after a member name");
        ++p_;
        if (!SkipSpace()) return false;
        memberStack_.push_back(JsonMember{std::move(name), JsonValue()});
        if (!ReadValue(memberStack_.back().value) || !SkipSpace()) return false;
        if (p_ == end_) return Fail("unterminated object");
        if (*p_ == ',') {
            ++p_;
            continue;  // a trailing comma before '}' is allowed
        }
        if (*p_ != '}') return Fail("',' or '}' expected");
        break;
    }
    ++p_;  // '}'
    --depth_;
    // The members are moved out of the shared stack, which keeps its capacity for later objects.
    JsonValue object = JsonValue::Object();
    object.members().assign(std::make_move_iterator(memberStack_.begin() + static_cast<std::ptrdiff_t>(base)),
                            std::make_move_iterator(memberStack_.end()));
    memberStack_.resize(base);
    DropRepeatedMembers(object);
    out = std::move(object);
    return true;
}

// A name written twice keeps its first place and its last value, as in JavaScript.
void JsonReader::DropRepeatedMembers(JsonValue& object) {
    std::vector<JsonMember>& members = object.members();
    const size_t count = members.size();
    if (count < 2) return;
    if (count <= 16) {
        // Small objects, nearly all of them: look for a repeat before allocating anything.
        bool repeated = false;
        for (size_t j = 1; j < count && !repeated; ++j) {
            for (size_t i = 0; i < j; ++i) {
                if (members[i].name.size() == members[j].name.size() && members[i].name == members[j].name) {
                    repeated = true;
                    break;
                }
            }
        }
        if (!repeated) return;
    }
    std::vector<bool> dropped(count, false);
    bool anyDropped = false;
    if (count <= 16) {
        for (size_t j = 1; j < count; ++j) {
            for (size_t i = 0; i < j; ++i) {
                // Dropped places are skipped, so every later repeat folds into the first place of
                // its name.
                if (!dropped[i] && members[i].name == members[j].name) {
                    members[i].value = std::move(members[j].value);
                    dropped[j] = anyDropped = true;
                    break;
                }
            }
        }
    } else {
        // Large objects: a hash of first places keeps this linear. The names do not move while it is used.
        std::unordered_map<std::string_view, size_t> firstPlace;
        firstPlace.reserve(count);
        for (size_t j = 0; j < count; ++j) {
            // A failed emplace means the name was seen before; the entry it found holds the first
            // place.
            auto [it, inserted] = firstPlace.emplace(members[j].name, j);
            if (!inserted) {
                members[it->second].value = std::move(members[j].value);
                dropped[j] = anyDropped = true;
            }
        }
    }
    if (!anyDropped) return;
    size_t kept = 0;
    // The kept members are moved down in order, so the first places keep their original order.
    for (size_t i = 0; i < count; ++i) {
        if (dropped[i]) continue;
        if (kept != i) members[kept] = std::move(members[i]);
        ++kept;
    }
    members.resize(kept);
}

bool JsonReader::ReadArray(JsonValue& out) {
    if (++depth_ > kMaxDepth) return Fail("nested too deeply");
    ++p_;  // '['
    const size_t base = elementStack_.size();
    for (;;) {
        if (!SkipSpace()) return false;
        if (p_ == end_) return Fail("unterminated array");
        if (*p_ == ']') break;
        // A comma with no value before it adds an undefined element: "[,1]" has two elements and
        // "[,]" has one. After a value, the comma is consumed with it, so "[1,]" has one element.
        if (*p_ == ',') {  // a hole: [1,,2] has three elements, the middle one undefined
            elementStack_.emplace_back();
            ++p_;
            continue;
        }
        if (!ReadValue(elementStack_.emplace_back()) || !SkipSpace()) return false;
        if (p_ == end_) return Fail("unterminated array");
        if (*p_ == ',') {
            ++p_;
            continue;
        }
        if (*p_ != ']') return Fail("',' or ']' expected");
        break;
    }
    ++p_;  // ']'
    --depth_;
    JsonValue array = JsonValue::Array();
    array.elements().assign(std::make_move_iterator(elementStack_.begin() + static_cast<std::ptrdiff_t>(base)),
                            std::make_move_iterator(elementStack_.end()));
    elementStack_.resize(base);
    out = std::move(array);
    return true;
}

bool JsonReader::ReadHexUnit(int digits, unsigned& value) {
    // Exactly the given number of hex digits is required; p_ moves only on success, so an error
    // points at the first digit.
    if (end_ - p_ < digits) return Fail("bad escape");
    value = 0;
    for (int i = 0; i < digits; ++i) {
        const int h = HexValue(p_[i]);
        if (h < 0) return Fail("bad escape");
        value = value * 16 + static_cast<unsigned>(h);
    }
    p_ += digits;
    return true;
}

bool JsonReader::ReadString(std::string& out) {
    const char quote = *p_++;
    for (;;) {
        const char* run = p_;
        // Scans a run of plain bytes and appends it in one go. A quote of the other kind stays
        // part of the text, and a multi-byte character is skipped whole so a trail byte equal to a
        // quote or backslash does not end the run.
        while (p_ < end_) {
            const unsigned char c = static_cast<unsigned char>(*p_);
            if (!kStringStop[c]) {
                ++p_;
                continue;
            }
            if (c >= 0x81) {
                p_ += CharLengthAt(p_, end_);
                continue;
            }
            if (c == '\\' || c == '\n' || c == '\r' || c == static_cast<unsigned char>(quote)) break;
            ++p_;  // the other quote
        }
        out.append(run, static_cast<size_t>(p_ - run));
        // A raw line break inside a string is refused, as in JavaScript; only an escaped one
        // continues the line.
        if (p_ == end_ || *p_ == '\n' || *p_ == '\r') return Fail("unterminated string");
        if (*p_ == quote) {
            ++p_;
            return true;
        }
        ++p_;  // '\\'
        if (p_ == end_) return Fail("unterminated string");
        const char e = *p_++;
        switch (e) {
            case 'n': out += '\n'; break;
            case 't': out += '\t'; break;
            case 'r': out += '\r'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'v': out += '\v'; break;
            case '0':
                // "\0" gives a NUL byte, but "\01" is refused because JavaScript would read it as
                // an octal escape.
                if (p_ < end_ && IsDigit(*p_)) return Fail("octal escapes are not allowed");
                out += '\0';
                break;
            case '1': case '2': case '3': case '4': case '5': case '6': case '7': case '8': case '9':
                // p_ is stepped back so the error offset points at the digit, not after it.
                --p_;
                return Fail("octal escapes are not allowed");
            case '\r':  // a line continuation adds nothing
                // A CR LF pair after a backslash is consumed together as one line continuation.
                if (p_ < end_ && *p_ == '\n') ++p_;
                break;
            case '\n': break;
            case 'x': {
                unsigned value;
                if (!ReadHexUnit(2, value)) return false;
                // \x takes two hex digits as a code point from U+0000 to U+00FF, so \xE9 is
                // converted as U+00E9, not stored as the raw byte 0xE9.
                AppendCodePoint(out, value);
                break;
            }
            case 'u': {
                unsigned value;
                if (p_ < end_ && *p_ == '{') {
                    ++p_;
                    value = 0;
                    int digits = 0;
                    while (p_ < end_ && HexValue(*p_) >= 0) {
                        value = value * 16 + static_cast<unsigned>(HexValue(*p_++));
                        ++digits;
                        if (value > 0x10FFFF) return Fail("bad escape");
                    }
                    if (digits == 0 || p_ == end_ || *p_ != '}') return Fail("bad escape");
                    ++p_;
                    AppendCodePoint(out, value);
                    break;
                }
                if (!ReadHexUnit(4, value)) return false;
                char16_t units[2] = {static_cast<char16_t>(value), 0};
                size_t count = 1;
                // A high surrogate followed by an escaped low one is one character.
                if (value >= 0xD800 && value <= 0xDBFF && end_ - p_ >= 6 && p_[0] == '\\' && p_[1] == 'u') {
                    unsigned low = 0;
                    bool isLow = true;
                    for (int i = 2; i < 6; ++i) {
                        const int h = HexValue(p_[i]);
                        if (h < 0) {
                            isLow = false;
                            break;
                        }
                        low = low * 16 + static_cast<unsigned>(h);
                    }
                    // When the next escape is not a low surrogate, the high one is appended alone
                    // and that escape is read on the next pass.
                    if (isLow && low >= 0xDC00 && low <= 0xDFFF) {
                        units[1] = static_cast<char16_t>(low);
                        count = 2;
                        p_ += 6;
                    }
                }
                AppendCodeUnits(out, units, count);
                break;
            }
            default: {
                // Any other escaped character stands for itself (\' \" \\ \/ and the rest).
                const char* start = p_ - 1;
                // The length is measured from the escaped byte, so an escaped multi-byte character
                // is copied whole.
                p_ = start + CharLengthAt(start, end_);
                out.append(start, static_cast<size_t>(p_ - start));
                break;
            }
        }
    }
}

// A numeric literal without sign: decimal (with optional fraction and exponent, ".5" and "5." included)
// or hexadecimal. Leading zeros are refused: JavaScript would read 017 as octal 15, JSON not at all.
bool JsonReader::ReadNumericLiteral(double& value) {
    const char* start = p_;
    // Hexadecimal digits are accumulated in a double, so "0x10" gives 16; no fraction or exponent
    // is read after them.
    if (end_ - p_ >= 2 && p_[0] == '0' && (p_[1] == 'x' || p_[1] == 'X')) {
        p_ += 2;
        value = 0;
        const char* digits = p_;
        while (p_ < end_ && HexValue(*p_) >= 0) value = value * 16 + HexValue(*p_++);
        if (p_ == digits) return Fail("bad number");
    } else {
        // "017" is refused, while "0", "0.5" and "0e1" pass because the byte after the zero is not
        // a digit.
        if (p_ < end_ && *p_ == '0' && end_ - p_ >= 2 && IsDigit(p_[1])) return Fail("numbers with leading zeros are not allowed");
        const char* intDigits = p_;
        while (p_ < end_ && IsDigit(*p_)) ++p_;
        bool anyDigits = p_ > intDigits;
        if (p_ < end_ && *p_ == '.') {
            ++p_;
            const char* fracDigits = p_;
            while (p_ < end_ && IsDigit(*p_)) ++p_;
            anyDigits = anyDigits || p_ > fracDigits;
        }
        if (!anyDigits) {
            // With no digits on either side of the point, as in ".", p_ is reset so the error
            // points at the literal's start.
            p_ = start;
            return Fail("bad number");
        }
        if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
            ++p_;
            if (p_ < end_ && (*p_ == '+' || *p_ == '-')) ++p_;
            const char* expDigits = p_;
            while (p_ < end_ && IsDigit(*p_)) ++p_;
            if (p_ == expDigits) return Fail("bad number");
        }
        const auto result = std::from_chars(start, p_, value);
        // With "1e400" from_chars reports out of range, and strtod gives infinity; with "1e-400"
        // it gives zero.
        if (result.ec == std::errc::result_out_of_range) {
            // from_chars leaves the value alone here; strtod says which way it went (infinity or zero).
            value = std::strtod(std::string(start, p_).c_str(), nullptr);
        } else if (result.ec != std::errc() || result.ptr != p_) {
            p_ = start;
            return Fail("bad number");
        }
    }
    // "3in", "1n", "1_000": a literal may not run into a name or digit.
    if (p_ < end_ && IsIdentifierPart(static_cast<unsigned char>(*p_))) return Fail("bad number");
    return true;
}

bool JsonReader::ReadNumber(JsonValue& out) {
    const char* start = p_;
    bool negative = false;
    // The sign is consumed here, so ReadNumericLiteral only ever sees the unsigned literal.
    if (*p_ == '-' || *p_ == '+') {
        negative = *p_ == '-';
        ++p_;
    }
    // After a sign, a byte that is neither a digit nor '.' must start Infinity or NaN. "-x" is
    // refused, and "--1" gives an empty word and is refused too. A lone "-" at the end reaches
    // ReadNumericLiteral, which refuses it.
    if (p_ < end_ && *p_ != '.' && !IsDigit(*p_)) {  // -Infinity, -NaN
        const size_t length = IdentifierLength();
        const std::string_view word(p_, length);
        if (word != "Infinity" && word != "NaN") return Fail("not a value");
        p_ += length;
        const double value = word == "NaN" ? std::nan("") : HUGE_VAL;
        out = JsonValue::Number(negative ? -value : value);
        return true;
    }
    double value;
    if (!ReadNumericLiteral(value)) return false;
    // The literal's text, sign included, is stored with the number, so "-12345678901234567890"
    // keeps its digits beyond the precision of a double.
    out = JsonValue::Number(negative ? -value : value, std::string_view(start, static_cast<size_t>(p_ - start)));
    return true;
}

size_t JsonReader::IdentifierLength() const {
    const char* q = p_;
    // Returns 0 without moving p_ when the byte cannot start a name; callers advance p_
    // themselves.
    if (q == end_ || !IsIdentifierStart(static_cast<unsigned char>(*q))) return 0;
    while (q < end_ && IsIdentifierPart(static_cast<unsigned char>(*q))) {
        q += static_cast<unsigned char>(*q) >= 0x81 ? CharLengthAt(q, end_) : 1;
    }
    return static_cast<size_t>(q - p_);
}

// The literal words that are data. Any other name refers to something a script would have to look up or
// run ("yunData", "alert", "new"), so it is refused.
bool JsonReader::ReadWord(JsonValue& out) {
    const size_t length = IdentifierLength();
    const std::string_view word(p_, length);
    // Only these five words are accepted. undefined becomes the default JsonValue, and "trueish"
    // is one whole name that matches none of them and is refused.
    if (word == "true" || word == "false") out = JsonValue::Boolean(word == "true");
    else if (word == "null") out = JsonValue::Null();
    else if (word == "undefined") out = JsonValue();
    else if (word == "NaN") out = JsonValue::Number(std::nan(""));
    else if (word == "Infinity") out = JsonValue::Number(HUGE_VAL);
    else return Fail("not data: a name that is not a value");
    p_ += length;
    return true;
}

// A member name: a string, a bare name (reserved words included, as in ES5), or a number, which names
// the member by its JavaScript text ({1e3: x} is member "1000").
bool JsonReader::ReadMemberName(std::string& out) {
    if (*p_ == '"' || *p_ == '\'') return ReadString(out);
    // A number used as a name is replaced by its JavaScript text, so {0x10: x} and {16: x} name
    // the same member. A leading '-' is not accepted here and ends up as "a member name is
    // missing".
    if (IsDigit(*p_) || *p_ == '.') {
        double value;
        if (!ReadNumericLiteral(value)) return false;
        out = JsNumberText(value);
        return true;
    }
    const size_t length = IdentifierLength();
    if (length == 0) return Fail("a member name is missing");
    out.assign(p_, length);
    p_ += length;
    return true;
}
