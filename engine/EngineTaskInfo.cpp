/*
 * Builds the engine's task-info record through builder_ and reads or writes its members by name,
 * converting between raw little-endian bytes and typed values. The accessors take an optional
 * value: empty means read and return the value, present means write it and return 1 or 0 for
 * success. The two CreateTask helpers turn text into terminated UTF-16 bytes and forward them to
 * engine_.
 */
#include "engine/EngineTaskInfo.h"

#include <bit>

namespace {

using RecordField::MemberName;

// Each name is converted by MemberName once, when N first builds this struct.
struct Names {
    std::string state = MemberName(u8"任务状态"),
                failure = MemberName(u8"失败代码"),
                fileName = MemberName(u8"文件名"),
                totalSize = MemberName(u8"文件总大小"),
                downloaded = MemberName(u8"已下载进度"),
                progress = MemberName(u8"下载进度"),
                sources = MemberName(u8"总资源数"),
                usableSources = MemberName(u8"可用资源数"),
                peerBytes = MemberName(u8"P2P贡献字节数"),
                ownAddressBytes = MemberName(u8"原始资源共享字节数"),
                mirrorBytes = MemberName(u8"镜像资源共享字节数"),
                speed = MemberName(u8"当前进度"),
                mirrorSpeed = MemberName(u8"当前进度P2S"),
                peerSpeed = MemberName(u8"当前进度P2P"),
                ownAddressUsable = MemberName(u8"原始资源是否有效"),
                creatingFile = MemberName(u8"是否正在创建文件");
};
const Names& N() {
    // A function-local static is initialized once on first use, including when first use happens
    // on several threads at the same time.
    static const Names names;
    return names;
}

}  // namespace

uint8_t* EngineTaskInfo::BuildRecord() noexcept {
    // On a failed allocation, no members are added.
    uint8_t* record = builder_.Allocate(1, 0xCC, kRecordSize);
    if (!record) return nullptr;
    try {
        const Names& n = N();
        bool ok = true;
        // The state member starts from the four given bytes and the failure code from four zero
        // bytes.
        ok &= builder_.AddMember(n.state, 4, std::string_view("\x02\0\0\0", 4));
        // Each AddMember result is and-ed into ok, so one failure clears ok without skipping the
        // later members.
        ok &= builder_.AddMember(n.failure, 4, std::string_view("\0\0\0\0", 4));
        ok &= builder_.AddMember(n.fileName, 520);
        ok &= builder_.AddMember("szReserved0", 520);
        ok &= builder_.AddMember(n.totalSize, 8);
        ok &= builder_.AddMember(n.downloaded, 8);
        ok &= builder_.AddMember(n.progress, 4);
        ok &= builder_.AddMember("nReserved0", 4);
        ok &= builder_.AddMember(n.sources, 4);
        ok &= builder_.AddMember(n.usableSources, 4);
        ok &= builder_.AddMember("nReserved1", 4);
        ok &= builder_.AddMember("nReserved2", 4);
        ok &= builder_.AddMember("nReserved3", 4);
        ok &= builder_.AddMember("nReserved4", 4);
        ok &= builder_.AddMember("nReserved5", 8);
        ok &= builder_.AddMember(n.peerBytes, 8);
        ok &= builder_.AddMember("nReserved6", 8);
        ok &= builder_.AddMember(n.ownAddressBytes, 8);
        ok &= builder_.AddMember(n.mirrorBytes, 8);
        ok &= builder_.AddMember("nReserved7", 8);
        ok &= builder_.AddMember("nReserved8", 8);
        ok &= builder_.AddMember(n.speed, 4);
        ok &= builder_.AddMember(n.mirrorSpeed, 4);
        ok &= builder_.AddMember(n.peerSpeed, 4);
        ok &= builder_.AddMember(n.ownAddressUsable, 1);
        ok &= builder_.AddMember("fHashPercent", 4);
        ok &= builder_.AddMember(n.creatingFile, 4);
        ok &= builder_.AddMember("reserved", 256);
        // FinishFixedRecord receives the combined ok together with the record and kRecordSize.
        return RecordField::FinishFixedRecord(builder_, ok, record, kRecordSize);
    } catch (...) {
        // An exception from any member step releases the builder's storage before returning null.
        builder_.Release();
        return nullptr;
    }
}

int32_t EngineTaskInfo::Int32Property(std::string_view name, std::optional<int32_t> value) {
    // The four bytes are read unsigned and then reinterpreted, so 0xFFFFFFFF comes back as -1.
    if (!value) return int32_t(uint32_t(RecordField::ReadUnsigned(builder_, name, 4)));
    return RecordField::WriteUnsigned(builder_, name, uint32_t(*value), 4) ? 1 : 0;
}

int64_t EngineTaskInfo::Int64Property(std::string_view name, std::optional<int64_t> value) {
    // Eight bytes are read unsigned; a value with its top bit set comes back negative.
    if (!value) return int64_t(RecordField::ReadUnsigned(builder_, name, 8));
    return RecordField::WriteUnsigned(builder_, name, uint64_t(*value), 8) ? 1 : 0;
}

int32_t EngineTaskInfo::TaskState(std::optional<int32_t> value) { return Int32Property(N().state, value); }
int32_t EngineTaskInfo::FailureCode(std::optional<int32_t> value) { return Int32Property(N().failure, value); }
std::string EngineTaskInfo::FileName(std::optional<std::string_view> value) {
    if (!value) return RecordField::ReadText(builder_, N().fileName);
    // A write returns the text "1" or "0" rather than the name.
    return RecordField::WriteText(builder_, N().fileName, *value) ? "1" : "0";
}
int64_t EngineTaskInfo::TotalSize(std::optional<int64_t> value) { return Int64Property(N().totalSize, value); }
int64_t EngineTaskInfo::DownloadedSize(std::optional<int64_t> value) { return Int64Property(N().downloaded, value); }
float EngineTaskInfo::Progress(std::optional<float> value) {
    // The four bytes hold the float's raw bits, so reading and writing go through bit_cast rather
    // than a numeric conversion.
    if (!value) return std::bit_cast<float>(uint32_t(RecordField::ReadUnsigned(builder_, N().progress, 4)));
    return RecordField::WriteUnsigned(builder_, N().progress, std::bit_cast<uint32_t>(*value), 4) ? 1.0f : 0.0f;
}
int32_t EngineTaskInfo::SourceCount(std::optional<int32_t> value) { return Int32Property(N().sources, value); }
int32_t EngineTaskInfo::UsableSourceCount(std::optional<int32_t> value) {
    return Int32Property(N().usableSources, value);
}
int64_t EngineTaskInfo::PeerBytes(std::optional<int64_t> value) { return Int64Property(N().peerBytes, value); }
int64_t EngineTaskInfo::OwnAddressBytes(std::optional<int64_t> value) {
    return Int64Property(N().ownAddressBytes, value);
}
int64_t EngineTaskInfo::MirrorBytes(std::optional<int64_t> value) { return Int64Property(N().mirrorBytes, value); }
int32_t EngineTaskInfo::Speed(std::optional<int32_t> value) { return Int32Property(N().speed, value); }
int32_t EngineTaskInfo::MirrorSpeed(std::optional<int32_t> value) { return Int32Property(N().mirrorSpeed, value); }
int32_t EngineTaskInfo::PeerSpeed(std::optional<int32_t> value) { return Int32Property(N().peerSpeed, value); }
bool EngineTaskInfo::OwnAddressUsable(std::optional<bool> value) {
    // a one-byte field: read its byte; a write of the 4-byte 1 or 0 keeps only the first byte
    if (!value) return RecordField::ReadUnsigned(builder_, N().ownAddressUsable, 1) != 0;
    // The returned bool is whether WriteUnsigned succeeded.
    return RecordField::WriteUnsigned(builder_, N().ownAddressUsable, *value ? 1 : 0, 4);
}
int32_t EngineTaskInfo::CreatingFile(std::optional<int32_t> value) { return Int32Property(N().creatingFile, value); }

ByteSet EngineTaskInfo::TextToWide(std::string_view text) const { return RecordField::WideWithTerminator(text); }

int32_t EngineTaskInfo::CreateBtTaskByThunder(std::string_view text) {
    // Without an engine, the text is not converted and 0 is returned.
    if (!engine_) return 0;
    const ByteSet wide = TextToWide(text);
    // wide lives until the call returns, so the pointer passed stays valid for the whole call.
    return engine_->CreateBtTaskByThunder(wide.data());
}

int32_t EngineTaskInfo::CreateTaskByThunder(std::string_view text1, std::string_view text2, std::string_view text3,
                                            std::string_view bytes4, std::string_view text5) {
    if (!engine_) return 0;
    // All four buffers outlive the engine call, so their data pointers stay valid while it runs.
    const ByteSet wide1 = TextToWide(text1), wide2 = TextToWide(text2), wide3 = TextToWide(text3),
                  wide5 = TextToWide(text5);
    const std::string raw4(bytes4);  // a std::string always ends in a zero byte, also when empty
    return engine_->CreateTaskByThunder(wide1.data(), wide2.data(), wide3.data(), raw4.c_str(), wide5.data());
}
