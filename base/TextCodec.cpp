#include "base/TextCodec.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>

namespace {

#include "base/TextCodecTables.inc"

constexpr char32_t kReplacement = 0xFFFD;
constexpr uint32_t kBmpFourByteCount = 39420;     // linear indexes 0x81308130..0x8431A439
constexpr uint32_t kSupplementaryBase = 189000;    // linear index of 0x90308130 (U+10000)
constexpr uint32_t kSupplementaryCount = 0x100000;

bool IsLeadByte(uint8_t b) { return b >= 0x81 && b <= 0xFE; }
bool IsTwoByteTrail(uint8_t b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFE); }
bool IsDigitByte(uint8_t b) { return b >= 0x30 && b <= 0x39; }

int TwoByteIndex(uint8_t lead, uint8_t trail) {
    return (lead - 0x81) * 190 + (trail < 0x7F ? trail - 0x40 : trail - 0x41);
}

// Code point -> two-byte code (lead << 8 | trail), 0 when the code point has none. Built once from the
// decode table; a function-local static is initialised thread-safely.
const std::array<uint16_t, 0x10000>& ReverseTwoByteTable() {
    static const std::array<uint16_t, 0x10000> table = [] {
        std::array<uint16_t, 0x10000> t{};
        for (int lead = 0x81; lead <= 0xFE; ++lead) {
            for (int trail = 0x40; trail <= 0xFE; ++trail) {
                if (trail == 0x7F) continue;
                uint16_t cp = kTwoByteTable[TwoByteIndex(uint8_t(lead), uint8_t(trail))];
                t[cp] = uint16_t(lead << 8 | trail);
            }
        }
        return t;
    }();
    return table;
}

// Decodes the character at text[pos]. Returns its length in bytes (1, 2 or 4) and stores the code point;
// an invalid or truncated sequence yields U+FFFD for its first byte alone, so decoding resumes at the
// very next byte and nothing after a stray byte is swallowed.
size_t DecodeOne(std::string_view text, size_t pos, char32_t& cp) {
    const auto at = [&](size_t i) { return uint8_t(text[i]); };
    uint8_t b1 = at(pos);
    if (b1 < 0x80) { cp = b1; return 1; }
    if (b1 == 0x80) { cp = 0x20AC; return 1; }  // code page 936's single-byte euro sign
    cp = kReplacement;
    if (!IsLeadByte(b1) || pos + 1 >= text.size()) return 1;
    uint8_t b2 = at(pos + 1);
    if (IsTwoByteTrail(b2)) {
        cp = kTwoByteTable[TwoByteIndex(b1, b2)];
        return 2;
    }
    if (!IsDigitByte(b2) || pos + 3 >= text.size()) return 1;
    uint8_t b3 = at(pos + 2), b4 = at(pos + 3);
    if (!IsLeadByte(b3) || !IsDigitByte(b4)) return 1;
    uint32_t linear = (((b1 - 0x81u) * 10 + (b2 - 0x30u)) * 126 + (b3 - 0x81u)) * 10 + (b4 - 0x30u);
    if (linear < kBmpFourByteCount) {
        // the last range whose first linear index is <= linear
        size_t lo = 0, hi = std::size(kFourByteRanges);
        while (hi - lo > 1) {
            size_t mid = (lo + hi) / 2;
            if (kFourByteRanges[mid].firstLinear <= linear) lo = mid; else hi = mid;
        }
        cp = kFourByteRanges[lo].firstCodePoint + (linear - kFourByteRanges[lo].firstLinear);
        return 4;
    }
    if (linear >= kSupplementaryBase && linear - kSupplementaryBase < kSupplementaryCount) {
        cp = 0x10000 + (linear - kSupplementaryBase);
        return 4;
    }
    return 1;  // a four-byte shape outside the assigned ranges
}

void AppendFourByte(std::string& out, uint32_t linear) {
    char b4 = char(0x30 + linear % 10); linear /= 10;
    char b3 = char(0x81 + linear % 126); linear /= 126;
    char b2 = char(0x30 + linear % 10); linear /= 10;
    out += char(0x81 + linear);
    out += b2;
    out += b3;
    out += b4;
}

// Appends the code of one Unicode scalar value (never a surrogate).
void EncodeOne(std::string& out, char32_t cp) {
    if (cp < 0x80) { out += char(cp); return; }
    if (cp == 0x20AC) { out += char(0x80); return; }
    if (cp >= 0x10000) { AppendFourByte(out, kSupplementaryBase + (cp - 0x10000)); return; }
    if (uint16_t code = ReverseTwoByteTable()[cp]) {
        out += char(code >> 8);
        out += char(code & 0xFF);
        return;
    }
    // the last range whose first code point is <= cp; every BMP scalar value without a two-byte code lies in one
    size_t lo = 0, hi = std::size(kFourByteRanges);
    while (hi - lo > 1) {
        size_t mid = (lo + hi) / 2;
        if (kFourByteRanges[mid].firstCodePoint <= cp) lo = mid; else hi = mid;
    }
    AppendFourByte(out, kFourByteRanges[lo].firstLinear + (cp - kFourByteRanges[lo].firstCodePoint));
}

void AppendUtf16(std::u16string& out, char32_t cp) {
    if (cp < 0x10000) {
        out += char16_t(cp);
    } else {
        cp -= 0x10000;
        out += char16_t(0xD800 + (cp >> 10));
        out += char16_t(0xDC00 + (cp & 0x3FF));
    }
}

void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | cp >> 6);
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | cp >> 12);
        out += char(0x80 | (cp >> 6 & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | cp >> 18);
        out += char(0x80 | (cp >> 12 & 0x3F));
        out += char(0x80 | (cp >> 6 & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

// Reads one UTF-16 scalar value at wide[i]; returns the units used and stores the value, or -1 as the
// value for an unpaired surrogate (one unit).
size_t ReadUtf16(std::u16string_view wide, size_t i, int32_t& cp) {
    char16_t u = wide[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 && wide[i + 1] <= 0xDFFF) {
        cp = 0x10000 + ((int32_t(u) - 0xD800) << 10) + (int32_t(wide[i + 1]) - 0xDC00);
        return 2;
    }
    cp = (u >= 0xD800 && u <= 0xDFFF) ? -1 : int32_t(u);
    return 1;
}

}  // namespace

size_t TextCharLength(std::string_view text, size_t pos) {
    if (pos >= text.size()) return 0;
    char32_t cp;
    return DecodeOne(text, pos, cp);
}

std::u16string TextToUtf16(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        char32_t cp;
        i += DecodeOne(text, i, cp);
        AppendUtf16(out, cp);
    }
    return out;
}

std::string Utf16ToText(std::u16string_view wide) {
    std::string out;
    out.reserve(wide.size() * 2);
    for (size_t i = 0; i < wide.size();) {
        int32_t cp;
        i += ReadUtf16(wide, i, cp);
        if (cp < 0) out += '?';
        else EncodeOne(out, char32_t(cp));
    }
    return out;
}

std::u16string Utf8ToUtf16(std::string_view utf8) {
    std::u16string out;
    out.reserve(utf8.size());
    const auto cont = [&](size_t i) { return i < utf8.size() && (uint8_t(utf8[i]) & 0xC0) == 0x80; };
    for (size_t i = 0; i < utf8.size();) {
        uint8_t b = uint8_t(utf8[i]);
        char32_t cp = kReplacement;
        size_t len = 1;
        if (b < 0x80) {
            cp = b;
        } else if (b >= 0xC2 && b <= 0xDF && cont(i + 1)) {
            cp = (b & 0x1Fu) << 6 | (uint8_t(utf8[i + 1]) & 0x3Fu);
            len = 2;
        } else if (b >= 0xE0 && b <= 0xEF && cont(i + 1) && cont(i + 2)) {
            char32_t v = (b & 0x0Fu) << 12 | (uint8_t(utf8[i + 1]) & 0x3Fu) << 6 | (uint8_t(utf8[i + 2]) & 0x3Fu);
            if (v >= 0x800 && (v < 0xD800 || v > 0xDFFF)) { cp = v; len = 3; }  // no overlongs, no surrogates
        } else if (b >= 0xF0 && b <= 0xF4 && cont(i + 1) && cont(i + 2) && cont(i + 3)) {
            char32_t v = (b & 0x07u) << 18 | (uint8_t(utf8[i + 1]) & 0x3Fu) << 12 |
                         (uint8_t(utf8[i + 2]) & 0x3Fu) << 6 | (uint8_t(utf8[i + 3]) & 0x3Fu);
            if (v >= 0x10000 && v <= 0x10FFFF) { cp = v; len = 4; }
        }
        AppendUtf16(out, cp);
        i += len;
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view wide) {
    std::string out;
    out.reserve(wide.size() * 3);
    for (size_t i = 0; i < wide.size();) {
        int32_t cp;
        i += ReadUtf16(wide, i, cp);
        AppendUtf8(out, cp < 0 ? kReplacement : char32_t(cp));
    }
    return out;
}

std::string Utf8ToText(std::string_view utf8) { return Utf16ToText(Utf8ToUtf16(utf8)); }

std::string TextToUtf8(std::string_view text) { return Utf16ToUtf8(TextToUtf16(text)); }

ByteSet TextToWide(std::string_view text) {
    if (text.empty()) return {};
    std::u16string wide = TextToUtf16(text);
    ByteSet out;
    out.reserve((wide.size() + 1) * 2);
    for (char16_t u : wide) {
        out += char(u & 0xFF);
        out += char(u >> 8);
    }
    out.append(2, '\0');
    return out;
}

std::string WideToText(std::string_view utf16leBytes) {
    std::u16string wide;
    wide.reserve(utf16leBytes.size() / 2);
    for (size_t i = 0; i + 1 < utf16leBytes.size(); i += 2) {
        char16_t u = char16_t(uint8_t(utf16leBytes[i]) | uint8_t(utf16leBytes[i + 1]) << 8);
        if (u == 0) break;
        wide += u;
    }
    return Utf16ToText(wide);
}
