// XldlRecords — the two packed records exchanged with xldl.dll through its C interface, byte by byte.
// Texts are UTF-16LE with a terminating zero unit when they fit; a text that fills its field completely
// has no terminator and is read up to the field's end.
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)

// XL_CreateTask reads url, referrer, cookies, fileName and saveDir with the field sizes written
// out there (2084, 4096, 260), so any change to these array lengths must change those counts too.
struct XldlTaskParams {
    int32_t nReserved;           // 0
    // 2084 units take 4168 bytes, so referrer starts at 4 + 4168 = 4172, as asserted below.
    char16_t url[2084];          // "任务URL"
    char16_t referrer[2084];     // "引用页"
    char16_t cookies[4096];      // "Cookies"
    char16_t fileName[260];      // "保存文件名"
    char16_t szReserved0[260];
    char16_t saveDir[260];       // "保存目录", ending in a backslash
    uint32_t hReserved;
    int32_t bReserved;
    char16_t szReserved1[64];
    char16_t szReserved2[64];
    // Read as a flag: any nonzero value counts as true.
    int32_t ownAddressOnly;      // "原始地址下载"
    int32_t nReserved1;          // 5
    int32_t noAutoRename;        // "禁止智能命名"
    int32_t resume;              // "是否用续传"
    // Its 8192 bytes after offset 18372 give the full size 26564.
    uint8_t reserved[8192];
};

// XL_QueryTaskInfoEx zero-fills a local copy, sets the fields it knows and copies it to the caller
// in one memcpy.
struct XldlTaskInfo {
    int32_t state;               // "任务状态"
    int32_t failureCode;         // "失败代码"
    char16_t fileName[260];      // "文件名"
    char16_t szReserved0[260];
    int64_t totalSize;           // "文件总大小"
    int64_t downloaded;          // "已下载进度"
    float fraction;              // "下载进度"
    // This padding keeps sourcesKnown at 1072, right after the float at 1064.
    int32_t nReserved0;
    int32_t sourcesKnown;        // "总资源数"
    int32_t sourcesInUse;        // "可用资源数"
    int32_t nReserved1to4[4];
    int64_t nReserved5;
    // XL_QueryTaskInfoEx never sets peerBytes, mirrorBytes, speedMirror, speedPeer or
    // fHashPercent, so they always read as zero.
    int64_t peerBytes;           // "P2P贡献字节数"
    int64_t nReserved6;
    int64_t originBytes;         // "原始资源共享字节数"
    int64_t mirrorBytes;         // "镜像资源共享字节数"
    int64_t nReserved7to8[2];
    int32_t speed;               // "当前进度": bytes per second
    int32_t speedMirror;         // "当前进度P2S"
    int32_t speedPeer;           // "当前进度P2P"
    // A single byte, so under pack(1) the float after it sits unaligned at 1164 + 1 = 1165.
    uint8_t originValid;         // "原始资源是否有效"
    float fHashPercent;
    int32_t creatingFile;        // "是否正在创建文件"
    uint8_t reserved[256];
};

#pragma pack(pop)

// Each offset and size is checked at compile time, so a field added, resized or reordered fails
// the build instead of silently shifting what the application reads.
static_assert(sizeof(XldlTaskParams) == 26564);
static_assert(offsetof(XldlTaskParams, nReserved) == 0);
static_assert(offsetof(XldlTaskParams, url) == 4);
static_assert(offsetof(XldlTaskParams, referrer) == 4172);
static_assert(offsetof(XldlTaskParams, cookies) == 8340);
static_assert(offsetof(XldlTaskParams, fileName) == 16532);
static_assert(offsetof(XldlTaskParams, szReserved0) == 17052);
static_assert(offsetof(XldlTaskParams, saveDir) == 17572);
static_assert(offsetof(XldlTaskParams, hReserved) == 18092);
static_assert(offsetof(XldlTaskParams, bReserved) == 18096);
static_assert(offsetof(XldlTaskParams, szReserved1) == 18100);
static_assert(offsetof(XldlTaskParams, szReserved2) == 18228);
static_assert(offsetof(XldlTaskParams, ownAddressOnly) == 18356);
static_assert(offsetof(XldlTaskParams, nReserved1) == 18360);
static_assert(offsetof(XldlTaskParams, noAutoRename) == 18364);
static_assert(offsetof(XldlTaskParams, resume) == 18368);
static_assert(offsetof(XldlTaskParams, reserved) == 18372);

// 1173 plus the trailing 256 reserved bytes gives 1429.
static_assert(sizeof(XldlTaskInfo) == 1429);
static_assert(offsetof(XldlTaskInfo, state) == 0);
static_assert(offsetof(XldlTaskInfo, failureCode) == 4);
static_assert(offsetof(XldlTaskInfo, fileName) == 8);
static_assert(offsetof(XldlTaskInfo, szReserved0) == 528);
static_assert(offsetof(XldlTaskInfo, totalSize) == 1048);
static_assert(offsetof(XldlTaskInfo, downloaded) == 1056);
static_assert(offsetof(XldlTaskInfo, fraction) == 1064);
static_assert(offsetof(XldlTaskInfo, nReserved0) == 1068);
static_assert(offsetof(XldlTaskInfo, sourcesKnown) == 1072);
static_assert(offsetof(XldlTaskInfo, sourcesInUse) == 1076);
static_assert(offsetof(XldlTaskInfo, nReserved1to4) == 1080);
static_assert(offsetof(XldlTaskInfo, nReserved5) == 1096);
static_assert(offsetof(XldlTaskInfo, peerBytes) == 1104);
static_assert(offsetof(XldlTaskInfo, nReserved6) == 1112);
static_assert(offsetof(XldlTaskInfo, originBytes) == 1120);
static_assert(offsetof(XldlTaskInfo, mirrorBytes) == 1128);
static_assert(offsetof(XldlTaskInfo, nReserved7to8) == 1136);
static_assert(offsetof(XldlTaskInfo, speed) == 1152);
static_assert(offsetof(XldlTaskInfo, speedMirror) == 1156);
static_assert(offsetof(XldlTaskInfo, speedPeer) == 1160);
static_assert(offsetof(XldlTaskInfo, originValid) == 1164);
static_assert(offsetof(XldlTaskInfo, fHashPercent) == 1165);
static_assert(offsetof(XldlTaskInfo, creatingFile) == 1169);
static_assert(offsetof(XldlTaskInfo, reserved) == 1173);
