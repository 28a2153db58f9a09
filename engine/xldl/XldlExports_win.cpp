// The C interface of xldl.dll: stdcall functions exported under their plain names (linked with
// --kill-at), the packed records of XldlRecords.h, and nothing of C++ crossing the boundary: no exception
// ever leaves an entry point (one that reached the application would end it), a failure inside becomes
// the call's failure value (0 or FALSE). Every entry point returns at once: the work runs on each task's
// own threads. Handles are looked up in the TaskTable and never dereferenced, so a wrong handle is
// refused rather than followed.
#include <windows.h>

#include <cstring>
#include <memory>
#include <string>

#include "engine/xldl/DownloadTask.h"
#include "engine/xldl/Socket.h"
#include "engine/xldl/TaskTable.h"
#include "engine/xldl/XldlRecords.h"

namespace {

using xldl::TaskTable;

// A UTF-16 field read up to its terminator or its end (a text cut to the field's size has none).
std::string FieldToUtf8(const char16_t* field, size_t units) {
    size_t n = 0;
    while (n < units && field[n] != 0) ++n;
    if (n == 0) return std::string();
    const wchar_t* w = reinterpret_cast<const wchar_t*>(field);
    int bytes = WideCharToMultiByte(CP_UTF8, 0, w, static_cast<int>(n), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w, static_cast<int>(n), out.data(), bytes, nullptr, nullptr);
    return out;
}

void Utf8ToField(const std::string& text, char16_t* field, size_t units) {
    std::memset(field, 0, units * sizeof(char16_t));
    if (text.empty()) return;
    int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                reinterpret_cast<wchar_t*>(field), static_cast<int>(units - 1));
    if (n <= 0) field[0] = 0;
}

int ConfiguredConnections() {
    wchar_t value[16] = {};
    DWORD n = GetEnvironmentVariableW(L"XLDL_MAX_CONNECTIONS", value, 16);
    if (n == 0 || n >= 16) return 8;
    int v = _wtoi(value);
    return v < 1 ? 8 : (v > xldl::DownloadTask::kMaxConnections ? xldl::DownloadTask::kMaxConnections : v);
}

void EnsureStarted() {
    static const bool started = [] {
        xldl::NetStartup();
        xldl::SetSecureStreamFactory(&xldl::MakeWinHttpStream);
        return true;
    }();
    (void)started;
}

// Runs an entry point's body; an exception out of it (out of memory) becomes the failure value.
template <typename Result, typename Body>
Result Guarded(Result failure, Body body) noexcept {
    try {
        return body();
    } catch (...) {
        return failure;
    }
}

}  // namespace

#define XLDL_EXPORT extern "C" __declspec(dllexport)

XLDL_EXPORT BOOL WINAPI XL_Init() {
    return Guarded<BOOL>(FALSE, [] {
        EnsureStarted();
        return TRUE;
    });
}

XLDL_EXPORT DWORD WINAPI XL_CreateTask(const XldlTaskParams* params) {
    return Guarded<DWORD>(0, [params]() -> DWORD {
        EnsureStarted();
        if (!params) return 0;
        xldl::TaskParams p;
        p.url = FieldToUtf8(params->url, 2084);
        p.referrer = FieldToUtf8(params->referrer, 2084);
        p.cookies = FieldToUtf8(params->cookies, 4096);
        p.fileName = FieldToUtf8(params->fileName, 260);
        p.saveDir = FieldToUtf8(params->saveDir, 260);
        p.ownAddressOnly = params->ownAddressOnly != 0;
        p.noAutoRename = params->noAutoRename != 0;
        p.resume = params->resume != 0;
        p.maxConnections = ConfiguredConnections();
        return TaskTable::Instance().Add(std::make_shared<xldl::DownloadTask>(std::move(p)));
    });
}

XLDL_EXPORT BOOL WINAPI XL_StartTask(DWORD handle) {
    return Guarded<BOOL>(FALSE, [handle] {
        std::shared_ptr<xldl::DownloadTask> task = TaskTable::Instance().Find(handle);
        if (!task) return FALSE;
        task->Start();  // a task whose thread cannot start fails (state 7) rather than looking as if it ran
        return TRUE;
    });
}

XLDL_EXPORT BOOL WINAPI XL_StopTask(DWORD handle) {
    return Guarded<BOOL>(FALSE, [handle] {
        std::shared_ptr<xldl::DownloadTask> task = TaskTable::Instance().Find(handle);
        if (!task) return FALSE;
        task->Stop();
        return TRUE;
    });
}

XLDL_EXPORT BOOL WINAPI XL_DeleteTask(DWORD handle) {
    return Guarded<BOOL>(FALSE, [handle] { return TaskTable::Instance().Cancel(handle) ? TRUE : FALSE; });
}

XLDL_EXPORT BOOL WINAPI XL_QueryTaskInfoEx(DWORD handle, XldlTaskInfo* info) {
    return Guarded<BOOL>(FALSE, [handle, info] {
        if (!info) return FALSE;
        std::shared_ptr<xldl::DownloadTask> task = TaskTable::Instance().Find(handle);
        if (!task) return FALSE;
        xldl::TaskStatus s = task->Status();
        XldlTaskInfo out;
        std::memset(&out, 0, sizeof out);
        out.state = s.state;
        out.failureCode = s.failure;
        Utf8ToField(s.fileName, out.fileName, 260);
        out.totalSize = static_cast<int64_t>(s.total);
        out.downloaded = static_cast<int64_t>(s.downloaded);
        out.fraction = s.fraction;
        out.sourcesKnown = s.planned;
        out.sourcesInUse = s.active;
        out.originBytes = static_cast<int64_t>(s.fromOrigin);
        out.speed = static_cast<int32_t>(s.speed);
        out.originValid = s.originValid ? 1 : 0;
        out.creatingFile = s.creatingFile ? 1 : 0;
        std::memcpy(info, &out, sizeof out);  // written only whole, never half
        return TRUE;
    });
}

// Thunder's own link forms (thunder://, magnet and torrent files) are not handled by this engine: the
// calls exist so the application can offer them, and report failure.
XLDL_EXPORT DWORD WINAPI XL_CreateTaskByThunder(const wchar_t*, const wchar_t*, const wchar_t*, const void*,
                                                const wchar_t*) {
    return 0;
}

XLDL_EXPORT DWORD WINAPI XL_CreateBTTaskByThunder(const wchar_t*) { return 0; }

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
