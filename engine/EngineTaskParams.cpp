/*
 * Fills the engine's task parameter record through a RecordBuilder and reads or rewrites its
 * fields by name. BuildRecord allocates exactly kRecordSize bytes, appends every member in record
 * order with the caller's texts and switches as initial bytes, and returns the buffer only when
 * all of them fit. The properties then work on single members of that buffer through the
 * RecordField helpers, looked up by the same shared names the build used.
 */
#include "engine/EngineTaskParams.h"

namespace {

using RecordField::MemberName;

// Member names in our text encoding; made once (function-local statics are initialised thread-safely).
struct Names {
    std::string url = MemberName(u8"任务URL"),
                referrer = MemberName(u8"引用页"),
                cookies = MemberName(u8"Cookies"),
                fileName = MemberName(u8"保存文件名"),
                directory = MemberName(u8"保存目录"),
                ownAddressOnly = MemberName(u8"原始地址下载"),
                noAutoRename = MemberName(u8"禁止智能命名"),
                resume = MemberName(u8"是否用续传");
};
const Names& N() {
    static const Names names;
    return names;
}

// Both views are one byte long, so in a four-byte switch member the other three bytes keep the
// buffer's zero.
std::string_view OneByte(bool value) { return value ? std::string_view("\x01", 1) : std::string_view("\0", 1); }

}  // namespace

uint8_t* EngineTaskParams::BuildRecord(std::string_view taskUrl, std::string_view referrer, std::string_view cookies,
                                       std::string_view fileName, std::string_view saveDirectory, bool ownAddressOnly,
                                       bool noAutoRename, bool resume) noexcept {
    // Alignment 1 adds no padding, so the fill byte is never written and the members sit back to
    // back.
    uint8_t* record = builder_.Allocate(1, 0xCC, kRecordSize);
    if (!record) return nullptr;
    // Building the names or the UTF-16 texts allocates and can throw; the catch keeps the noexcept
    // promise and leaves no half-built record.
    try {
        const Names& n = N();
        // A text field holds the text's UTF-16 form with its terminator, cut to the field.
        const auto text = [](std::string_view value, int32_t size) {
            return RecordField::WideWithTerminator(value, size_t(size));
        };
        // One failed AddMember clears ok, and FinishFixedRecord then releases the record.
        bool ok = true;
        ok &= builder_.AddMember("nReserved", 4);
        // 4168 bytes hold 2084 UTF-16 units, terminator included; a longer address is cut.
        ok &= builder_.AddMember(n.url, 4168, text(taskUrl, 4168));
        ok &= builder_.AddMember(n.referrer, 4168, text(referrer, 4168));
        ok &= builder_.AddMember(n.cookies, 8192, text(cookies, 8192));
        ok &= builder_.AddMember(n.fileName, 520, text(fileName, 520));
        ok &= builder_.AddMember("szReserved0", 520);
        ok &= builder_.AddMember(n.directory, 520, text(saveDirectory, 520));
        ok &= builder_.AddMember("hReserved", 4);
        ok &= builder_.AddMember("bReserved", 4, OneByte(false));
        ok &= builder_.AddMember("szReserved1", 128);
        ok &= builder_.AddMember("szReserved2", 128);
        ok &= builder_.AddMember(n.ownAddressOnly, 4, OneByte(ownAddressOnly));
        // The literal is one byte long, so only the member's first byte is set and the other three
        // stay zero.
        ok &= builder_.AddMember("nReserved1", 4, "\x05");
        ok &= builder_.AddMember(n.noAutoRename, 4, OneByte(noAutoRename));
        ok &= builder_.AddMember(n.resume, 4, OneByte(resume));
        // With this member the sizes reach 26564: 4 + 4168 + 4168 + 8192 + 3 × 520 + 4 + 4 + 2 ×
        // 128 + 4 × 4 + 8192.
        ok &= builder_.AddMember("reserved", 8192);
        // The sizes add up to the initial size, so the buffer never grew and `record` is still its address.
        return RecordField::FinishFixedRecord(builder_, ok, record, kRecordSize);
    } catch (...) {
        builder_.Release();
        return nullptr;
    }
}

std::string EngineTaskParams::TextProperty(std::string_view name, std::optional<std::string_view> value) {
    if (!value) return RecordField::ReadText(builder_, name);
    // A write reports its result as the text "1" or "0", so the property keeps a single return
    // type.
    return RecordField::WriteText(builder_, name, *value) ? "1" : "0";
}

bool EngineTaskParams::BoolProperty(std::string_view name, std::optional<bool> value) {
    // Any nonzero byte among the four reads as true, not only the 1 this class writes.
    if (!value) return RecordField::ReadUnsigned(builder_, name, 4) != 0;
    return RecordField::WriteUnsigned(builder_, name, *value ? 1 : 0, 4);
}

std::string EngineTaskParams::TaskUrl(std::optional<std::string_view> value) { return TextProperty(N().url, value); }
std::string EngineTaskParams::Referrer(std::optional<std::string_view> value) { return TextProperty(N().referrer, value); }
std::string EngineTaskParams::Cookies(std::optional<std::string_view> value) { return TextProperty(N().cookies, value); }
std::string EngineTaskParams::SaveFileName(std::optional<std::string_view> value) {
    return TextProperty(N().fileName, value);
}
std::string EngineTaskParams::SaveDirectory(std::optional<std::string_view> value) {
    return TextProperty(N().directory, value);
}
bool EngineTaskParams::OwnAddressOnly(std::optional<bool> value) { return BoolProperty(N().ownAddressOnly, value); }
bool EngineTaskParams::NoAutoRename(std::optional<bool> value) { return BoolProperty(N().noAutoRename, value); }
bool EngineTaskParams::Resume(std::optional<bool> value) { return BoolProperty(N().resume, value); }
