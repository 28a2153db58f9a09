/*
 * Implements the engine's file operations over POSIX calls, turning each errno into a FileError
 * through FromErrno so callers see one small set of outcomes. Writes use pwrite at explicit
 * offsets, so several threads can share one descriptor without a shared file position, and every
 * write loop resumes after partial writes and EINTR. Whole-file replacement writes a ".tmp"
 * sibling and renames it over the target. A rename that must not replace uses a hard link, so an
 * existing target is reported as kExists instead of being overwritten.
 */
#include "engine/xldl/FileIo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace xldl {
namespace {

// Several errno values fold into one category: an exceeded quota or file-size limit counts as a
// full disk, and a read-only file system counts as denied access, so callers only react to the
// category.
FileError FromErrno(int e) {
    switch (e) {
        case ENOSPC:
        case EDQUOT:
        case EFBIG: return FileError::kDiskFull;
        case ENOENT:
        case ENOTDIR: return FileError::kNotFound;
        case EACCES:
        case EPERM:
        case EROFS: return FileError::kAccessDenied;
        case EEXIST: return FileError::kExists;
        default: return FileError::kOther;
    }
}

}  // namespace

FileError OutputFile::Open(const std::string& path, bool truncate) {
    Close();
    // Mode 0644 applies only when the file is created; without truncate the existing bytes stay,
    // so a resumed download writes into the partial file it left.
    fd_ = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (truncate ? O_TRUNC : 0), 0644);
    return fd_ < 0 ? FromErrno(errno) : FileError::kNone;
}

FileError OutputFile::WriteAt(uint64_t offset, const char* data, size_t len) {
    while (len > 0) {
        // pwrite takes the offset itself and leaves the descriptor's position untouched, which is
        // why concurrent calls at different offsets don't interfere.
        ssize_t n = pwrite(fd_, data, len, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        // A write that stores nothing while bytes remain ends the loop as a full disk instead of
        // spinning; e.g. 10 bytes asked, 4 written, then 0: offset has advanced by 4 and kDiskFull
        // is returned.
        if (n <= 0) return n == 0 ? FileError::kDiskFull : FromErrno(errno);
        data += n;
        len -= static_cast<size_t>(n);
        offset += static_cast<uint64_t>(n);
    }
    return FileError::kNone;
}

void OutputFile::Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
}

bool OutputFile::IsOpen() const { return fd_ >= 0; }

char PathSeparator() { return '/'; }

std::string JoinPath(const std::string& dir, const std::string& name) {
    if (dir.empty()) return name;
    if (dir.back() == '/' || dir.back() == '\\') return dir + name;
    return dir + "/" + name;
}

bool FileExists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

int64_t FileSize(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return -1;
    return static_cast<int64_t>(st.st_size);
}

FileError RemoveFile(const std::string& path) {
    // A file that is already gone counts as removed, so removing twice succeeds.
    if (unlink(path.c_str()) == 0 || errno == ENOENT) return FileError::kNone;
    return FromErrno(errno);
}

FileError RenameFile(const std::string& from, const std::string& to, bool replaceExisting) {
    // With replacement allowed, rename swaps the target in one step.
    if (replaceExisting) return rename(from.c_str(), to.c_str()) == 0 ? FileError::kNone : FromErrno(errno);
    // link + unlink: fails with EEXIST instead of silently replacing (rename always replaces)
    if (link(from.c_str(), to.c_str()) != 0) return FromErrno(errno);
    // Once the link exists the data is reachable under both names; dropping the old name completes
    // the move.
    unlink(from.c_str());
    return FileError::kNone;
}

bool ReadSmallFile(const std::string& path, size_t maxBytes, std::string* out) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    std::string data;
    char buf[4096];
    bool ok = true;
    // Reading stops at end of file or on an error; growing past maxBytes abandons the read, so a
    // file of maxBytes+1 bytes returns false.
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        if (n <= 0) break;
        data.append(buf, static_cast<size_t>(n));
        if (data.size() > maxBytes) {
            ok = false;
            break;
        }
    }
    close(fd);
    // out is assigned only on success, so a failed read leaves the caller's string as it was.
    if (ok) *out = std::move(data);
    return ok;
}

FileError WriteFileAtomically(const std::string& path, const std::string& content) {
    // The temporary sits in the same directory as path, so the final rename stays on one file
    // system; a leftover ".tmp" from an earlier crash is truncated and reused.
    std::string temp = path + ".tmp";
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return FromErrno(errno);
    size_t done = 0;
    while (done < content.size()) {
        ssize_t n = write(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            FileError e = n == 0 ? FileError::kDiskFull : FromErrno(errno);
            close(fd);
            unlink(temp.c_str());
            return e;
        }
        done += static_cast<size_t>(n);
    }
    close(fd);
    // On a failed rename the temporary is removed and path keeps its old content.
    if (rename(temp.c_str(), path.c_str()) != 0) {
        FileError e = FromErrno(errno);
        unlink(temp.c_str());
        return e;
    }
    return FileError::kNone;
}

FileError CreateDirectories(const std::string& path) {
    std::string partial;
    // Visits each prefix that ends just before a separator, then the whole path, creating each in
    // turn; i > 0 skips the leading root slash. E.g. "/a/b" tries "/a", then "/a/b", and EEXIST on
    // either is ignored.
    for (size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || ((path[i] == '/' || path[i] == '\\') && i > 0)) {
            partial = path.substr(0, i);
            if (!partial.empty() && mkdir(partial.c_str(), 0755) != 0 && errno != EEXIST) return FromErrno(errno);
        }
    }
    return FileError::kNone;
}

int64_t FreeSpace(const std::string& dir) {
    struct statvfs st;
    if (statvfs(dir.c_str(), &st) != 0) return -1;
    // f_bavail counts the blocks available to unprivileged users, and multiplying by the fragment
    // size gives bytes; e.g. 1000 blocks of 4096 bytes give 4096000.
    return static_cast<int64_t>(st.f_bavail) * static_cast<int64_t>(st.f_frsize);
}

}  // namespace xldl
