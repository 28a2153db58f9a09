#include "script/RegexObject.h"

#include <pthread.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <locale>
#include <regex>

#include "base/TextCodec.h"

// [SECTION] character classes the same on every platform
// [SECTION] the subject as UTF-16 units with their byte positions
// [SECTION] running the engine on a stack deep enough
// [SECTION] RegexObject

namespace {

// ---- [SECTION] character classes the same on every platform -----------------------------------------------
//
// std::regex asks the locale's ctype facet what "\w", "\s", "\d" are and how to fold case. The platform's
// wide ctype differs (glibc calls Chinese characters alphanumeric, msvcrt does not; each folds a different
// set of letters), so the regex gets this facet instead: ASCII letters and digits as in the C locale, white
// space as ECMAScript defines it, case folding of ASCII letters only.
class RegexCtype : public std::ctype<wchar_t> {
public:
    RegexCtype() : std::ctype<wchar_t>(size_t(0)) {}

    static bool IsUnicodeSpace(wchar_t c) {
        return c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 ||
               c == 0x202F || c == 0x205F || c == 0x3000 || c == 0xFEFF;
    }
    static mask Classify(wchar_t c) {
        if (uint32_t(c) < 0x80) return std::ctype<char>::classic_table()[uint32_t(c)];
        return IsUnicodeSpace(c) ? mask(space) : mask(0);
    }

protected:
    bool do_is(mask m, wchar_t c) const override { return (Classify(c) & m) != 0; }
    const wchar_t* do_is(const wchar_t* lo, const wchar_t* hi, mask* vec) const override {
        for (; lo < hi; ++lo, ++vec) *vec = Classify(*lo);
        return hi;
    }
    const wchar_t* do_scan_is(mask m, const wchar_t* lo, const wchar_t* hi) const override {
        while (lo < hi && !do_is(m, *lo)) ++lo;
        return lo;
    }
    const wchar_t* do_scan_not(mask m, const wchar_t* lo, const wchar_t* hi) const override {
        while (lo < hi && do_is(m, *lo)) ++lo;
        return lo;
    }
    wchar_t do_toupper(wchar_t c) const override { return c >= L'a' && c <= L'z' ? wchar_t(c - 32) : c; }
    const wchar_t* do_toupper(wchar_t* lo, const wchar_t* hi) const override {
        for (; lo < hi; ++lo) *lo = do_toupper(*lo);
        return hi;
    }
    wchar_t do_tolower(wchar_t c) const override { return c >= L'A' && c <= L'Z' ? wchar_t(c + 32) : c; }
    const wchar_t* do_tolower(wchar_t* lo, const wchar_t* hi) const override {
        for (; lo < hi; ++lo) *lo = do_tolower(*lo);
        return hi;
    }
    wchar_t do_widen(char c) const override { return wchar_t(static_cast<unsigned char>(c)); }
    const char* do_widen(const char* lo, const char* hi, wchar_t* to) const override {
        for (; lo < hi; ++lo, ++to) *to = do_widen(*lo);
        return hi;
    }
    char do_narrow(wchar_t c, char dfault) const override { return uint32_t(c) < 0x80 ? char(c) : dfault; }
    const wchar_t* do_narrow(const wchar_t* lo, const wchar_t* hi, char dfault, char* to) const override {
        for (; lo < hi; ++lo, ++to) *to = do_narrow(*lo, dfault);
        return hi;
    }
};

const std::locale& RegexLocale() {
    static const std::locale locale(std::locale::classic(), new RegexCtype);
    return locale;
}

// ---- [SECTION] the subject as UTF-16 units with their byte positions ----------------------------------------
//
// The engine works on wchar_t, which is 16 bits on Windows and 32 on Linux; we always feed it UTF-16 unit
// values so both platforms see the same units.
struct DecodedText {
    std::wstring units;
    std::vector<int32_t> byteOf;   // units.size() + 1 entries: byte offset of the character each unit is in
    std::vector<bool> startsChar;  // units.size() + 1 entries: this unit is the first of its character

    // The unit index moved back (for a begin) or forward (for an end) to a character boundary, as a byte offset.
    int32_t BeginByte(size_t unit) const {
        while (unit > 0 && !startsChar[unit]) --unit;
        return byteOf[unit];
    }
    size_t EndUnit(size_t unit) const {
        while (unit < units.size() && !startsChar[unit]) ++unit;
        return unit;
    }
};

DecodedText Decode(std::string_view text) {
    DecodedText d;
    d.units.reserve(text.size());
    d.byteOf.reserve(text.size() + 1);
    d.startsChar.reserve(text.size() + 1);
    for (size_t pos = 0; pos < text.size();) {
        const auto b = static_cast<unsigned char>(text[pos]);
        if (b < 0x80) {  // most of any page: no need to ask the codec
            d.units += wchar_t(b);
            d.byteOf.push_back(int32_t(pos));
            d.startsChar.push_back(true);
            ++pos;
            continue;
        }
        const size_t length = std::max<size_t>(1, TextCharLength(text, pos));
        const std::u16string wide = TextToUtf16(text.substr(pos, length));
        for (size_t i = 0; i < wide.size(); ++i) {
            d.units += wchar_t(wide[i]);
            d.byteOf.push_back(int32_t(pos));
            d.startsChar.push_back(i == 0);
        }
        pos += length;
    }
    d.byteOf.push_back(int32_t(text.size()));
    d.startsChar.push_back(true);
    return d;
}

std::wstring ToUnits(std::string_view text) {
    const std::u16string wide = TextToUtf16(text);
    return std::wstring(wide.begin(), wide.end());
}

// ---- [SECTION] running the engine on a stack deep enough ----------------------------------------------------
//
// std::regex's backtracking recursion uses a few hundred bytes of stack per subject unit of one match attempt,
// more for every group, alternative and quantifier (measured: 176 bytes per unit for "<meta.+?charset", 2.3 KB
// for seven nested groups, two to three times that under AddressSanitizer). The estimate below stays above
// those figures.
#if defined(__SANITIZE_ADDRESS__)
constexpr size_t kBytesPerUnitAndWeight = 192 * 3;
#else
constexpr size_t kBytesPerUnitAndWeight = 192;
#endif
constexpr size_t kStackBase = size_t(1) << 20;
constexpr size_t kInlineStack = 256 * 1024;  // any thread that calls us has this much to spare

// Stack the engine may use below the caller's frame for a subject of subjectUnits; SIZE_MAX when that is more
// than we allow.
size_t StackNeeded(std::wstring_view pattern, size_t subjectUnits) {
    size_t weight = 1;
    for (wchar_t c : pattern) {
        if (c == L'(') weight += 2;
        else if (c == L'|' || c == L'*' || c == L'+' || c == L'?' || c == L'{') weight += 1;
    }
    if (subjectUnits > (RegexObject::kMaxStackBytes - kStackBase) / kBytesPerUnitAndWeight / weight)
        return SIZE_MAX;
    return subjectUnits * kBytesPerUnitAndWeight * weight;
}

void* RunFunction(void* function) {
    (*static_cast<std::function<void()>*>(function))();
    return nullptr;
}

// Runs work right here when it needs little stack, else on a thread with a stack of its own; false when no
// such thread can be had.
bool RunWithStack(size_t stackNeeded, std::function<void()> work) {
    if (stackNeeded <= kInlineStack) {
        work();
        return true;
    }
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) return false;
    bool ran = false;
    pthread_t thread;
    if (pthread_attr_setstacksize(&attr, kStackBase + stackNeeded) == 0 &&
        pthread_create(&thread, &attr, RunFunction, &work) == 0) {
        pthread_join(thread, nullptr);
        ran = true;
    }
    pthread_attr_destroy(&attr);
    return ran;
}

}  // namespace

// ---- [SECTION] RegexObject ----------------------------------------------------------------------------------

const size_t RegexObject::kMaxStackBytes = sizeof(void*) == 4 ? size_t(512) << 20 : size_t(2048) << 20;

bool RegexObject::Execute(std::string_view pattern, std::string_view subject, bool caseSensitive, bool multiline,
                          bool global, bool quotePlaceholder) noexcept {
    executed_ = true;
    ok_ = false;
    matches_.clear();
    try {
        pattern_.assign(pattern);
        if (quotePlaceholder) {
            static const std::string kPlaceholder = "#\xD2\xFD\xBA\xC5";  // "#引号" in our encoding
            for (size_t at = pattern_.find(kPlaceholder); at != std::string::npos;
                 at = pattern_.find(kPlaceholder, at + 1))
                pattern_.replace(at, kPlaceholder.size(), "\"");
        }
        if (subject.size() > size_t(INT32_MAX)) return false;  // positions are 32-bit
        subject_.assign(subject);

        auto flags = std::regex_constants::ECMAScript;
        if (!caseSensitive) flags |= std::regex_constants::icase;
        if (multiline) flags |= std::regex_constants::multiline;
        const std::wstring patternUnits = ToUnits(pattern_);
        std::wregex regex;
        regex.imbue(RegexLocale());
        regex.assign(patternUnits, flags);  // throws std::regex_error on a pattern it rejects

        const DecodedText text = Decode(subject_);
        const size_t stack = StackNeeded(patternUnits, text.units.size());
        if (stack == SIZE_MAX) return false;

        bool searched = false;
        std::vector<Match> found;
        const bool ran = RunWithStack(stack, [&]() noexcept {
            try {
                const auto begin = text.units.cbegin();
                const auto end = text.units.cend();
                size_t pos = 0;
                std::wsmatch m;
                while (pos <= text.units.size()) {
                    auto searchFlags = std::regex_constants::match_default;
                    if (pos > 0) searchFlags |= std::regex_constants::match_prev_avail;
                    if (!std::regex_search(begin + std::ptrdiff_t(pos), end, m, regex, searchFlags)) break;
                    Match match(m.size());
                    size_t matchEnd = 0;
                    for (size_t g = 0; g < m.size(); ++g) {
                        if (!m[g].matched) continue;
                        const size_t b = size_t(m[g].first - begin);
                        const size_t e = text.EndUnit(size_t(m[g].second - begin));
                        match[g] = {text.BeginByte(b), text.byteOf[e]};
                        if (g == 0) matchEnd = e;
                    }
                    found.push_back(std::move(match));
                    if (!global) break;
                    // after an empty match the next search starts one character further on
                    pos = m[0].length() == 0 ? text.EndUnit(matchEnd + 1) : matchEnd;
                    if (m[0].length() == 0 && matchEnd >= text.units.size()) break;
                }
                searched = true;
            } catch (...) {  // std::regex_error (complexity), std::bad_alloc
                searched = false;
            }
        });
        if (!ran || !searched) return false;
        matches_ = std::move(found);
        ok_ = true;
        return true;
    } catch (...) {
        matches_.clear();
        return false;
    }
}

std::string RegexObject::Pattern() const { return executed_ ? pattern_ : std::string(); }

std::string RegexObject::Replace(std::string_view replacement) const noexcept {
    if (!ok_) return {};
    try {
        std::string out;
        int32_t last = 0;
        for (const Match& m : matches_) {
            const Span whole = m[0];
            out.append(subject_, size_t(last), size_t(whole.begin - last));
            const auto group = [&](size_t g) {
                if (m[g].begin >= 0) out.append(subject_, size_t(m[g].begin), size_t(m[g].end - m[g].begin));
            };
            for (size_t i = 0; i < replacement.size(); ++i) {
                const char c = replacement[i];
                const char next = i + 1 < replacement.size() ? replacement[i + 1] : '\0';
                if (c != '$' || next == '\0') {
                    out += c;
                } else if (next == '$') {
                    out += '$', ++i;
                } else if (next == '&') {
                    group(0), ++i;
                } else if (next == '`') {
                    out.append(subject_, 0, size_t(whole.begin)), ++i;
                } else if (next == '\'') {
                    out.append(subject_, size_t(whole.end)), ++i;
                } else if (next >= '0' && next <= '9') {
                    // $nn when nn names a group, else $n when n does, else the text stands as written
                    const size_t one = size_t(next - '0');
                    const char third = i + 2 < replacement.size() ? replacement[i + 2] : '\0';
                    const size_t two = one * 10 + size_t(third - '0');
                    if (third >= '0' && third <= '9' && two >= 1 && two < m.size()) {
                        group(two), i += 2;
                    } else if (one >= 1 && one < m.size()) {
                        group(one), ++i;
                    } else {
                        out += c;
                    }
                } else {
                    out += c;
                }
            }
            last = whole.end;
        }
        out.append(subject_, size_t(last));
        return out;
    } catch (...) {
        return {};
    }
}

int RegexObject::MatchCount() const noexcept { return ok_ ? int(matches_.size()) : 0; }

std::string RegexObject::TextOf(Span span, int* position) const {
    if (position) *position = span.begin;
    if (span.begin < 0) return {};
    return subject_.substr(size_t(span.begin), size_t(span.end - span.begin));
}

std::string RegexObject::MatchText(int number, int* position) const noexcept {
    return GroupText(number, 0, position);
}

std::string RegexObject::SubMatchText(int number, int group, int* position) const noexcept {
    if (group < 1) {
        if (position) *position = -1;
        return {};
    }
    return GroupText(number, group, position);
}

std::string RegexObject::GroupText(int number, int group, int* position) const noexcept {
    if (position) *position = -1;
    if (!ok_ || number < 1 || size_t(number) > matches_.size()) return {};
    const Match& m = matches_[size_t(number) - 1];
    if (size_t(group) >= m.size()) return {};
    try {
        return TextOf(m[size_t(group)], position);
    } catch (...) {
        if (position) *position = -1;
        return {};
    }
}

int RegexObject::SubMatchCount() const noexcept {
    return ok_ && !matches_.empty() ? int(matches_.front().size()) - 1 : 0;
}
