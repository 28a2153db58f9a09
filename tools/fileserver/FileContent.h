// FileContent — the bytes of the file server's generated files: a pure function of (seed, offset), so files
// of any size (several GiB) are served without being stored, and any client can check what it received.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fileserver {

// Writes the len bytes of file `seed` that start at offset.
void FillContent(uint64_t seed, uint64_t offset, char* out, size_t len);

}  // namespace fileserver
