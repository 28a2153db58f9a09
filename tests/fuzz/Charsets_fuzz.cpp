// A web page's bytes decoded from the character set its meta tag names (base/Charsets) into our text.
// Input: one byte that picks the set's name (or, past the list, takes the name from the input up to a
// NUL), then the page. Beyond memory safety it checks what the decoder promises: the text ends before
// the first NUL character and, for a set that agrees with ASCII, plain ASCII comes through unchanged.
#include "base/Charsets.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#define FUZZ_CHECK(condition) \
    do { if (!(condition)) { fprintf(stderr, "check failed: %s\n", #condition); abort(); } } while (0)

namespace {

const char* const kNames[] = {"utf-8", "UTF8", "gbk", "gb2312", "GB18030", "cp936", "big5", "shift_jis",
                              "windows-31j", "euc-kr", "ks_c_5601-1987", "iso-8859-1", "latin1", "us-ascii",
                              "windows-1250", "windows-1251", "windows-1252", "cp1253", "windows-1254",
                              "windows-1255", "windows-1256", "windows-1257", "windows-1258", "utf-16",
                              "utf-16le", "unicode", "utf-16be", "unicodefffe"};
constexpr size_t kNameCount = sizeof kNames / sizeof kNames[0];

bool Utf16(const std::string& name) { return name.find("16") != std::string::npos || name.rfind("unicode", 0) == 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    std::string name;
    std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] < kNameCount) {
        name = kNames[data[0]];
    } else {
        size_t nul = bytes.find('\0');
        name = std::string(bytes.substr(0, nul));
        bytes = nul == std::string_view::npos ? std::string_view() : bytes.substr(nul + 1);
    }
    std::optional<std::string> text = DecodeCharset(name, bytes);
    if (!text) return 0;
    FUZZ_CHECK(text->find('\0') == std::string::npos);
    bool ascii = true;
    for (char c : bytes) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii && data[0] < kNameCount && !Utf16(name)) {
        std::string_view plain = bytes.substr(0, bytes.find('\0'));
        if (name.rfind("utf", 0) != 0 && name != "UTF8") FUZZ_CHECK(*text == plain);
    }
    return 0;
}
