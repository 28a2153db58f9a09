// ProgressRecord — the small text file beside a partial download that says which byte ranges of it are
// really written, for which address and which version of the server's file (size, ETag, Last-Modified).
//
// Progress is never guessed from the partial file's length (a sparse file written out of order is long
// long before it is complete). The record is replaced atomically and carries a checksum, so a record cut
// short by a crash or edited by hand is refused as a whole and the download starts over instead of
// trusting it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/xldl/RangeSet.h"

namespace xldl {

struct ProgressRecord {
    std::string url;   // the task's address as given
    std::string name;  // the file name as given (before it was made safe)
    uint64_t size = 0;
    std::string etag;
    std::string lastModified;
    RangeSet done;
};

std::string SerializeProgress(const ProgressRecord& record);
// False for anything that is not a complete, consistent record (every range inside the size).
bool ParseProgress(std::string_view text, ProgressRecord* out);

}  // namespace xldl
