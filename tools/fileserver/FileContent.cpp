/*
 * Generates file bytes on demand from a seed: each aligned 8-byte block is a hash of the seed's
 * key and the block index, so any slice equals the same bytes of a whole-file fill.
 */
#include "tools/fileserver/FileContent.h"

namespace fileserver {
namespace {

uint64_t Mix(uint64_t x) {  // splitmix64's finaliser
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

}  // namespace

void FillContent(uint64_t seed, uint64_t offset, char* out, size_t len) {
    uint64_t key = Mix(seed);
    while (len > 0) {
        // Example: offset 13 is byte 5 of block 1, so 3 bytes are taken from it, and the loop then
        // continues on aligned blocks.
        uint64_t word = Mix(key ^ (offset >> 3));
        unsigned shift = static_cast<unsigned>(offset & 7);
        size_t take = 8 - shift;
        if (take > len) take = len;
        for (size_t i = 0; i < take; ++i) out[i] = static_cast<char>(word >> (8 * (shift + i)));
        out += take;
        offset += take;
        len -= take;
    }
}

}  // namespace fileserver
