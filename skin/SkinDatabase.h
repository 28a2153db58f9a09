// SkinDatabase — the skin container: named entries, each holding two integers and a block of bytes
// (a PNG picture in every skin we ship), read from and written to one flat blob.
//
// Container layout (integers are little-endian signed 32-bit; no compression, checksum or padding):
//
//     "QeSkinDataBase V2"  17 bytes, no terminator
//     N                    number of entries, >= 0
//     L, comment           comment length and bytes, no terminator
//     N records            R = name length + 1 + 12 + D, name bytes, NUL, value A, value B, D, D data bytes
//
// and nothing after the last record. Blobs come from outside (a skin file picked by the user), so the
// reader checks every length against the bytes that are really there and reads the whole container into a
// fresh list before it touches the database: a truncated or inconsistent container is refused with false
// and the database stays exactly as it was. Anything the reader accepts is the canonical form, so
// `ToBytes` after a successful `LoadBytes` gives back the very same bytes.
//
// Entries are addressed by a 1-based position and/or criteria on their fields (`SkinSelector`); names
// need not be unique and lookups take the first match.
#pragma once

#include "base/TextCodec.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct SkinDatabaseEntry {
    std::string name;   // our text encoding; never contains a NUL byte
    int32_t valueA = 0;
    int32_t valueB = 0;
    ByteSet data;

    bool operator==(const SkinDatabaseEntry&) const = default;
};

// Picks one entry. A position in 1..Count() selects that entry directly and the criteria are ignored.
// Otherwise the first entry that meets every given criterion is selected; each operation looks only at the
// criteria on fields other than the one it reads or writes (`Delete` at name, value A and value B). With
// an invalid position and no criteria that count, the first entry is selected. Names and data compare as
// exact byte strings.
struct SkinSelector {
    int position = 0;
    std::optional<std::string> name;
    std::optional<int32_t> valueA;
    std::optional<int32_t> valueB;
    std::optional<ByteSet> data;

    static SkinSelector At(int position) { SkinSelector s; s.position = position; return s; }
    static SkinSelector Named(std::string_view name) { SkinSelector s; s.name = std::string(name); return s; }
};

class SkinDatabase {
public:
    static constexpr std::string_view kMagic = "QeSkinDataBase V2";

    // Reads a container file (path in our text encoding). False when it cannot be read or is not a valid
    // container; the database is then unchanged.
    [[nodiscard]] bool OpenFile(std::string_view path);
    // Replaces comment and entries by those of the blob. False, database unchanged, for anything that is
    // not a complete, consistent container.
    [[nodiscard]] bool LoadBytes(std::string_view blob);
    // Writes the container to a file (path in our text encoding). The bytes go to a temporary file beside
    // the target first, which then replaces it, so a failed write never leaves a half-written skin behind.
    [[nodiscard]] bool SaveFile(std::string_view path) const;
    // The whole container, exactly the bytes SaveFile writes.
    ByteSet ToBytes() const;

    // Replaces the comment and the entry list (a deep copy; no list given = empty list). Refused (false,
    // unchanged) when an entry's name holds a NUL byte or the result would not fit the format.
    bool SetAll(std::string_view comment, const std::vector<SkinDatabaseEntry>* entries = nullptr);
    // Adds an entry: appended without a position, else placed so that it becomes entry `position` when
    // 1 <= position <= Count() + 1. False (nothing added) for any other position, a name with a NUL byte
    // or data too large for the format.
    bool Insert(std::string_view name, int32_t valueA, int32_t valueB, std::string_view data,
                std::optional<int> position = std::nullopt);

    const std::string& Comment() const { return comment_; }
    bool SetComment(std::string_view comment);

    // Getters: the selected entry's field, or -1 / empty when nothing is selected.
    int32_t ValueA(const SkinSelector& selector) const;
    std::string Name(const SkinSelector& selector) const;
    int32_t ValueB(const SkinSelector& selector) const;
    ByteSet Data(const SkinSelector& selector) const;
    // Setters: true when an entry was changed.
    bool SetValueA(const SkinSelector& selector, int32_t value);
    bool SetName(const SkinSelector& selector, std::string_view name);
    bool SetValueB(const SkinSelector& selector, int32_t value);
    bool SetData(const SkinSelector& selector, std::string_view data);

    int Count() const { return static_cast<int>(entries_.size()); }
    // Removes the selected entry (criteria: name, value A, value B); true when one was removed.
    bool Delete(const SkinSelector& selector);

    const std::vector<SkinDatabaseEntry>& Entries() const { return entries_; }
    // The data of the first entry with this exact name, or nullptr; for readers that need no copy.
    const ByteSet* FindData(std::string_view name) const;

private:
    enum Field : unsigned { kName = 1, kValueA = 2, kValueB = 4, kData = 8 };
    // Index of the selected entry, or -1; `fields` says which criteria count.
    int Select(const SkinSelector& selector, unsigned fields) const;
    // Whether comment and entries still fit a container whose lengths are signed 32-bit.
    static bool FitsFormat(std::string_view comment, const std::vector<SkinDatabaseEntry>& entries);

    std::string comment_;
    std::vector<SkinDatabaseEntry> entries_;
};
