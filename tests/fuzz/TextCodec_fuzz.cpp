// The text codec on arbitrary bytes, read three ways: as our text, as UTF-16LE and as UTF-8. Beyond
// memory safety it checks that decoding is stable (what we decode and write back decodes the same), that
// valid text writes back byte for byte, and that character lengths tile the text.
#include "base/TextCodec.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#define FUZZ_CHECK(condition) \
    do { if (!(condition)) { fprintf(stderr, "check failed: %s\n", #condition); abort(); } } while (0)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);

    // our text
    const std::u16string wide = TextToUtf16(bytes);
    const std::string written = Utf16ToText(wide);
    FUZZ_CHECK(TextToUtf16(written) == wide);
    size_t chars = 0;
    bool valid = true;
    for (size_t pos = 0; pos < bytes.size();) {
        size_t len = TextCharLength(bytes, pos);
        FUZZ_CHECK(len == 1 || len == 2 || len == 4);
        const std::u16string one = TextToUtf16(std::string_view(bytes).substr(pos, len));
        FUZZ_CHECK(one.size() == 1 || one.size() == 2);
        if (one == u"\uFFFD" && bytes.compare(pos, len, "\x84\x31\xA4\x37") != 0) valid = false;
        if (len == 2 && bytes.compare(pos, 2, "\xA2\xE3") == 0) valid = false;  // the euro writes back as 0x80
        pos += len;
        chars += one.size();
    }
    FUZZ_CHECK(chars == wide.size());
    if (valid) FUZZ_CHECK(written == bytes);

    // UTF-16LE (the byte-set form stops at a zero unit)
    std::u16string units;
    for (size_t i = 0; i + 1 < size; i += 2) units += char16_t(data[i] | data[i + 1] << 8);
    const std::string text = Utf16ToText(units);
    const std::u16string back = TextToUtf16(text);
    FUZZ_CHECK(back.size() <= units.size());
    for (size_t i = 0, j = 0; i < units.size(); ++i, ++j) {  // equal, except "?" for each unpaired surrogate
        char16_t u = units[i];
        bool paired = u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
                      units[i + 1] <= 0xDFFF;
        if (paired) {
            FUZZ_CHECK(back[j] == u && back[j + 1] == units[i + 1]);
            ++i, ++j;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            FUZZ_CHECK(back[j] == u'?');
        } else {
            FUZZ_CHECK(back[j] == u);
        }
    }
    FUZZ_CHECK(WideToText(TextToWide(text)) == text.substr(0, text.find('\0')));

    // UTF-8
    const std::u16string fromUtf8 = Utf8ToUtf16(bytes);
    FUZZ_CHECK(Utf8ToUtf16(Utf16ToUtf8(fromUtf8)) == fromUtf8);
    FUZZ_CHECK(TextToUtf8(Utf8ToText(bytes)) == Utf16ToUtf8(fromUtf8));
    return 0;
}
