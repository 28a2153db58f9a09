// The record a partial download leaves beside its file, as read back after a crash, an edit or a disk
// error: anything at all may be in that file. Beyond memory safety it checks what the reader promises:
// a record it accepts has every range inside the file's size, and writing it out again and reading that
// back gives the same record.
//
// The engine's sources are not part of quillet_core (xldl.dll stands alone), so they are compiled into
// this target directly.
#include "engine/xldl/ProgressRecord.cpp"
#include "engine/xldl/RangeSet.cpp"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#define FUZZ_CHECK(condition) \
    do { if (!(condition)) { fprintf(stderr, "check failed: %s\n", #condition); abort(); } } while (0)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    xldl::ProgressRecord r;
    if (!xldl::ParseProgress(text, &r)) return 0;
    uint64_t previousEnd = 0;
    for (const xldl::ByteRange& range : r.done.Ranges()) {
        FUZZ_CHECK(range.start < range.end && range.end <= r.size);
        FUZZ_CHECK(range.start >= previousEnd);
        previousEnd = range.end;
    }
    xldl::ProgressRecord again;
    FUZZ_CHECK(xldl::ParseProgress(xldl::SerializeProgress(r), &again));
    FUZZ_CHECK(again.url == r.url && again.name == r.name && again.size == r.size && again.etag == r.etag &&
               again.lastModified == r.lastModified && again.done == r.done);
    return 0;
}
