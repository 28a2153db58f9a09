// EngineTaskInfo — builds the 1429-byte record that the engine's XL_QueryTaskInfoEx fills in place, and reads
// its fields as typed properties. Before the first query the task state reads 2 (paused) and everything
// else 0.
//
// Offsets (bytes): 0 "任务状态" (int32), 4 "失败代码" (int32), 8 "文件名" (520, UTF-16), 528 szReserved0 (520),
// 1048 "文件总大小" (int64), 1056 "已下载进度" (int64), 1064 "下载进度" (float), 1068 nReserved0,
// 1072 "总资源数", 1076 "可用资源数", 1080..1095 nReserved1..4 (int32 each), 1096 nReserved5 (int64),
// 1104 "P2P贡献字节数", 1112 nReserved6, 1120 "原始资源共享字节数", 1128 "镜像资源共享字节数",
// 1136 nReserved7, 1144 nReserved8 (int64 each), 1152 "当前进度", 1156 "当前进度P2S", 1160 "当前进度P2P"
// (int32 each), 1164 "原始资源是否有效" (1 byte), 1165 fHashPercent (float), 1169 "是否正在创建文件" (int32),
// 1173 reserved (256). Packed: the fields after the one-byte flag are not aligned.
//
// It also offers the engine's two "by Thunder" calls, through the EngineApi it was given.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/EngineApi.h"
#include "engine/RecordBuilder.h"

class EngineTaskInfo {
public:
    static constexpr int32_t kRecordSize = 1429;

    // engine: where CreateTaskByThunder and CreateBtTaskByThunder go; without one they return 0.
    explicit EngineTaskInfo(EngineApi* engine = nullptr) : engine_(engine) {}

    uint8_t* BuildRecord() noexcept;
    void ReleaseRecord() noexcept { builder_.Release(); }
    uint8_t* RecordAddress() noexcept { return builder_.BufferAddress(); }

    // Without a value: the field. With one: writes it and returns 1 (or "1", true) on success, else 0.
    int32_t TaskState(std::optional<int32_t> value = std::nullopt);           // "任务状态"
    int32_t FailureCode(std::optional<int32_t> value = std::nullopt);         // "失败代码"
    std::string FileName(std::optional<std::string_view> value = std::nullopt);  // "文件名"
    int64_t TotalSize(std::optional<int64_t> value = std::nullopt);           // "文件总大小"
    int64_t DownloadedSize(std::optional<int64_t> value = std::nullopt);      // "已下载进度"
    float Progress(std::optional<float> value = std::nullopt);                // "下载进度", 0 to 1
    int32_t SourceCount(std::optional<int32_t> value = std::nullopt);         // "总资源数"
    int32_t UsableSourceCount(std::optional<int32_t> value = std::nullopt);   // "可用资源数"
    int64_t PeerBytes(std::optional<int64_t> value = std::nullopt);           // "P2P贡献字节数"
    int64_t OwnAddressBytes(std::optional<int64_t> value = std::nullopt);     // "原始资源共享字节数"
    int64_t MirrorBytes(std::optional<int64_t> value = std::nullopt);         // "镜像资源共享字节数"
    int32_t Speed(std::optional<int32_t> value = std::nullopt);               // "当前进度", bytes per second
    int32_t MirrorSpeed(std::optional<int32_t> value = std::nullopt);         // "当前进度P2S"
    int32_t PeerSpeed(std::optional<int32_t> value = std::nullopt);           // "当前进度P2P"
    bool OwnAddressUsable(std::optional<bool> value = std::nullopt);          // "原始资源是否有效"
    int32_t CreatingFile(std::optional<int32_t> value = std::nullopt);        // "是否正在创建文件"

    // UTF-16LE with its terminator (also for empty text), as the engine calls take texts.
    ByteSet TextToWide(std::string_view text) const;
    int32_t CreateBtTaskByThunder(std::string_view text);
    int32_t CreateTaskByThunder(std::string_view text1, std::string_view text2, std::string_view text3 = {},
                                std::string_view bytes4 = {}, std::string_view text5 = {});

    const RecordBuilder& Builder() const noexcept { return builder_; }

private:
    int32_t Int32Property(std::string_view name, std::optional<int32_t> value);
    int64_t Int64Property(std::string_view name, std::optional<int64_t> value);

    EngineApi* engine_;
    RecordBuilder builder_;
};
