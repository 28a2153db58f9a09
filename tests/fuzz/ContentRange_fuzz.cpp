// The Content-Range header of a server's 206 or 416 answer. Beyond memory safety it checks what the
// parser promises: an accepted range is the right way round and inside the total, and written out again
// it reads back the same.
//
// The engine's sources are not part of quillet_core (xldl.dll stands alone), so the parser is compiled
// into this target directly.
#include "engine/xldl/ContentRange.cpp"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#define FUZZ_CHECK(condition) \
    do { if (!(condition)) { fprintf(stderr, "check failed: %s\n", #condition); abort(); } } while (0)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view value(reinterpret_cast<const char*>(data), size);
    xldl::ContentRange r;
    if (!xldl::ParseContentRange(value, &r)) return 0;
    FUZZ_CHECK((r.first < 0) == (r.last < 0));
    FUZZ_CHECK(r.first >= 0 || r.total >= 0);
    if (r.first >= 0) FUZZ_CHECK(r.first <= r.last && (r.total < 0 || r.last < r.total));
    std::string written = "bytes " + (r.first < 0 ? std::string("*") : std::to_string(r.first) + "-" + std::to_string(r.last)) +
                          "/" + (r.total < 0 ? std::string("*") : std::to_string(r.total));
    xldl::ContentRange again;
    FUZZ_CHECK(xldl::ParseContentRange(written, &again));
    FUZZ_CHECK(again.first == r.first && again.last == r.last && again.total == r.total);
    return 0;
}
