// RecordBuilder — assembles a packed binary record at run time from an ordered list of named members, then
// reads and writes members by name. The download engine takes and fills such records; building them from a
// member list (instead of declaring C structures) keeps every offset in one table that tests can check.
//
// Layout rules: members follow each other in the order they were added, each padded up to a multiple of the
// alignment with the fill byte; the buffer starts zero-filled and grows by the growth step, new bytes zero,
// so a member added without initial bytes is all zero. A member is found by the CRC-32 of its name's bytes
// (our text encoding, no terminator), so two names with the same CRC-32 count as one member.
//
// The buffer belongs to the builder. Its address (from Allocate or BufferAddress) stays valid until the next
// Allocate, a growth (AddMember beyond the capacity) or Release. Nothing here throws: a failed allocation
// gives nullptr or false.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/TextCodec.h"

class RecordBuilder {
public:
    struct Member {
        std::string name;
        int32_t offset = 0;  // from the start of the buffer
        int32_t size = 0;
        uint32_t checksum = 0;
    };

    RecordBuilder() = default;
    RecordBuilder(const RecordBuilder&) = default;  // a copy owns a copy of the buffer
    RecordBuilder& operator=(const RecordBuilder&) = default;
    RecordBuilder(RecordBuilder&&) noexcept = default;
    RecordBuilder& operator=(RecordBuilder&&) noexcept = default;
    ~RecordBuilder() = default;

    // Drops whatever the builder held and starts an empty record with a zero-filled buffer of initialSize
    // bytes. nullptr when the memory cannot be had or an argument makes no sense (alignment or growth step
    // below 1, negative size).
    uint8_t* Allocate(int32_t alignment = 1, uint8_t fillByte = 0xCC, int32_t initialSize = 1024,
                      int32_t growthStep = 1024) noexcept;
    void Release() noexcept;

    // Appends a member of `size` bytes holding the first bytes of `initial` (the rest stays zero). False when
    // the name is already present, nothing was allocated, the size is negative or the buffer cannot grow.
    bool AddMember(std::string_view name, int32_t size, std::string_view initial = {}) noexcept;
    // 1-based index of the member, 0 when absent.
    int FindMember(std::string_view name) const noexcept;
    // The member's bytes, exactly its size; empty when absent.
    ByteSet ReadMember(std::string_view name) const;
    // Copies bytes over the member, at most its size; a shorter value leaves the rest as it was.
    bool WriteMember(std::string_view name, std::string_view bytes) noexcept;

    int32_t UsedSize() const noexcept { return used_; }
    uint8_t* BufferAddress() noexcept { return allocated_ ? buffer_.data() : nullptr; }
    const uint8_t* BufferAddress() const noexcept { return allocated_ ? buffer_.data() : nullptr; }
    int32_t Capacity() const noexcept { return capacity_; }
    const std::vector<Member>& Members() const noexcept { return members_; }
    // The member's size, -1 when absent.
    int32_t MemberSize(std::string_view name) const noexcept;

private:
    const Member* Find(std::string_view name) const noexcept;

    uint8_t fillByte_ = 0xCC;
    int32_t used_ = 0;
    std::vector<uint8_t> buffer_;  // its size is at least the capacity (at least one byte, for an address)
    std::vector<Member> members_;
    int32_t alignment_ = 1;
    int32_t growthStep_ = 1024;
    int32_t capacity_ = 0;
    bool allocated_ = false;
};

// Typed members of a record, as the record objects expose them. Numbers are little-endian; a member shorter
// than the type (or absent) reads as its bytes followed by zeros. Texts are UTF-16LE, written with a
// terminating zero unit when there is room and read up to the first zero unit or the member's end.
namespace RecordField {

// Writes text as UTF-16LE with its terminator, cut to the member's size. A cut never leaves half of a
// surrogate pair at the end: that unit becomes zero instead. Empty text writes the terminator, so it clears
// the text. False when the member is absent.
bool WriteText(RecordBuilder& record, std::string_view name, std::string_view text) noexcept;
std::string ReadText(const RecordBuilder& record, std::string_view name);

// Reads up to `bytes` (1..8) bytes little-endian.
uint64_t ReadUnsigned(const RecordBuilder& record, std::string_view name, int bytes);
bool WriteUnsigned(RecordBuilder& record, std::string_view name, uint64_t value, int bytes) noexcept;

// The UTF-16LE form with its terminator that a record member or an engine call takes; a text that is too
// long for `limitBytes` is cut as WriteText cuts it.
ByteSet WideWithTerminator(std::string_view text, std::optional<size_t> limitBytes = std::nullopt);

// A member name written in UTF-8 in the source, as our text (member checksums are taken over our text).
std::string MemberName(const char8_t* utf8);

// The end of building a fixed record: `record` (the buffer Allocate returned for exactly `size` bytes) when
// every member was added and the record stayed contiguous at that address; otherwise the builder is released
// and the result is null, so the engine never sees an incomplete record.
uint8_t* FinishFixedRecord(RecordBuilder& builder, bool allAdded, uint8_t* record, int32_t size) noexcept;

}  // namespace RecordField
