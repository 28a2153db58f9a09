// XldlCodes — the numbers xldl.dll reports in its task information record: the task states ("任务状态")
// and, for state 7, the reasons of a failure ("失败代码") with a text the application can show for each.
// No dependencies beyond the standard library, so the application and tools can include this header to
// tell the user what happened.
#pragma once

#include <string>

namespace xldl {

enum TaskState {
    kStateNone = 0,
    kStateCancelled = 1,
    kStatePaused = 2,
    kStateDownloading = 3,
    kStateComplete = 4,
    kStateConnecting = 5,
    kStateFinishing = 6,
    kStateFailed = 7,
};

// Reasons of state 7, as "失败代码" carries them to the application.
enum FailureCode {
    kFailNone = 0,
    kFailBadAddress = 1,        // not an http(s) address this engine can fetch
    kFailConnect = 2,           // the server could not be reached, after retries
    kFailTimeout = 3,           // connections timed out, were cut or ended short without progress, after retries
    kFailProtocol = 4,          // malformed or inconsistent answers (such as a wrong Content-Range)
    kFailTooManyRedirects = 5,  // more than 10 redirects
    kFailRemoteChanged = 6,     // the file changed on the server during the download (size or ETag)
    kFailCertificate = 7,       // https: the server's certificate was refused (unknown authority, expired, issued
                                // for another host) or no secure channel could be agreed; reported at once, and
                                // nothing from such a server is ever written
    kFailOutOfMemory = 8,       // the engine could not get the memory or threads the download needs
    kFailDiskFull = 10,         // no space left for the file
    kFailWrite = 11,            // the save directory, the file or its progress record cannot be created or written
    kFailFileBusy = 12,         // another task of this process is writing the same file
    kFailHttpStatus = 1000,     // + the HTTP status that refused the download: 1404, 1403, 1500 ...
};

// What a failure code means, as a sentence for the user (UTF-8, Chinese like the rest of the program's
// texts). Unknown codes still get a sentence that names the number.
inline std::string FailureText(int code) {
    if (code > kFailHttpStatus && code < kFailHttpStatus + 1000)
        return "服务器拒绝了下载（HTTP 状态 " + std::to_string(code - kFailHttpStatus) + "）";
    switch (code) {
        case kFailNone: return "";
        case kFailBadAddress: return "下载地址无效：不是可以下载的 http 或 https 地址";
        case kFailConnect: return "无法连接到服务器";
        case kFailTimeout: return "连接多次超时或中断，下载没有进展";
        case kFailProtocol: return "服务器的回应格式错误或前后矛盾";
        case kFailTooManyRedirects: return "重定向次数过多";
        case kFailRemoteChanged: return "下载期间服务器上的文件已改变";
        case kFailCertificate: return "服务器的安全证书不可信（颁发机构未知、已过期或不属于该网站），已拒绝连接";
        case kFailOutOfMemory: return "内存不足，无法继续下载";
        case kFailDiskFull: return "磁盘空间不足";
        case kFailWrite: return "无法创建或写入保存的文件";
        case kFailFileBusy: return "另一个下载任务正在写入同一个文件";
        default: return "下载失败（失败代码 " + std::to_string(code) + "）";
    }
}

}  // namespace xldl
