// XldlCodes — the numbers xldl.dll reports in its task information record: the task states ("任务状态")
// and, for state 7, the reasons of a failure ("失败代码"). Plain enums with no dependencies, so the
// application and tools can include this header to tell the user what happened.
#pragma once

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
    kFailTimeout = 3,           // connections timed out or were cut without progress, after retries
    kFailProtocol = 4,          // malformed or inconsistent answers (such as a wrong Content-Range), after retries
    kFailTooManyRedirects = 5,  // more than 10 redirects
    kFailRemoteChanged = 6,     // the file changed on the server during the download (size or ETag)
    kFailDiskFull = 10,         // no space left for the file
    kFailWrite = 11,            // the save directory or the file cannot be created or written
    kFailFileBusy = 12,         // another task of this process is writing the same file
    kFailHttpStatus = 1000,     // + the HTTP status that refused the download: 1404, 1403, 1500 ...
};

}  // namespace xldl
