/*
 * Implements the engine's file operations over Win32 wide-character calls. Every path first goes
 * through SystemPath, which makes it absolute and extended-length. Renames and the creation of the
 * temporary record file go through RetryWhileBusy, which repeats an attempt that fails with a
 * sharing, lock or access error for about two seconds. Errors are mapped from the thread's last
 * error by FromLastError, so each caller maps them right after the failing call.
 */
#include "engine/xldl/FileIo.h"

#include <windows.h>

#include "base/WinHandles.h"
#include "engine/xldl/Utf8Wide_win.h"
#include "engine/xldl/WindowsPath.h"

namespace xldl {
namespace {

// The path as every call below hands it to Windows: full and in the extended-length form, so neither
// the 260-character limit nor a relative or slash-separated spelling gets in the way (WindowsPath.h).
std::wstring SystemPath(const std::string& path) {
    // An empty path is returned unchanged, and so is any path Windows cannot expand.
    std::wstring given = Wide(path);
    if (given.empty()) return given;
    // Called with an empty buffer, GetFullPathNameW returns the size needed, including the
    // terminating null.
    DWORD n = GetFullPathNameW(given.c_str(), 0, nullptr, nullptr);
    if (n == 0) return given;
    std::wstring full(n, L'\0');
    n = GetFullPathNameW(given.c_str(), n, full.data(), nullptr);
    // On success the second call returns the length without the null, so it must be below the
    // buffer size; any other answer keeps the path as given rather than failing.
    if (n == 0 || n >= full.size()) return given;
    full.resize(n);
    // ExtendedLengthPath takes and returns UTF-8 here, hence the round trip through Narrow and
    // Wide.
    return Wide(ExtendedLengthPath(Narrow(full)));
}

// A file another program holds open for a moment (a virus scanner looking at a fresh file, an indexer)
// makes a rename or a create fail with a sharing violation or "access denied". Such an operation is
// tried again for about two seconds before its failure counts.
constexpr int kBusyRetryMs = 2000;
// With 50 ms pauses and a 2000 ms limit, an attempt runs at most 41 times (waited = 0, 50, …,
// 2000), with 40 sleeps in between.
constexpr int kBusyPauseMs = 50;

// ERROR_ACCESS_DENIED also counts as busy, so an operation that is really denied waits the full
// two seconds before failing.
bool Busy(DWORD e) { return e == ERROR_SHARING_VIOLATION || e == ERROR_ACCESS_DENIED || e == ERROR_LOCK_VIOLATION; }

template <typename Attempt>
bool RetryWhileBusy(Attempt attempt) {
    for (int waited = 0;; waited += kBusyPauseMs) {
        if (attempt()) return true;
        DWORD e = GetLastError();
        if (!Busy(e) || waited >= kBusyRetryMs) {
            // Restores the failed attempt's code so the caller's FromLastError maps that code.
            SetLastError(e);
            return false;
        }
        Sleep(kBusyPauseMs);
    }
}

// Reads the thread's last error, so it must run before any other Win32 call; a sharing violation
// maps to kAccessDenied.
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
    // Others may read, rename or delete the file while it is open; OPEN_ALWAYS keeps existing
    // content for resume, while CREATE_ALWAYS empties it.
    HANDLE h = CreateFileW(SystemPath(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                           truncate ? CREATE_ALWAYS : OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return FromLastError();
    handle_ = h;
    return FileError::kNone;
}

FileError OutputFile::WriteAt(uint64_t offset, const char* data, size_t len) {
    while (len > 0) {
        // WriteFile takes a DWORD length, so large buffers go in chunks of at most 1 GiB; a 3 GiB
        // buffer takes three calls.
        DWORD chunk = len > (1u << 30) ? (1u << 30) : static_cast<DWORD>(len);
        // The 64-bit offset, split into low and high halves in OVERLAPPED, makes each call write
        // at its own position rather than at a shared file pointer.
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(offset);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        DWORD written = 0;
        if (!WriteFile(static_cast<HANDLE>(handle_), data, chunk, &written, &at)) return FromLastError();
        // A call that writes nothing would loop forever, so it counts as a full disk.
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
    return GetFileAttributesW(SystemPath(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

int64_t FileSize(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(SystemPath(path).c_str(), GetFileExInfoStandard, &data)) return -1;
    // The size arrives as two 32-bit halves, combined here into one 64-bit value.
    return (static_cast<int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

FileError RemoveFile(const std::string& path) {
    if (DeleteFileW(SystemPath(path).c_str())) return FileError::kNone;
    DWORD e = GetLastError();
    // A file or directory that is already gone counts as removed, as on POSIX.
    if (e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND) return FileError::kNone;
    return FromLastError();
}

FileError RenameFile(const std::string& from, const std::string& to, bool replaceExisting) {
    // Write-through makes MoveFileExW return only after the move reaches the disk; without
    // REPLACE_EXISTING an existing target fails with ERROR_ALREADY_EXISTS, which maps to kExists.
    DWORD flags = MOVEFILE_WRITE_THROUGH | (replaceExisting ? MOVEFILE_REPLACE_EXISTING : 0);
    std::wstring source = SystemPath(from), target = SystemPath(to);
    return RetryWhileBusy([&] { return MoveFileExW(source.c_str(), target.c_str(), flags) != 0; }) ? FileError::kNone
                                                                                                  : FromLastError();
}

bool ReadSmallFile(const std::string& path, size_t maxBytes, std::string* out) {
    // Opened with every sharing mode, so a record that another handle holds open can still be
    // read.
    UniqueFileHandle file(CreateFileW(SystemPath(path).c_str(), GENERIC_READ,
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
    // out is assigned only on success.
    if (ok) *out = std::move(data);
    return ok;
}

FileError WriteFileAtomically(const std::string& path, const std::string& content) {
    std::wstring target = SystemPath(path);
    // The temporary sits beside the target, so MoveFileExW replaces the target within one volume.
    std::wstring temp = target + L".tmp";
    UniqueFileHandle file;
    if (!RetryWhileBusy([&] {
            // Share mode 0: nobody else can open the temporary while it is being written.
            file.reset(CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
            return file.valid();
        }))
        return FromLastError();
    DWORD written = 0;
    bool ok = WriteFile(file.get(), content.data(), static_cast<DWORD>(content.size()), &written, nullptr) &&
              written == content.size();
    // A short write that leaves no error code counts as a full disk; otherwise the code left by
    // WriteFile is mapped.
    FileError e = ok ? FileError::kNone : (written < content.size() && GetLastError() == 0 ? FileError::kDiskFull : FromLastError());
    file.reset();  // closed before the rename, which a still-open handle without FILE_SHARE_DELETE would block
    if (ok && !RetryWhileBusy([&] { return MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING) != 0; })) {
        ok = false;
        e = FromLastError();
    }
    // On any failure the temporary is deleted and the target keeps its previous content.
    if (!ok) DeleteFileW(temp.c_str());
    return e;
}

FileError CreateDirectories(const std::string& path) {
    // DirectoriesToCreate (WindowsPath.h) uses isDirectory to choose the prefixes of the full path
    // that are missing; each is then created, and ERROR_ALREADY_EXISTS is accepted.
    std::string full = Narrow(SystemPath(path));
    auto isDirectory = [](const std::string& dir) {
        DWORD a = GetFileAttributesW(Wide(dir).c_str());
        return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
    };
    for (const std::string& dir : DirectoriesToCreate(full, isDirectory))
        if (!CreateDirectoryW(Wide(dir).c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) return FromLastError();
    return FileError::kNone;
}

int64_t FreeSpace(const std::string& dir) {
    ULARGE_INTEGER avail;
    std::wstring folder = SystemPath(dir);
    // The trailing backslash marks the path as a directory, the form GetDiskFreeSpaceExW expects.
    if (!folder.empty() && folder.back() != L'\\') folder += L'\\';
    if (!GetDiskFreeSpaceExW(folder.c_str(), &avail, nullptr, nullptr)) return -1;
    // The first output is the bytes available to the calling user, which quotas can make smaller
    // than the volume's total free space.
    return static_cast<int64_t>(avail.QuadPart);
}

}  // namespace xldl
