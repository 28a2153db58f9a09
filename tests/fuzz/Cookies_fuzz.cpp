// A response header block and a cookie jar from the network, through the header rules and the merge.
// Input: header block, a zero byte, the jar. Beyond memory safety it checks what the rules promise: the
// status text and location come from the block, the merged jar has unique items, no "=deleted" items and
// no spaces but its separators, and merging settles after the first merge of valid text.
#include "http/Cookies.h"
#include "base/TextCodec.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

#define FUZZ_CHECK(condition) \
    do { if (!(condition)) { fprintf(stderr, "check failed: %s\n", #condition); abort(); } } while (0)

namespace {

bool IsValidText(const std::string& text) { return Utf16ToText(TextToUtf16(text)) == text; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t zero = input.find('\0');
    const std::string block = input.substr(0, zero);
    const std::string jarIn = zero == std::string::npos ? std::string() : input.substr(zero + 1);

    std::string headers, status, returned, location;
    ReadResponseHeaders(block, headers, status, returned, location);
    FUZZ_CHECK(block.find(status) != std::string::npos);
    FUZZ_CHECK(headers.size() == block.size());
    FUZZ_CHECK(location.empty() || headers.find(location) != std::string::npos);
    FUZZ_CHECK(returned.size() < 2 || returned.compare(returned.size() - 2, 2, "; ") != 0);

    std::string jar = jarIn;
    const std::string merged = MergeCookies(jar, returned);
    FUZZ_CHECK(merged == jar);
    std::set<std::string> seen;
    size_t start = 0;
    while (!merged.empty()) {
        size_t end = merged.find("; ", start);
        std::string item = merged.substr(start, end == std::string::npos ? std::string::npos : end - start);
        FUZZ_CHECK(!item.empty());
        FUZZ_CHECK(item.find(' ') == std::string::npos);
        FUZZ_CHECK(item.size() < 8 || item.compare(item.size() - 8, 8, "=deleted") != 0);
        FUZZ_CHECK(seen.insert(item).second);
        if (end == std::string::npos) break;
        start = end + 2;
    }

    if (IsValidText(jarIn) && IsValidText(block)) {
        std::string none;
        std::string again = merged;
        const std::string second = MergeCookies(again, none);
        std::string third = second;
        FUZZ_CHECK(MergeCookies(third, none) == second);
    }
    return 0;
}
