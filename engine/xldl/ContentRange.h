// ContentRange — the Content-Range header of a 206 or 416 answer, as an untrusted server writes it.
//     "bytes 0-499/1234"   first 0, last 499, total 1234
//     "bytes 0-499/*"      total unknown (-1)
//     "bytes */1234"       no range (first = last = -1): what a 416 answer carries
// Anything else is refused: other units, signs, blanks inside numbers, numbers of more than 18 digits
// (so nothing overflows), a last byte before the first, or a range that ends beyond the total.
#pragma once

#include <cstdint>
#include <string_view>

namespace xldl {

struct ContentRange {
    int64_t first = -1;
    int64_t last = -1;   // inclusive
    int64_t total = -1;  // -1: "*"
};

bool ParseContentRange(std::string_view value, ContentRange* out);

}  // namespace xldl
