/*
 * Implements the builder's buffer and member table, and the RecordField helpers that turn numbers
 * and texts into member bytes. AddMember appends each member at the used end and grows the
 * zero-filled vector in whole steps. Every lookup by name goes through Find, which scans the table
 * for a matching CRC-32. The RecordField functions only use MemberSize, ReadMember and
 * WriteMember, and FinishFixedRecord checks that a build filled its first buffer exactly.
 */
#include "engine/RecordBuilder.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "engine/Crc32.h"

uint8_t* RecordBuilder::Allocate(int32_t alignment, uint8_t fillByte, int32_t initialSize,
                                 int32_t growthStep) noexcept {
    // Releasing first means a refused or failed Allocate leaves the builder empty and never still
    // holding the old record.
    Release();
    // do NOT accept an alignment or growth step below 1: the padding would divide by zero and growing would
    // never end
    if (alignment < 1 || growthStep < 1 || initialSize < 0) return nullptr;
    try {
        // At least one byte, so data() has an address even for initialSize 0; capacity_ still
        // keeps the requested size.
        buffer_.assign(size_t(std::max(initialSize, 1)), 0);
    } catch (...) {
        buffer_.clear();
        return nullptr;
    }
    alignment_ = alignment;
    fillByte_ = fillByte;
    growthStep_ = growthStep;
    capacity_ = initialSize;
    used_ = 0;
    allocated_ = true;
    return buffer_.data();
}

void RecordBuilder::Release() noexcept {
    members_.clear();
    members_.shrink_to_fit();
    buffer_.clear();
    buffer_.shrink_to_fit();
    used_ = 0;
    capacity_ = 0;
    allocated_ = false;
}

bool RecordBuilder::AddMember(std::string_view name, int32_t size, std::string_view initial) noexcept {
    if (!allocated_ || size < 0 || FindMember(name) != 0) return false;
    // Padding follows from the member's size, not its offset: with alignment 4, a 6-byte member is
    // followed by 2 fill bytes.
    int32_t padding = size % alignment_;
    if (padding != 0) padding = alignment_ - padding;
    // Summed in 64 bits, so an oversized member is refused instead of wrapping used_.
    const int64_t needed = int64_t(used_) + size + padding;
    if (needed > std::numeric_limits<int32_t>::max()) return false;
    try {
        if (capacity_ < needed) {
            // as many whole growth steps as it takes, new bytes zero
            const int64_t steps = (needed - capacity_ + growthStep_ - 1) / growthStep_;
            const int64_t capacity = capacity_ + steps * growthStep_;
            if (capacity > std::numeric_limits<int32_t>::max()) return false;
            buffer_.resize(size_t(capacity), 0);
            capacity_ = int32_t(capacity);
        }
        members_.push_back({std::string(name), used_, size, ComputeCrc32(name)});
    } catch (...) {
        return false;
    }
    // Taken only after any growth, since a resize can move the vector's data.
    uint8_t* at = buffer_.data() + used_;
    if (!initial.empty()) std::memcpy(at, initial.data(), std::min(initial.size(), size_t(size)));
    std::memset(at + size, fillByte_, size_t(padding));
    used_ = int32_t(needed);
    return true;
}

const RecordBuilder::Member* RecordBuilder::Find(std::string_view name) const noexcept {
    // Only checksums are compared, so the first member whose name shares the CRC-32 is the one
    // returned.
    const uint32_t checksum = ComputeCrc32(name);
    for (const Member& m : members_)
        if (m.checksum == checksum) return &m;
    return nullptr;
}

int RecordBuilder::FindMember(std::string_view name) const noexcept {
    const Member* m = Find(name);
    return m ? int(m - members_.data()) + 1 : 0;
}

int32_t RecordBuilder::MemberSize(std::string_view name) const noexcept {
    const Member* m = Find(name);
    return m ? m->size : -1;
}

ByteSet RecordBuilder::ReadMember(std::string_view name) const {
    const Member* m = Find(name);
    if (!m) return {};
    return ByteSet(reinterpret_cast<const char*>(buffer_.data()) + m->offset, size_t(m->size));
}

bool RecordBuilder::WriteMember(std::string_view name, std::string_view bytes) noexcept {
    const Member* m = Find(name);
    if (!m) return false;
    // An empty value writes nothing but still returns true when the member exists.
    if (!bytes.empty()) std::memcpy(buffer_.data() + m->offset, bytes.data(), std::min(bytes.size(), size_t(m->size)));
    return true;
}

namespace RecordField {

ByteSet WideWithTerminator(std::string_view text, std::optional<size_t> limitBytes) {
    ByteSet wide = TextToWide(text);
    if (wide.empty()) wide.assign(2, '\0');
    if (limitBytes && wide.size() > *limitBytes) {
        // Clearing the low bit keeps whole UTF-16 units: a 7-byte limit keeps 6.
        wide.resize(*limitBytes & ~size_t(1));
        // the engine must never see half a character: a high surrogate cut from its partner becomes zero
        const size_t n = wide.size();
        if (n >= 2) {
            const unsigned unit = uint8_t(wide[n - 2]) | unsigned(uint8_t(wide[n - 1])) << 8;
            if (unit >= 0xD800 && unit <= 0xDBFF) wide[n - 2] = wide[n - 1] = '\0';
        }
    }
    return wide;
}

bool WriteText(RecordBuilder& record, std::string_view name, std::string_view text) noexcept {
    const int32_t size = record.MemberSize(name);
    if (size < 0) return false;
    try {
        return record.WriteMember(name, WideWithTerminator(text, size_t(size)));
    } catch (...) {
        return false;
    }
}

std::string ReadText(const RecordBuilder& record, std::string_view name) {
    return WideToText(record.ReadMember(name));
}

uint64_t ReadUnsigned(const RecordBuilder& record, std::string_view name, int bytes) {
    const ByteSet raw = record.ReadMember(name);
    uint64_t value = 0;
    // Stops at the requested count, the member's length or eight bytes; bytes not read stay zero,
    // so an absent member reads 0.
    for (size_t i = 0; i < size_t(bytes) && i < raw.size() && i < 8; ++i) value |= uint64_t(uint8_t(raw[i])) << (8 * i);
    return value;
}

bool WriteUnsigned(RecordBuilder& record, std::string_view name, uint64_t value, int bytes) noexcept {
    char raw[8];
    for (size_t i = 0; i < 8; ++i) raw[i] = char(value >> (8 * i));
    // All eight bytes are prepared; the clamp sets how many are offered, and WriteMember cuts
    // again to the member's size.
    return record.WriteMember(name, std::string_view(raw, size_t(std::clamp(bytes, 0, 8))));
}

std::string MemberName(const char8_t* utf8) { return Utf8ToText(reinterpret_cast<const char*>(utf8)); }

uint8_t* FinishFixedRecord(RecordBuilder& builder, bool allAdded, uint8_t* record, int32_t size) noexcept {
    // The address check catches a growth, which could have moved the buffer away from the caller's
    // pointer.
    if (allAdded && builder.UsedSize() == size && builder.BufferAddress() == record) return record;
    builder.Release();
    return nullptr;
}

}  // namespace RecordField
