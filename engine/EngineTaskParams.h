// EngineTaskParams — builds the 26564-byte parameter record that the engine's XL_CreateTask takes: the task's
// address, referrer, cookies, file name and directory as UTF-16 texts, and its switches.
//
// Offsets (bytes): 0 nReserved (4), 4 "任务URL" (4168), 4172 "引用页" (4168), 8340 "Cookies" (8192),
// 16532 "保存文件名" (520), 17052 szReserved0 (520), 17572 "保存目录" (520), 18092 hReserved (4),
// 18096 bReserved (4), 18100 szReserved1 (128), 18228 szReserved2 (128), 18356 "原始地址下载" (4),
// 18360 nReserved1 (4, always 5), 18364 "禁止智能命名" (4), 18368 "是否用续传" (4), 18372 reserved (8192).
//
// Properties follow one pattern: called without a value they read the field; with a value they write it and
// return whether that worked, in the property's own type ("1"/"0" for a text, true/false for a switch).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/RecordBuilder.h"

class EngineTaskParams {
public:
    static constexpr int32_t kRecordSize = 26564;

    // Builds a fresh record (the previous one and its address are gone). Texts longer than their field are
    // cut to it. nullptr when the buffer cannot be allocated.
    uint8_t* BuildRecord(std::string_view taskUrl, std::string_view referrer, std::string_view cookies,
                         std::string_view fileName, std::string_view saveDirectory, bool ownAddressOnly,
                         bool noAutoRename, bool resume = true) noexcept;
    void ReleaseRecord() noexcept { builder_.Release(); }
    uint8_t* RecordAddress() noexcept { return builder_.BufferAddress(); }

    std::string TaskUrl(std::optional<std::string_view> value = std::nullopt);        // "任务URL"
    std::string Referrer(std::optional<std::string_view> value = std::nullopt);       // "引用页"
    std::string Cookies(std::optional<std::string_view> value = std::nullopt);        // "Cookies"
    std::string SaveFileName(std::optional<std::string_view> value = std::nullopt);   // "保存文件名"
    std::string SaveDirectory(std::optional<std::string_view> value = std::nullopt);  // "保存目录"
    bool OwnAddressOnly(std::optional<bool> value = std::nullopt);                    // "原始地址下载"
    bool NoAutoRename(std::optional<bool> value = std::nullopt);                      // "禁止智能命名"
    bool Resume(std::optional<bool> value = std::nullopt);                            // "是否用续传"

    const RecordBuilder& Builder() const noexcept { return builder_; }

private:
    std::string TextProperty(std::string_view name, std::optional<std::string_view> value);
    bool BoolProperty(std::string_view name, std::optional<bool> value);

    RecordBuilder builder_;
};
