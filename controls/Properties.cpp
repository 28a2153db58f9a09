/*
 * Converts property values between text and the types the controls hold: integers read in atoi's
 * manner with wrap-around, booleans, single-precision numbers, and FontSpec as five '^'-separated
 * parts. The table templates in the header use these in their get and set functions, and
 * PropertyText turns UTF-8 literals into the program's text encoding.
 */
#include "controls/Properties.h"

#include <charconv>
#include <cstdlib>

#include "base/TextCodec.h"

std::int32_t ReadInteger(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    std::uint32_t value = 0;
    // Digits accumulate in unsigned arithmetic, so overflow wraps modulo 2^32 and is not
    // undefined. "4278190080" and "-16777216" both give the same bits.
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) value = value * 10u + static_cast<std::uint32_t>(text[i] - '0');
    // Negating in unsigned arithmetic and then casting gives the two's-complement value: "-5"
    // becomes 4294967291, which reads back as -5.
    if (negative) value = 0u - value;
    return static_cast<std::int32_t>(value);
}

bool ReadBool(std::string_view text) {
    // Only exactly four characters can match, so " true", "yes" and "1" all give false.
    if (text.size() != 4) return false;
    const char* word = "true";
    for (size_t i = 0; i < 4; ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != word[i]) return false;
    }
    return true;
}

float ReadNumber(std::string_view text) {
    std::string copy(text);
    // strtof in the "C" reading (the program never changes its locale): a fraction with a point.
    return std::strtof(copy.c_str(), nullptr);
}

std::string WriteInteger(std::int32_t value) { return std::to_string(value); }
std::string WriteBool(bool value) { return value ? "true" : "false"; }

std::string WriteNumber(float value) {
    char buf[64];
    auto result = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, result.ptr);
}

std::string WriteFontSpec(const FontSpec& spec) {
    return std::to_string(static_cast<std::int32_t>(spec.style)) + "^" + TextFromWide(spec.face) + "^" +
           std::to_string(spec.size) + "^" + std::to_string(static_cast<std::int32_t>(spec.colour)) + "^" +
           std::to_string(static_cast<std::int32_t>(spec.secondColour));
}

FontSpec ReadFontSpec(std::string_view text) {
    std::vector<std::string> parts;
    size_t start = 0;
    // The <= lets a '^' at the very end add a final empty part, which is dropped below.
    while (start <= text.size()) {
        const size_t at = text.find('^', start);
        if (at == std::string_view::npos) {
            parts.emplace_back(text.substr(start));
            break;
        }
        parts.emplace_back(text.substr(start, at - start));
        start = at + 1;
    }
    if (!parts.empty() && parts.back().empty()) parts.pop_back();  // a trailing empty part is dropped
    // Absent parts read through ReadInteger as 0, so "1^Arial" gives size 0 and both colours 0.
    parts.resize(5);                                                // missing parts read as empty
    return MakeFontSpec(static_cast<std::uint32_t>(ReadInteger(parts[0])), std::string_view(parts[1]),
                        ReadInteger(parts[2]), static_cast<ArgbColour>(ReadInteger(parts[3])),
                        static_cast<ArgbColour>(ReadInteger(parts[4])));
}

std::string PropertyText(const char* utf8) { return Utf8ToText(std::string_view(utf8)); }
