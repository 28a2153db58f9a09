/*
 * Each helper makes one forward pass over its input and builds a new string; no state is shared
 * between calls. UrlDecode converts from UTF-8 only after all bytes are decoded.
 */
#include "http/TextFunctions.h"

#include "base/TextCodec.h"
#include "base/TextSearch.h"

#include <climits>
#include <cstdint>

std::string Base64Encode(std::string_view bytes) {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        uint32_t v = uint32_t(uint8_t(bytes[i])) << 16 | uint32_t(uint8_t(bytes[i + 1])) << 8 | uint8_t(bytes[i + 2]);
        out += alphabet[v >> 18];
        out += alphabet[v >> 12 & 63];
        out += alphabet[v >> 6 & 63];
        out += alphabet[v & 63];
    }
    // One or two leftover bytes are zero-extended: "M" gives "TQ==" and "Ma" gives "TWE=".
    if (size_t rest = bytes.size() - i) {
        uint32_t v = uint32_t(uint8_t(bytes[i])) << 16;
        if (rest == 2) v |= uint32_t(uint8_t(bytes[i + 1])) << 8;
        out += alphabet[v >> 18];
        out += alphabet[v >> 12 & 63];
        out += rest == 2 ? alphabet[v >> 6 & 63] : '=';
        out += '=';
    }
    return out;
}

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

std::string UrlDecode(std::string_view text, bool fromUtf8) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // Both following characters must be present and hexadecimal, so "%4" at the end or "%zz"
        // is copied as it stands; "%41" gives "A".
        if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
            out += char(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return fromUtf8 ? Utf8ToText(out) : out;
}

int ReadErrno(std::string_view response) {
    int p = FindText(response, "errno\":");
    if (p < 0) return 0;
    size_t i = size_t(p) - 1 + 7;
    while (i < response.size() && (response[i] == ' ' || response[i] == '\t' || response[i] == '\r' || response[i] == '\n'))
        ++i;
    bool negative = false;
    if (i < response.size() && (response[i] == '-' || response[i] == '+')) negative = response[i++] == '-';
    long long value = 0;
    for (; i < response.size() && response[i] >= '0' && response[i] <= '9'; ++i) {
        value = value * 10 + (response[i] - '0');
        // Capping at INT_MAX + 1 lets "-2147483648" come out as INT_MIN exactly, and a longer run
        // of digits stops growing instead of overflowing.
        if (value > 1LL + INT_MAX) value = 1LL + INT_MAX;  // saturate: a huge errno is still an error, never 0
    }
    if (negative) value = -value;
    // Only a positive value can still exceed int here: "99999999999" becomes INT_MAX.
    if (value > INT_MAX) value = INT_MAX;
    return int(value);
}

std::string StripSlashes(std::string_view text, bool forward) {
    const char slash = forward ? '/' : '\\';
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        // Only a one-byte character equal to the slash is dropped; a longer character is appended
        // whole whatever its bytes.
        size_t len = TextCharLength(text, i);
        if (!(len == 1 && text[i] == slash)) out.append(text, i, len);
        i += len;
    }
    return out;
}
