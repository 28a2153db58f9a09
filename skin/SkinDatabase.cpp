/*
 * Keeps an ordered list of records (each a name, two signed 32-bit values and a byte payload) plus
 * one comment, and converts them to and from a little-endian byte layout: magic, record count,
 * comment length, comment, then per record its length, the NUL-ended name, A, B, data length and
 * data. LoadBytes and OpenFile parse into temporaries and replace the held state only when the
 * whole input checks out; ToBytes and SaveFile write the same layout back. The editing methods
 * refuse any name or size that the layout's signed 32-bit fields could not carry. Lookups and
 * edits go through Select, which picks an entry by 1-based position or by the first match on the
 * given fields.
 */
#include "skin/SkinDatabase.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <limits>
#include <new>
#include <system_error>

namespace {

// Upper bound for every count and length field, since the layout stores them as signed 32-bit
// values.
constexpr size_t kInt32Max = static_cast<size_t>(std::numeric_limits<int32_t>::max());
// A record's length field covers name, these 13 bytes and data: name "ab" with 5 data bytes gives
// 2 + 13 + 5 = 20.
constexpr size_t kRecordOverhead = 1 + 12;   // the name's NUL, value A, value B, D
// A skin file is a few dozen KiB; anything past this is not one, and reading it whole would only risk
// exhausting a 32-bit address space.
constexpr std::uintmax_t kMaxFileBytes = 256u << 20;

// Reads little-endian signed 32-bit integers off the front of a byte range, never past its end.
class Reader {
public:
    explicit Reader(std::string_view bytes) : rest_(bytes) {}

    // Byte 0 is the least significant: bytes 01 02 00 00 give 0x0201 = 513. On short input nothing
    // is consumed and value is left untouched.
    bool Int32(int32_t& value) {
        if (rest_.size() < 4) return false;
        uint32_t u = 0;
        for (int i = 3; i >= 0; --i) u = (u << 8) | static_cast<unsigned char>(rest_[i]);
        value = static_cast<int32_t>(u);
        rest_.remove_prefix(4);
        return true;
    }
    // A length field: present and not negative.
    bool Length(size_t& length) {
        int32_t value = 0;
        // A stored FF FF FF FF reads as -1 and is refused here, so a length can never turn into a
        // huge size_t.
        if (!Int32(value) || value < 0) return false;
        length = static_cast<size_t>(value);
        return true;
    }
    bool Bytes(size_t count, std::string_view& out) {
        if (rest_.size() < count) return false;
        out = rest_.substr(0, count);
        rest_.remove_prefix(count);
        return true;
    }
    size_t Remaining() const { return rest_.size(); }

private:
    std::string_view rest_;
};

// Low byte first, the mirror of Reader::Int32.
void PutInt32(ByteSet& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

bool RecordFits(size_t nameLength, size_t dataLength) {
    // Keeps name + 13 + data within the signed 32-bit record length; the second test runs only
    // after the first holds, so neither subtraction can wrap.
    return nameLength <= kInt32Max - kRecordOverhead && dataLength <= kInt32Max - kRecordOverhead - nameLength;
}

// Names are stored NUL-ended, so an embedded NUL would cut the name short when it is read back.
bool ValidName(std::string_view name) { return name.find('\0') == std::string_view::npos; }

std::filesystem::path PathFromText(std::string_view text) {
#ifdef _WIN32
    return std::filesystem::path(WideFromText(text));
#else
    return std::filesystem::path(TextToUtf8(text));
#endif
}

}  // namespace

bool SkinDatabase::LoadBytes(std::string_view blob) {
    if (blob.size() <= 16 || blob.substr(0, kMagic.size()) != kMagic) return false;
    Reader in(blob.substr(kMagic.size()));

    size_t count = 0, commentLength = 0;
    std::string_view comment;
    if (!in.Length(count) || !in.Length(commentLength) || !in.Bytes(commentLength, comment)) return false;

    // Parsed into a local list so that a failure at any record leaves comment_ and entries_ as
    // they were.
    std::vector<SkinDatabaseEntry> entries;
    try {
        // Never trust N for the allocation: every record takes at least 17 bytes.
        entries.reserve(std::min(count, in.Remaining() / (4 + kRecordOverhead)));
        for (size_t i = 0; i < count; ++i) {
            size_t recordLength = 0;
            std::string_view record;
            if (!in.Length(recordLength) || recordLength < kRecordOverhead || !in.Bytes(recordLength, record))
                return false;
            size_t nul = record.find('\0');
            // The first NUL ends the name and must leave at least the 12 bytes of A, B and D
            // behind it: with R = 20 a NUL at index 7 or earlier passes.
            if (nul == std::string_view::npos || nul > recordLength - kRecordOverhead) return false;
            Reader fields(record.substr(nul + 1));
            SkinDatabaseEntry entry;
            size_t dataLength = 0;
            std::string_view data;
            // D must account for exactly the bytes left in the record, so R and the fields it
            // announces have to agree.
            if (!fields.Int32(entry.valueA) || !fields.Int32(entry.valueB) || !fields.Length(dataLength) ||
                !fields.Bytes(dataLength, data) || fields.Remaining() != 0)
                return false;   // R disagrees with the fields it announces
            entry.name.assign(record.substr(0, nul));
            entry.data.assign(data);
            entries.push_back(std::move(entry));
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (in.Remaining() != 0) return false;   // bytes after the last record: not a container we wrote

    comment_.assign(comment);
    entries_ = std::move(entries);
    return true;
}

bool SkinDatabase::OpenFile(std::string_view path) {
    std::error_code error;
    const std::filesystem::path file = PathFromText(path);
    const std::uintmax_t size = std::filesystem::file_size(file, error);
    // The size is taken up front so that it can be held against the cap and the buffer allocated
    // once, before any read.
    if (error || size > kMaxFileBytes) return false;
    std::ifstream stream(file, std::ios::binary);
    if (!stream) return false;
    try {
        ByteSet bytes(static_cast<size_t>(size), '\0');
        // A file that shrank after its size was taken gives a short read and fails here.
        if (!stream.read(bytes.data(), static_cast<std::streamsize>(bytes.size()))) return false;
        if (stream.peek() != std::char_traits<char>::eof()) return false;   // grew while we read it
        return LoadBytes(bytes);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

ByteSet SkinDatabase::ToBytes() const {
    // Magic, the two header integers and the comment, then per record its length field, name, the
    // 13 fixed bytes and data; reserving the exact total avoids regrowth.
    size_t total = kMagic.size() + 8 + comment_.size();
    for (const SkinDatabaseEntry& e : entries_) total += 4 + e.name.size() + kRecordOverhead + e.data.size();
    ByteSet out;
    out.reserve(total);
    out.append(kMagic);
    PutInt32(out, static_cast<uint32_t>(entries_.size()));
    PutInt32(out, static_cast<uint32_t>(comment_.size()));
    out.append(comment_);
    for (const SkinDatabaseEntry& e : entries_) {
        // The same R that LoadBytes checks; Insert, SetName, SetData and SetAll all run
        // RecordFits, which keeps this sum within int32.
        PutInt32(out, static_cast<uint32_t>(e.name.size() + kRecordOverhead + e.data.size()));
        out.append(e.name);
        out.push_back('\0');
        PutInt32(out, static_cast<uint32_t>(e.valueA));
        PutInt32(out, static_cast<uint32_t>(e.valueB));
        PutInt32(out, static_cast<uint32_t>(e.data.size()));
        out.append(e.data);
    }
    return out;
}

bool SkinDatabase::SaveFile(std::string_view path) const {
    const std::filesystem::path target = PathFromText(path);
    // The bytes go to a sibling file first; the target is touched only by the rename, so a failed
    // write leaves an existing file as it was.
    std::filesystem::path temporary = target;
    temporary += ".quillet-tmp";
    std::error_code error;
    {
        std::ofstream stream(temporary, std::ios::binary | std::ios::trunc);
        if (!stream) return false;
        const ByteSet bytes = ToBytes();
        stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        stream.close();
        // close() flushes the stream, and a failed write or flush shows in the stream state only
        // after it, so the check has to come here.
        if (!stream) {
            std::filesystem::remove(temporary, error);
            return false;
        }
    }
    // std::filesystem::rename replaces an existing file at the target; on failure the temporary
    // file is removed.
    std::filesystem::rename(temporary, target, error);
    if (error) {
        std::filesystem::remove(temporary, error);
        return false;
    }
    return true;
}

bool SkinDatabase::FitsFormat(std::string_view comment, const std::vector<SkinDatabaseEntry>& entries) {
    // The count and the comment length are both written as 32-bit fields.
    if (comment.size() > kInt32Max || entries.size() > kInt32Max) return false;
    for (const SkinDatabaseEntry& e : entries)
        if (!ValidName(e.name) || !RecordFits(e.name.size(), e.data.size())) return false;
    return true;
}

bool SkinDatabase::SetAll(std::string_view comment, const std::vector<SkinDatabaseEntry>* entries) {
    std::vector<SkinDatabaseEntry> copy;
    // A null list clears all entries; the copy is checked in full before anything held is
    // replaced.
    if (entries) copy = *entries;
    if (!FitsFormat(comment, copy)) return false;
    comment_.assign(comment);
    entries_ = std::move(copy);
    return true;
}

bool SkinDatabase::Insert(std::string_view name, int32_t valueA, int32_t valueB, std::string_view data,
                          std::optional<int> position) {
    // Refused when the list already holds kInt32Max entries, since one more would no longer fit
    // the count field.
    if (!ValidName(name) || !RecordFits(name.size(), data.size()) || entries_.size() >= kInt32Max) return false;
    size_t index = entries_.size();
    if (position) {
        // 1-based: with 3 entries positions 1 to 4 are accepted (4 appends), 0 and 5 are refused;
        // no position appends as well.
        if (*position < 1 || *position > Count() + 1) return false;
        index = static_cast<size_t>(*position - 1);
    }
    entries_.insert(entries_.begin() + static_cast<std::ptrdiff_t>(index),
                    SkinDatabaseEntry{std::string(name), valueA, valueB, ByteSet(data)});
    return true;
}

bool SkinDatabase::SetComment(std::string_view comment) {
    if (comment.size() > kInt32Max) return false;
    comment_.assign(comment);
    return true;
}

int SkinDatabase::Select(const SkinSelector& s, unsigned fields) const {
    // A position in range wins and every field is ignored; position 0 or an out-of-range one falls
    // through to field matching.
    if (s.position >= 1 && s.position <= Count()) return s.position - 1;
    // fields masks which selector members may take part, and a member takes part only when it is
    // set.
    const bool byName = (fields & kName) && s.name;
    const bool byA = (fields & kValueA) && s.valueA;
    const bool byB = (fields & kValueB) && s.valueB;
    const bool byData = (fields & kData) && s.data;
    // First entry matching every member in use; with none in use this is the first entry, and -1
    // on an empty list.
    for (size_t i = 0; i < entries_.size(); ++i) {
        const SkinDatabaseEntry& e = entries_[i];
        if (byName && e.name != *s.name) continue;
        if (byA && e.valueA != *s.valueA) continue;
        if (byB && e.valueB != *s.valueB) continue;
        if (byData && e.data != *s.data) continue;
        return static_cast<int>(i);
    }
    return -1;
}

int32_t SkinDatabase::ValueA(const SkinSelector& selector) const {
    // Each accessor leaves out the field it reads or writes, so it cannot select by that field; no
    // match gives -1.
    int i = Select(selector, kName | kValueB | kData);
    return i < 0 ? -1 : entries_[i].valueA;
}

std::string SkinDatabase::Name(const SkinSelector& selector) const {
    int i = Select(selector, kValueA | kValueB | kData);
    return i < 0 ? std::string() : entries_[i].name;
}

int32_t SkinDatabase::ValueB(const SkinSelector& selector) const {
    int i = Select(selector, kName | kValueA | kData);
    return i < 0 ? -1 : entries_[i].valueB;
}

ByteSet SkinDatabase::Data(const SkinSelector& selector) const {
    int i = Select(selector, kName | kValueA | kValueB);
    return i < 0 ? ByteSet() : entries_[i].data;
}

bool SkinDatabase::SetValueA(const SkinSelector& selector, int32_t value) {
    int i = Select(selector, kName | kValueB | kData);
    if (i < 0) return false;
    entries_[i].valueA = value;
    return true;
}

bool SkinDatabase::SetName(const SkinSelector& selector, std::string_view name) {
    int i = Select(selector, kValueA | kValueB | kData);
    // The new name is held against this entry's own data, so its record length still fits.
    if (i < 0 || !ValidName(name) || !RecordFits(name.size(), entries_[i].data.size())) return false;
    entries_[i].name.assign(name);
    return true;
}

bool SkinDatabase::SetValueB(const SkinSelector& selector, int32_t value) {
    int i = Select(selector, kName | kValueA | kData);
    if (i < 0) return false;
    entries_[i].valueB = value;
    return true;
}

bool SkinDatabase::SetData(const SkinSelector& selector, std::string_view data) {
    int i = Select(selector, kName | kValueA | kValueB);
    if (i < 0 || !RecordFits(entries_[i].name.size(), data.size())) return false;
    entries_[i].data.assign(data);
    return true;
}

bool SkinDatabase::Delete(const SkinSelector& selector) {
    // Selects by position, name, A or B; data takes no part.
    int i = Select(selector, kName | kValueA | kValueB);
    if (i < 0) return false;
    entries_.erase(entries_.begin() + i);
    return true;
}

const ByteSet* SkinDatabase::FindData(std::string_view name) const {
    // First entry whose name matches exactly; the pointer refers into entries_, so it holds only
    // until the list is next changed or reloaded.
    for (const SkinDatabaseEntry& e : entries_)
        if (e.name == name) return &e.data;
    return nullptr;
}
