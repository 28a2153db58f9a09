/*
 * Turns an engine failure code into a full sentence or a short phrase in our text. Codes strictly
 * between kFailHttpStatus and kFailHttpStatus + 1000 carry an HTTP status as their offset. For
 * example, kFailHttpStatus + 404 gives "HTTP 404" in the brief form. Both functions check the same
 * range and name the same codes, and any other code is shown as its number.
 */
#include "app/DownloadFailureText.h"

#include "base/TextCodec.h"
#include "engine/xldl/XldlCodes.h"

std::string DownloadFailureText(int32_t code) {
    auto T = [](const char* utf8) { return Utf8ToText(std::string_view(utf8)); };
    // The bounds are exclusive: kFailHttpStatus itself and kFailHttpStatus + 1000 fall through to
    // the switch and end in the default case.
    if (code > xldl::kFailHttpStatus && code < xldl::kFailHttpStatus + 1000)
        return T("服务器拒绝下载（HTTP ") + std::to_string(code - xldl::kFailHttpStatus) + T("）");
    switch (code) {
    case xldl::kFailBadAddress: return T("下载地址无效");
    case xldl::kFailConnect: return T("无法连接到服务器");
    case xldl::kFailTimeout: return T("连接超时，多次重试未成功");
    case xldl::kFailProtocol: return T("服务器的应答有误");
    case xldl::kFailTooManyRedirects: return T("跳转次数过多");
    case xldl::kFailRemoteChanged: return T("服务器上的文件已改变");
    case xldl::kFailDiskFull: return T("磁盘空间不足");
    case xldl::kFailWrite: return T("无法写入保存位置");
    case xldl::kFailFileBusy: return T("同名文件正在下载");
    // Unknown codes keep their number so the user can still report it.
    default: return T("下载出错（代码 ") + std::to_string(code) + T("）");
    }
}

std::string DownloadFailureBrief(int32_t code) {
    auto T = [](const char* utf8) { return Utf8ToText(std::string_view(utf8)); };
    if (code > xldl::kFailHttpStatus && code < xldl::kFailHttpStatus + 1000)
        return "HTTP " + std::to_string(code - xldl::kFailHttpStatus);
    switch (code) {
    case xldl::kFailBadAddress: return T("地址无效");
    case xldl::kFailConnect: return T("无法连接");
    case xldl::kFailTimeout: return T("连接超时");
    case xldl::kFailProtocol: return T("应答有误");
    case xldl::kFailTooManyRedirects: return T("跳转过多");
    case xldl::kFailRemoteChanged: return T("文件已变");
    case xldl::kFailDiskFull: return T("磁盘已满");
    case xldl::kFailWrite: return T("无法写入");
    case xldl::kFailFileBusy: return T("文件占用");
    default: return T("代码 ") + std::to_string(code);
    }
}
