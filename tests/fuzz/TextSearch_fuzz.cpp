// The marker searches and the small text functions on arbitrary text. Input: one flags byte (bit 0 ignore
// case, bit 1 fromUtf8, bit 2 forward, bits 3-7 the start position), then text, a zero byte, the left
// marker, a zero byte, the right marker. Beyond memory safety: a found position really holds the marker,
// TextBetween's result lies in the text, and on ASCII text FindText agrees with a plain byte search.
#include "base/TextCodec.h"
#include "http/TextFunctions.h"
#include "base/TextSearch.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#define FUZZ_CHECK(condition) \
    do { if (!(condition)) { fprintf(stderr, "check failed: %s\n", #condition); abort(); } } while (0)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t flags = data[0];
    const bool ignoreCase = flags & 1, fromUtf8 = flags & 2, forward = flags & 4;
    const int start = flags >> 3;
    const std::string input(reinterpret_cast<const char*>(data + 1), size - 1);
    const size_t zero1 = input.find('\0');
    const size_t zero2 = zero1 == std::string::npos ? std::string::npos : input.find('\0', zero1 + 1);
    const std::string text = input.substr(0, zero1);
    const std::string left = zero1 == std::string::npos ? "" : input.substr(zero1 + 1, zero2 - zero1 - 1);
    const std::string right = zero2 == std::string::npos ? "" : input.substr(zero2 + 1);

    int p = FindText(text, left, start, ignoreCase);
    if (p > 0) {
        FUZZ_CHECK(size_t(p) - 1 + left.size() <= text.size());
        FUZZ_CHECK(p >= start);
        if (!ignoreCase) FUZZ_CHECK(text.compare(size_t(p) - 1, left.size(), left) == 0);
    }
    const bool ascii = [&] {
        for (char c : text + left) if (static_cast<unsigned char>(c) >= 0x80) return false;
        return true;
    }();
    if (ascii && !ignoreCase) {
        size_t from = start < 1 ? 0 : size_t(start) - 1;
        size_t naive = from > text.size() ? std::string::npos : text.find(left, from);
        FUZZ_CHECK(p == (naive == std::string::npos ? -1 : int(naive) + 1));
    }

    const std::string between = TextBetween(text, left, right, start, ignoreCase);
    FUZZ_CHECK(text.find(between) != std::string::npos);

    const std::string decoded = UrlDecode(text, fromUtf8);
    if (!fromUtf8) FUZZ_CHECK(decoded.size() <= text.size());
    const std::string stripped = StripSlashes(text, forward);
    FUZZ_CHECK(stripped.size() <= text.size());
    FUZZ_CHECK(StripSlashes(stripped, forward).size() <= stripped.size());
    (void)ReadErrno(text);
    const std::string base64 = Base64Encode(text);
    FUZZ_CHECK(base64.size() == (text.size() + 2) / 3 * 4);
    const std::string replaced = ReplaceText(text, left, right);
    if (left.empty()) FUZZ_CHECK(replaced == text);
    return 0;
}
