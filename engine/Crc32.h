// Crc32 — the standard reflected CRC-32 (polynomial 0xEDB88320), computed exactly as ntdll's
// RtlComputeCrc32(initial, data, length) does, so member checksums match what the platform would give.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

uint32_t ComputeCrc32(uint32_t initial, const void* data, size_t length);
inline uint32_t ComputeCrc32(std::string_view bytes) { return ComputeCrc32(0, bytes.data(), bytes.size()); }
