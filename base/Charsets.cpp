/*
 * Decodes the bytes of a named charset into the program's own text. DecodeCharset looks the name
 * up in kCharsets without regard to ASCII case and returns nothing for an unknown name. Our own
 * encoding passes through as it is, and UTF-8 goes through Utf8ToText. Every other kind is first
 * turned into UTF-16 units, which FromUnits converts. The UTF-8 and UTF-16-based paths drop a
 * leading byte-order mark, and every path ends the text at its first NUL.
 */
#include "base/Charsets.h"

#include <cstdint>

#include "base/TextCodec.h"

namespace {

#include "base/CharsetTables.inc"

// The value in a single-byte table that marks a byte as the lead of a two-byte character.
constexpr char16_t kLeadMark = 0xFFFF;
constexpr char16_t kReplacement = 0xFFFD;
constexpr unsigned kTrailFirst = 0x40;
// Trail bytes 0x40 to 0xFE are accepted, giving 191 entries per row; a trail of 0xFF or one below
// 0x40 has no slot.
constexpr unsigned kTrailCount = 0xFF - 0x40;

enum class Kind { kUtf8, kOurs, kLatin1, kUtf16Le, kUtf16Be, kUtf16, kSingleByte, kDoubleByte };

// single maps every byte either to a character or to kLeadMark; leads lists the lead bytes in row
// order; rows holds kTrailCount entries per lead, with 0 where there is no character.
struct DoubleByteSet {
    const uint16_t* single;
    const uint8_t* leads;
    std::size_t leadCount;
    const uint16_t* rows;
};

struct Charset {
    const char* name;
    Kind kind;
    const uint16_t* singleByte = nullptr;  // kSingleByte: bytes 0x80..0xFF
    const DoubleByteSet* doubleByte = nullptr;
};

const DoubleByteSet kCp932{kDoubleByte932Single, kDoubleByte932Leads, sizeof kDoubleByte932Leads, kDoubleByte932Rows};
const DoubleByteSet kCp949{kDoubleByte949Single, kDoubleByte949Leads, sizeof kDoubleByte949Leads, kDoubleByte949Rows};
const DoubleByteSet kCp950{kDoubleByte950Single, kDoubleByte950Leads, sizeof kDoubleByte950Leads, kDoubleByte950Rows};

// Aliases point to the same decoder; Find returns the first entry whose name matches.
const Charset kCharsets[] = {
    {"utf-8", Kind::kUtf8}, {"utf8", Kind::kUtf8},
    {"gbk", Kind::kOurs}, {"gb2312", Kind::kOurs}, {"gb18030", Kind::kOurs}, {"cp936", Kind::kOurs},
    {"x-gbk", Kind::kOurs}, {"euc-cn", Kind::kOurs}, {"windows-936", Kind::kOurs},
    {"big5", Kind::kDoubleByte, nullptr, &kCp950}, {"cp950", Kind::kDoubleByte, nullptr, &kCp950},
    {"x-x-big5", Kind::kDoubleByte, nullptr, &kCp950}, {"windows-950", Kind::kDoubleByte, nullptr, &kCp950},
    {"shift_jis", Kind::kDoubleByte, nullptr, &kCp932}, {"shift-jis", Kind::kDoubleByte, nullptr, &kCp932},
    {"sjis", Kind::kDoubleByte, nullptr, &kCp932}, {"x-sjis", Kind::kDoubleByte, nullptr, &kCp932},
    {"ms_kanji", Kind::kDoubleByte, nullptr, &kCp932}, {"windows-31j", Kind::kDoubleByte, nullptr, &kCp932},
    {"cp932", Kind::kDoubleByte, nullptr, &kCp932}, {"windows-932", Kind::kDoubleByte, nullptr, &kCp932},
    {"euc-kr", Kind::kDoubleByte, nullptr, &kCp949}, {"ks_c_5601-1987", Kind::kDoubleByte, nullptr, &kCp949},
    {"cp949", Kind::kDoubleByte, nullptr, &kCp949}, {"windows-949", Kind::kDoubleByte, nullptr, &kCp949},
    {"iso-8859-1", Kind::kLatin1}, {"iso8859-1", Kind::kLatin1}, {"latin1", Kind::kLatin1},
    {"l1", Kind::kLatin1}, {"us-ascii", Kind::kLatin1}, {"ascii", Kind::kLatin1},
    {"utf-16", Kind::kUtf16}, {"utf-16le", Kind::kUtf16Le}, {"unicode", Kind::kUtf16Le},
    {"utf-16be", Kind::kUtf16Be}, {"unicodefffe", Kind::kUtf16Be},
    {"windows-1250", Kind::kSingleByte, kSingleByte1250}, {"cp1250", Kind::kSingleByte, kSingleByte1250},
    {"windows-1251", Kind::kSingleByte, kSingleByte1251}, {"cp1251", Kind::kSingleByte, kSingleByte1251},
    {"windows-1252", Kind::kSingleByte, kSingleByte1252}, {"cp1252", Kind::kSingleByte, kSingleByte1252},
    {"windows-1253", Kind::kSingleByte, kSingleByte1253}, {"cp1253", Kind::kSingleByte, kSingleByte1253},
    {"windows-1254", Kind::kSingleByte, kSingleByte1254}, {"cp1254", Kind::kSingleByte, kSingleByte1254},
    {"windows-1255", Kind::kSingleByte, kSingleByte1255}, {"cp1255", Kind::kSingleByte, kSingleByte1255},
    {"windows-1256", Kind::kSingleByte, kSingleByte1256}, {"cp1256", Kind::kSingleByte, kSingleByte1256},
    {"windows-1257", Kind::kSingleByte, kSingleByte1257}, {"cp1257", Kind::kSingleByte, kSingleByte1257},
    {"windows-1258", Kind::kSingleByte, kSingleByte1258}, {"cp1258", Kind::kSingleByte, kSingleByte1258},
};

// Only A to Z are folded, so every other byte must match exactly; names of different lengths never
// match.
bool EqualsIgnoreAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

const Charset* Find(std::string_view name) {
    for (const Charset& c : kCharsets)
        if (EqualsIgnoreAsciiCase(name, c.name)) return &c;
    return nullptr;
}

std::u16string DecodeUtf16(std::string_view bytes, bool bigEndian) {
    std::u16string units;
    units.reserve(bytes.size() / 2);
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        // Each pair of bytes becomes one unit; with bigEndian the first byte is the high one, so
        // 00 41 gives 0x0041 big-endian and 0x4100 little-endian.
        auto lo = static_cast<unsigned char>(bytes[i + (bigEndian ? 1 : 0)]);
        auto hi = static_cast<unsigned char>(bytes[i + (bigEndian ? 0 : 1)]);
        units.push_back(static_cast<char16_t>(lo | (hi << 8)));
    }
    if (bytes.size() % 2) units.push_back(kReplacement);  // an odd last byte is no character
    return units;
}

std::u16string DecodeDoubleByte(std::string_view bytes, const DoubleByteSet& set) {
    int rowOf[256];
    for (int& r : rowOf) r = -1;
    // rowOf maps each lead byte to its row in set.rows; every other byte keeps -1.
    for (std::size_t i = 0; i < set.leadCount; ++i) rowOf[set.leads[i]] = static_cast<int>(i);

    std::u16string units;
    units.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        auto b = static_cast<unsigned char>(bytes[i]);
        char16_t single = set.single[b];
        if (single != kLeadMark) {
            units.push_back(single);
            continue;
        }
        // A lead byte at the end of the input, or one followed by a byte outside the trail range,
        // has no character.
        if (i + 1 < bytes.size()) {
            auto trail = static_cast<unsigned char>(bytes[i + 1]);
            if (trail >= kTrailFirst && trail < kTrailFirst + kTrailCount) {
                // Example: the lead in row 2 with trail 0x41 reads entry 2 * 191 + 1 = 383.
                uint16_t cp = set.rows[static_cast<std::size_t>(rowOf[b]) * kTrailCount + (trail - kTrailFirst)];
                if (cp != 0) {
                    units.push_back(cp);
                    ++i;
                    continue;
                }
            }
        }
        units.push_back(kReplacement);  // the lead byte alone; the next byte starts afresh (may be ASCII)
    }
    return units;
}

std::string CutAtNul(std::string text) {
    if (std::size_t nul = text.find('\0'); nul != std::string::npos) text.resize(nul);
    return text;
}

std::string FromUnits(std::u16string units) {
    // A mark as the first unit is dropped, and then the text is cut at the first NUL unit.
    if (!units.empty() && units.front() == 0xFEFF) units.erase(0, 1);
    if (std::size_t nul = units.find(u'\0'); nul != std::u16string::npos) units.resize(nul);
    return Utf16ToText(units);
}

}  // namespace

std::optional<std::string> DecodeCharset(std::string_view name, std::string_view bytes) {
    const Charset* charset = Find(name);
    if (!charset) return std::nullopt;
    switch (charset->kind) {
    case Kind::kOurs:
        return CutAtNul(std::string(bytes));
    case Kind::kUtf8:
        // The UTF-8 byte-order mark is dropped before conversion.
        if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
        return CutAtNul(Utf8ToText(bytes));
    case Kind::kLatin1: {
        std::u16string units(bytes.begin(), bytes.end());
        // The cast through unsigned char makes byte 0xE9 into unit 0x00E9, whether char is signed
        // or not.
        for (std::size_t i = 0; i < bytes.size(); ++i) units[i] = static_cast<unsigned char>(bytes[i]);
        return FromUnits(std::move(units));
    }
    case Kind::kSingleByte: {
        std::u16string units(bytes.size(), u'\0');
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            auto b = static_cast<unsigned char>(bytes[i]);
            // Bytes below 0x80 stay as they are; byte 0xC0 reads table entry 0x40.
            units[i] = b < 0x80 ? b : charset->singleByte[b - 0x80];
        }
        return FromUnits(std::move(units));
    }
    case Kind::kDoubleByte:
        return FromUnits(DecodeDoubleByte(bytes, *charset->doubleByte));
    case Kind::kUtf16Le:
        return FromUnits(DecodeUtf16(bytes, false));
    case Kind::kUtf16Be:
        return FromUnits(DecodeUtf16(bytes, true));
    case Kind::kUtf16: {  // byte-order mark decides; little-endian without one, as Windows assumes
        // Only FE FF at the start selects big-endian. That mark then decodes to 0xFEFF and
        // FromUnits drops it, just as it drops FF FE read little-endian.
        bool bigEndian = bytes.size() >= 2 && bytes[0] == '\xFE' && bytes[1] == '\xFF';
        return FromUnits(DecodeUtf16(bytes, bigEndian));
    }
    }
    return std::nullopt;
}
