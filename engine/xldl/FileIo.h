// FileIo — the file operations of the engine, over POSIX (FileIo_posix.cpp) or Win32 (FileIo_win.cpp).
// Paths are UTF-8 throughout; the Windows side converts them to UTF-16 itself, so nothing depends on the
// ANSI code page. Positioned writes let every connection write its own range of one file at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace xldl {

enum class FileError { kNone, kDiskFull, kNotFound, kAccessDenied, kExists, kOther };

class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile() { Close(); }
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Opens for writing, creating the file when missing; truncate empties an existing one.
    FileError Open(const std::string& path, bool truncate);
    // Thread-safe: writes all len bytes at offset (64-bit).
    FileError WriteAt(uint64_t offset, const char* data, size_t len);
    void Close();
    bool IsOpen() const;

private:
#ifdef _WIN32
    void* handle_ = nullptr;
#else
    int fd_ = -1;
#endif
};

char PathSeparator();
std::string JoinPath(const std::string& dir, const std::string& name);
bool FileExists(const std::string& path);
// Size of an existing file, -1 when it cannot be read.
int64_t FileSize(const std::string& path);
FileError RemoveFile(const std::string& path);
// Renames from into to; replaceExisting false fails with kExists when to exists (never overwritten).
FileError RenameFile(const std::string& from, const std::string& to, bool replaceExisting);
// Whole small file (a progress record); false when missing or larger than maxBytes.
bool ReadSmallFile(const std::string& path, size_t maxBytes, std::string* out);
// Writes a sibling temporary file and renames it over path, so a crash of the process leaves the old or
// the new content but never a torn one.
FileError WriteFileAtomically(const std::string& path, const std::string& content);
// Creates the directory and its missing parents.
FileError CreateDirectories(const std::string& path);
// Bytes free for us on the volume holding path; -1 when unknown.
int64_t FreeSpace(const std::string& dir);

}  // namespace xldl
