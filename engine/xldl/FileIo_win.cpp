#include "engine/xldl/FileIo.h"

#include <windows.h>

#include "base/WinHandles.h"
#include "engine/xldl/Utf8Wide_win.h"

namespace xldl {
namespace {

FileError FromLastError() {
    switch (GetLastError()) {
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL: return FileError::kDiskFull;
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
        case ERROR_BAD_PATHNAME: return FileError::kNotFound;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_WRITE_PROTECT: return FileError::kAccessDenied;
        case ERROR_ALREADY_EXISTS:
        case ERROR_FILE_EXISTS: return FileError::kExists;
        default: return FileError::kOther;
    }
}

}  // namespace

FileError OutputFile::Open(const std::string& path, bool truncate) {
    Close();
    HANDLE h = CreateFileW(Wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                           truncate ? CREATE_ALWAYS : OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return FromLastError();
    handle_ = h;
    return FileError::kNone;
}

FileError OutputFile::WriteAt(uint64_t offset, const char* data, size_t len) {
    while (len > 0) {
        DWORD chunk = len > (1u << 30) ? (1u << 30) : static_cast<DWORD>(len);
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(offset);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        DWORD written = 0;
        if (!WriteFile(static_cast<HANDLE>(handle_), data, chunk, &written, &at)) return FromLastError();
        if (written == 0) return FileError::kDiskFull;
        data += written;
        len -= written;
        offset += written;
    }
    return FileError::kNone;
}

void OutputFile::Close() {
    if (handle_) CloseHandle(static_cast<HANDLE>(handle_));
    handle_ = nullptr;
}

bool OutputFile::IsOpen() const { return handle_ != nullptr; }

char PathSeparator() { return '\\'; }

std::string JoinPath(const std::string& dir, const std::string& name) {
    if (dir.empty()) return name;
    if (dir.back() == '/' || dir.back() == '\\') return dir + name;
    return dir + "\\" + name;
}

bool FileExists(const std::string& path) {
    return GetFileAttributesW(Wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

int64_t FileSize(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(Wide(path).c_str(), GetFileExInfoStandard, &data)) return -1;
    return (static_cast<int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

FileError RemoveFile(const std::string& path) {
    if (DeleteFileW(Wide(path).c_str())) return FileError::kNone;
    DWORD e = GetLastError();
    if (e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND) return FileError::kNone;
    return FromLastError();
}

FileError RenameFile(const std::string& from, const std::string& to, bool replaceExisting) {
    DWORD flags = MOVEFILE_WRITE_THROUGH | (replaceExisting ? MOVEFILE_REPLACE_EXISTING : 0);
    return MoveFileExW(Wide(from).c_str(), Wide(to).c_str(), flags) ? FileError::kNone : FromLastError();
}

bool ReadSmallFile(const std::string& path, size_t maxBytes, std::string* out) {
    UniqueFileHandle file(CreateFileW(Wide(path).c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return false;
    std::string data;
    char buf[4096];
    bool ok = true;
    for (;;) {
        DWORD n = 0;
        if (!ReadFile(file.get(), buf, sizeof buf, &n, nullptr)) {
            ok = false;
            break;
        }
        if (n == 0) break;
        data.append(buf, n);
        if (data.size() > maxBytes) {
            ok = false;
            break;
        }
    }
    if (ok) *out = std::move(data);
    return ok;
}

FileError WriteFileAtomically(const std::string& path, const std::string& content) {
    std::string temp = path + ".tmp";
    UniqueFileHandle file(
        CreateFileW(Wide(temp).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return FromLastError();
    DWORD written = 0;
    bool ok = WriteFile(file.get(), content.data(), static_cast<DWORD>(content.size()), &written, nullptr) &&
              written == content.size();
    FileError e = ok ? FileError::kNone : (written < content.size() && GetLastError() == 0 ? FileError::kDiskFull : FromLastError());
    file.reset();  // closed before the rename, which a still-open handle without FILE_SHARE_DELETE would block
    if (ok && !MoveFileExW(Wide(temp).c_str(), Wide(path).c_str(), MOVEFILE_REPLACE_EXISTING)) {
        ok = false;
        e = FromLastError();
    }
    if (!ok) DeleteFileW(Wide(temp).c_str());
    return e;
}

FileError CreateDirectories(const std::string& path) {
    for (size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || ((path[i] == '/' || path[i] == '\\') && i > 0)) {
            std::string partial = path.substr(0, i);
            if (partial.size() == 2 && partial[1] == ':') continue;  // a drive, "C:"
            if (partial.empty()) continue;
            if (!CreateDirectoryW(Wide(partial).c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
                return FromLastError();
        }
    }
    return FileError::kNone;
}

int64_t FreeSpace(const std::string& dir) {
    ULARGE_INTEGER avail;
    if (!GetDiskFreeSpaceExW(Wide(dir).c_str(), &avail, nullptr, nullptr)) return -1;
    return static_cast<int64_t>(avail.QuadPart);
}

}  // namespace xldl
